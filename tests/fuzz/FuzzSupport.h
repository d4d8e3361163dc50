#pragma once

// What the fuzz targets share: the framework started once, a reader for the bytes libFuzzer
// hands over, and the checks every restored or driven processor must pass. A failed check
// aborts, which libFuzzer records as a finding and the replay test as a failure.

#include "ExactlyEqual.h"
#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

/** The entry point every target defines, called by libFuzzer or by ReplayMain.cpp. */
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace quellion::fuzz
{
[[noreturn]] inline void finding (const char* what, double value = 0.0)
{
    std::fprintf (stderr, "finding: %s (%g)\n", what, value);
    std::abort();
}

inline void check (bool holds, const char* what, double value = 0.0)
{
    if (! holds)
        finding (what, value);
}

/** The message manager the parameter state needs, once per process. Never shut down: the
    framework's shutdown at exit, after other static objects have gone, crashes. */
inline void startFramework()
{
    [[maybe_unused]] static const auto* const framework = new juce::ScopedJuceInitialiser_GUI();
}

/** Takes numbers off the front of the input; past its end every read gives 0. */
class ByteStream
{
public:
    ByteStream (const std::uint8_t* bytes, std::size_t count) : data (bytes), size (count) {}

    bool empty() const noexcept { return position >= size; }

    std::uint8_t byte() noexcept { return position < size ? data[position++] : 0; }

    std::uint16_t u16() noexcept
    {
        const auto low = byte();
        return (std::uint16_t) (low | (byte() << 8));
    }

    std::uint32_t u32() noexcept
    {
        const auto low = u16();
        return (std::uint32_t) low | ((std::uint32_t) u16() << 16);
    }

    /** Any 32 bits as a float: NaNs, infinities, denormals and huge values included. */
    float anyFloat() noexcept
    {
        const auto bits = u32();
        float value;
        std::memcpy (&value, &bits, sizeof value);
        return value;
    }

    /** 0..1 in 256 steps. */
    float fraction() noexcept { return (float) byte() / 255.0f; }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
};

/** The published readouts inside the ranges the editor draws them in. */
inline void checkReadouts (const QuellionAudioProcessor& p)
{
    for (const auto* level : { &p.inputLevelLeft, &p.inputLevelRight, &p.outputLevelLeft, &p.outputLevelRight,
                               &p.guideLow, &p.guideHigh, &p.guideAmount })
    {
        const auto value = level->load();
        check (value >= 0.0f && value <= 1.0f, "a meter or guide readout left 0..1", value);
    }

    check (p.guideLow.load() <= p.guideHigh.load(), "the guide range is upside down", p.guideLow.load() - p.guideHigh.load());

    const auto followed = p.followedFocusPercent.load();
    check (followed >= 0.0f && followed <= 100.0f, "the followed focus left 0..100 %", followed);
}

/** Every parameter inside its range, normalised and in its own units. */
inline void checkParameters (QuellionAudioProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        const auto value = parameter->getValue();
        check (value >= 0.0f && value <= 1.0f, "a parameter's normalised value left 0..1", value);

        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto raw = p.parameters.getRawParameterValue (ranged->getParameterID())->load();
            const auto& range = ranged->getNormalisableRange();
            check (raw >= range.start && raw <= range.end, "a parameter's value left its range", raw);
        }
    }
}

/** One block of quiet noise at 48 kHz comes out finite, and the readouts stay in range. */
inline void checkProcessesABlock (QuellionAudioProcessor& p)
{
    constexpr int frames = 256;
    p.setRateAndBufferSizeDetails (48000.0, frames);
    p.prepareToPlay (48000.0, frames);

    const auto channels = p.getTotalNumOutputChannels();
    juce::AudioBuffer<float> buffer (channels, frames);
    juce::Random random (1);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (ch, i, (random.nextFloat() - 0.5f) * 0.5f);

    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            check (std::isfinite (buffer.getSample (ch, i)), "a restored processor put out a non-finite sample", buffer.getSample (ch, i));

    checkReadouts (p);
}

/** After any restore: parameters in range, the state saves, what it saves restores to the same
    setting in a fresh processor, the other compare slot (if any) recalls in range too, and a block
    of audio processes to finite output. */
inline void checkRestored (QuellionAudioProcessor& p)
{
    checkParameters (p);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    check (saved.getSize() > 0, "the restored processor saved nothing");

    {
        // The same setting, not the same bytes: a restored tree keeps what the parameters do not
        // read (duplicate or unknown elements), and the framework may write those back
        // differently.
        QuellionAudioProcessor fresh;
        fresh.setStateInformation (saved.getData(), (int) saved.getSize());
        const auto& mine = p.getParameters();
        const auto& theirs = fresh.getParameters();
        for (int i = 0; i < mine.size(); ++i)
            check (exactlyEqual (mine[i]->getValue(), theirs[i]->getValue()), "a saved state does not restore to the same setting", i);
        check (fresh.getCompareSlot() == p.getCompareSlot(), "a saved state does not restore the compare slot");
        check (exactlyEqual (fresh.getSessionEditorScale(), p.getSessionEditorScale()), "a saved state does not restore the editor size");
    }

    const auto other = p.getCompareSlot() == QuellionAudioProcessor::CompareSlot::A ? QuellionAudioProcessor::CompareSlot::B
                                                                                     : QuellionAudioProcessor::CompareSlot::A;
    p.selectCompareSlot (other);
    checkParameters (p);

    const auto scale = p.getSessionEditorScale();
    check (exactlyEqual (scale, 0.0f) || (scale >= 0.75f && scale <= 2.0f), "the session's editor size is none the editor offers", scale);

    checkProcessesABlock (p);
}
} // namespace quellion::fuzz
