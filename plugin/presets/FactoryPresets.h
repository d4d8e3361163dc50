#pragma once

// The factory presets applied to and compared with a processor's parameters. The table itself is
// in FactoryPresetTable.h.

#include "FactoryPresetTable.h"

#include <juce_core/juce_core.h>

#include <vector>

class QuellionAudioProcessor;

namespace quellion::presets
{
/** One parameter as a preset sets it, in the parameter's own units: Focus 0..100, Mode's choice
    index, Input Gain in dB, 0 or 1 for a switch. */
struct PresetValue
{
    const char* parameterId;
    float value;
};

/** The preset with this name, or nullptr. */
const FactoryPreset* findFactoryPreset (const juce::String& name);

/** Every parameter the preset sets, in the host's parameter order. Output is never among them. */
std::vector<PresetValue> presetValues (const FactoryPreset& preset);

/** Sets the preset's values the way a host or the editor sets a parameter: each inside a change
    gesture, notifying the host, so hosts record it as one edit per parameter. Call it on the
    message thread. Output keeps its value. */
void applyFactoryPreset (const FactoryPreset& preset, QuellionAudioProcessor& processor);

/** Whether every parameter the preset sets holds the preset's value (to the parameter's step). */
bool matchesFactoryPreset (const FactoryPreset& preset, const QuellionAudioProcessor& processor);
} // namespace quellion::presets
