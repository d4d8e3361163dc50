#pragma once

// The factory presets as the files hosts read: LV2 preset descriptions for the LV2 bundle and
// VST3 preset files. Each holds the state the plug-in itself saves once the preset is applied.

#include "presets/FactoryPresetTable.h"

#include <juce_core/juce_core.h>

namespace quellion::presets
{
/** The plug-in's saved state (getStateInformation) after applying the preset to a new instance.
    A state sets every parameter, a missing one to its default, so loading a preset file through
    the host also sets Output to its default, Processed. */
juce::MemoryBlock presetState (const FactoryPreset& preset);

/** The name's lower-case words joined by hyphens: "Lead Vocal" gives "lead-vocal". */
juce::String presetSlug (const FactoryPreset& preset);

//==============================================================================
/** The preset's URI: the plug-in's URI, "/presets/" and the slug. */
juce::String lv2PresetUri (const juce::String& pluginUri, const FactoryPreset& preset);

/** presets.ttl: every factory preset as a pset:Preset whose state:state holds the plug-in state
    under the key the LV2 wrapper restores from (the plug-in URI followed by ":StateString"). */
juce::String lv2PresetsTurtle (const juce::String& pluginUri);

/** Writes presets.ttl into the bundle and lists each preset in its manifest.ttl (between markers,
    so running again replaces the list). Returns an error message, empty on success. */
juce::String addPresetsToLv2Bundle (const juce::File& bundle, const juce::String& pluginUri);

//==============================================================================
/** The class ID of the plug-in's VST3 component as the preset file format writes it: 32
    upper-case hexadecimal digits. */
juce::String vst3ComponentClassId();

/** The component state the VST3 wrapper writes around a processor state: the state, then the
    wrapper's own section (its bypass flag) with its size and marker. */
juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& processorState);

/** A complete .vstpreset file: header, the component state ('Comp'), the edit controller's state
    ('Cont', empty: the wrapper's controller keeps none), and the chunk list. */
juce::MemoryBlock vst3PresetFile (const FactoryPreset& preset);

/** "Lead Vocal.vstpreset": hosts show a preset file by its name. */
juce::String vst3PresetFileName (const FactoryPreset& preset);

/** Writes every factory preset's .vstpreset into the folder. Returns an error message, empty
    on success. */
juce::String writeVst3Presets (const juce::File& folder);
} // namespace quellion::presets
