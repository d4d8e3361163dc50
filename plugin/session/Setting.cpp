/*
 * Moves a setting, a map from parameter ID to a value in that parameter's own units, between a
 * parameter state and XML. settingParameterIds fixes which parameters take part and in what order.
 * Capture, default and apply convert between those units and the parameters' 0..1 values, while
 * writeSetting and readSetting carry the map as element attributes. An ID missing from the state
 * is skipped everywhere, so it gives a smaller setting rather than an error.
 */
#include "Setting.h"

#include "Parameters.h"

#include <cmath>

namespace quellion::session
{
// A function-local static, built once on first use. Every function here iterates it, so a
// parameter joins a setting only by being listed here.
const juce::StringArray& settingParameterIds()
{
    static const juce::StringArray ids { ParamIDs::focus,    ParamIDs::mode,       ParamIDs::inputGain,     ParamIDs::autoGain,
                                         ParamIDs::ecoMode,  ParamIDs::focusGuide, ParamIDs::focusFollowing };
    return ids;
}

Setting captureSetting (const juce::AudioProcessorValueTreeState& state)
{
    Setting setting;

    for (const auto& id : settingParameterIds())
        if (auto* parameter = state.getParameter (id))
            setting[id] = parameter->convertFrom0to1 (parameter->getValue());

    return setting;
}

Setting defaultSetting (const juce::AudioProcessorValueTreeState& state)
{
    Setting setting;

    for (const auto& id : settingParameterIds())
        if (auto* parameter = state.getParameter (id))
            setting[id] = parameter->convertFrom0to1 (parameter->getDefaultValue());

    return setting;
}

void applySetting (juce::AudioProcessorValueTreeState& state, const Setting& setting)
{
    // In the host's parameter order, so automation lanes record the change in a familiar order.
    for (const auto& id : settingParameterIds())
    {
        const auto found = setting.find (id);
        auto* parameter = state.getParameter (id);

        // A value the setting lacks leaves that parameter as it is, so a partial setting changes
        // only what it names.
        if (found == setting.end() || parameter == nullptr || ! std::isfinite (found->second))
            continue;

        const auto& range = parameter->getNormalisableRange();
        // Limits in the parameter's own units before normalising: for a range ending at 24, a
        // stored 30 is applied as 24.
        const auto normalised = parameter->convertTo0to1 (juce::jlimit (range.start, range.end, found->second));

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalised);
        parameter->endChangeGesture();
    }
}

// Writes every entry of the map, even IDs outside settingParameterIds; readSetting later keeps
// only the listed ones.
void writeSetting (juce::XmlElement& element, const Setting& setting)
{
    // juce::String's number conversions ignore the C locale, so a comma-decimal host reads them.
    for (const auto& [id, value] : setting)
        element.setAttribute (id, (double) value);
}

std::optional<Setting> readSetting (const juce::XmlElement& element)
{
    Setting setting;

    for (const auto& id : settingParameterIds())
    {
        if (! element.hasAttribute (id))
            continue;

        const auto text = element.getStringAttribute (id).trim();
        const auto value = (float) text.getDoubleValue();

        // "abc" reads as 0: only text that starts like a number counts.
        if (text.isEmpty() || ! (juce::CharacterFunctions::isDigit (text[0]) || text[0] == '-' || text[0] == '+' || text[0] == '.'))
            continue;

        // Non-finite results are dropped, which leaves that parameter out of the setting rather
        // than applying a bad value.
        if (std::isfinite (value))
            setting[id] = value;
    }

    // An element with no usable attribute reads as nothing rather than as an empty map, so callers
    // can tell a useless file from a setting.
    if (setting.empty())
        return std::nullopt;

    return setting;
}
} // namespace quellion::session
