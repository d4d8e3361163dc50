#pragma once

// A complete setting of the plug-in: the value of every parameter that shapes the sound, in
// its own units (focus 0..100, mode 0..2, input gain in dB, switches 0 or 1). The listening
// mode (Output: Processed or Delta) is not part of a setting: comparing, resetting or loading a
// preset never changes what the user is listening to.

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <optional>

namespace quellion::session
{
using Setting = std::map<juce::String, float>;

/** The IDs of the parameters a setting holds, in the host's order. */
const juce::StringArray& settingParameterIds();

/** The parameters' current values. */
Setting captureSetting (const juce::AudioProcessorValueTreeState&);

/** Every setting parameter at its default. */
Setting defaultSetting (const juce::AudioProcessorValueTreeState&);

/** Sets the parameters the setting names, as a host sees a user do it (a gesture each, the host
    notified); values outside a parameter's range are limited to it, non-finite ones skipped. */
void applySetting (juce::AudioProcessorValueTreeState&, const Setting&);

/** The setting as attributes of an XML element (id="value"), and back. Reading takes only the
    known IDs whose values are finite numbers; it returns nothing when none is there. */
void writeSetting (juce::XmlElement&, const Setting&);
std::optional<Setting> readSetting (const juce::XmlElement&);
} // namespace quellion::session
