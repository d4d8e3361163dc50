#pragma once

// The factory presets as plain data. Everything that publishes or checks them reads this one
// table, including code that cannot link the plug-in (the tests that host the built bundles).
// Values were chosen from renders of the demo material, recorded speech, drums, guitar, choir and
// full mixes, and sampled piano and guitar parts (see the README's Presets section).

#include <array>

namespace quellion::presets
{
/** The "mode" parameter's choices, in its index order. */
enum class PresetMode
{
    soft = 0,
    balanced = 1,
    strong = 2
};

/** A full setting of every parameter except Output: applying a preset never changes what the user
    listens to (Processed or Delta). */
struct FactoryPreset
{
    const char* name;
    const char* purpose;
    float focus;       // 0..100
    PresetMode mode;
    float inputGainDb; // -24..24
    bool autoGain;
    bool ecoMode;
    bool focusGuide;
    bool focusFollowing;
};

// Input gain stays at 0 dB throughout: the analysis does not depend on the input level (renders at
// -12, 0 and +6 dB move the bands identically), so another value would only change the track's
// level. Auto gain stays on so that switching presets or bypassing compares at matched level. The
// focus guide is shown; eco mode changes nothing audible and stays off. Focus following also lets
// the band centres track the source, so it is off only where steadiness matters more (Mix Bus).
inline constexpr std::array factoryPresets {
    FactoryPreset { "Mix Bus",
                    "Steady, gentle clarity across a whole mix: about 1.5 dB less low-mid build-up, fixed band centres.",
                    50.0f, PresetMode::soft, 0.0f, true, false, true, false },
    FactoryPreset { "Muddy Mix",
                    "A dense mix or submix crowded between 300 and 900 Hz: about 4.5 dB less low-mid and a clearer top.",
                    45.0f, PresetMode::strong, 0.0f, true, false, true, true },
    FactoryPreset { "Lead Vocal",
                    "A lead voice: chest and boxiness down about 3 dB, a little presence, following the singer.",
                    40.0f, PresetMode::balanced, 0.0f, true, false, true, true },
    FactoryPreset { "Backing Vocals",
                    "Stacked or doubled voices: about 2 dB less low-mid build-up and hardly any presence, so they sit behind the lead.",
                    55.0f, PresetMode::soft, 0.0f, true, false, true, true },
    FactoryPreset { "Spoken Voice",
                    "Podcast, voice-over and dialogue: firm low-mid clean-up (about 4 dB) and a presence lift for intelligibility.",
                    35.0f, PresetMode::strong, 0.0f, true, false, true, true },
    FactoryPreset { "Acoustic Guitar",
                    "Steel- or nylon-string guitar: tames body boom around 450 Hz and adds a little string detail.",
                    35.0f, PresetMode::balanced, 0.0f, true, false, true, true },
    FactoryPreset { "Piano",
                    "Grand or upright piano: light low-mid clean-up that keeps the instrument's warmth.",
                    45.0f, PresetMode::soft, 0.0f, true, false, true, true },
    FactoryPreset { "Drum Bus",
                    "Drum group or loop: about 4 dB less boxiness between hits and more attack in the presence bands.",
                    40.0f, PresetMode::strong, 0.0f, true, false, true, true },
};
} // namespace quellion::presets
