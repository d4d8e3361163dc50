/*
 * Turns the rows of factoryPresets into parameter values, then applies them to a processor's
 * parameters or compares them with it. presetValues is the single mapping from a preset's fields
 * to parameter IDs and units. applyFactoryPreset hands that list to session::applySetting through
 * a Setting, and matchesFactoryPreset checks it against each parameter's current normalised value.
 * Lookup goes by name through the constexpr table, so a returned pointer stays valid for the whole
 * program.
 */
#include "FactoryPresets.h"

#include "PluginProcessor.h"

namespace quellion::presets
{
namespace
{
float switchValue (bool on)
{
    return on ? 1.0f : 0.0f;
}

// The assertion catches, in debug builds, a preset ID that the processor does not register.
juce::RangedAudioParameter& parameter (const QuellionAudioProcessor& processor, const char* id)
{
    auto* found = processor.parameters.getParameter (id);
    jassert (found != nullptr);
    return *found;
}
} // namespace

// Compares exactly and case-sensitively, row by row in table order, so the first row with that
// name wins.
const FactoryPreset* findFactoryPreset (const juce::String& name)
{
    for (const auto& preset : factoryPresets)
        if (name == preset.name)
            return &preset;

    return nullptr;
}

std::vector<PresetValue> presetValues (const FactoryPreset& preset)
{
    // Mode's enum value is its choice index, so the cast gives 0, 1 or 2. This order does not
    // decide the order of application, because applySetting walks settingParameterIds instead.
    return { { ParamIDs::focus, preset.focus },
             { ParamIDs::mode, static_cast<float> (preset.mode) },
             { ParamIDs::inputGain, preset.inputGainDb },
             { ParamIDs::autoGain, switchValue (preset.autoGain) },
             { ParamIDs::ecoMode, switchValue (preset.ecoMode) },
             { ParamIDs::focusGuide, switchValue (preset.focusGuide) },
             { ParamIDs::focusFollowing, switchValue (preset.focusFollowing) } };
}

void applyFactoryPreset (const FactoryPreset& preset, QuellionAudioProcessor& processor)
{
    // Going through a Setting reuses applySetting's clamping, its skipping of non-finite values
    // and its one gesture per parameter.
    session::Setting setting;

    for (const auto& [id, value] : presetValues (preset))
        setting[id] = value;

    session::applySetting (processor.parameters, setting);
}

bool matchesFactoryPreset (const FactoryPreset& preset, const QuellionAudioProcessor& processor)
{
    for (const auto& [id, value] : presetValues (preset))
    {
        const auto& p = parameter (processor, id);
        // Both wanted and getValue are normalised, so one tolerance serves every parameter,
        // whatever its units.
        const auto wanted = p.convertTo0to1 (value);

        // The finest step is Focus's 0.01 in 100, 1/10000 normalised; a quarter of that tells a
        // different setting from float rounding.
        if (std::abs (p.getValue() - wanted) > 0.25f / 10000.0f)
            return false;
    }

    return true;
}
} // namespace quellion::presets
