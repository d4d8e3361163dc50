// The processor as the host sees it: buses, programs, the editor and the saved state. The
// parameters are defined in Parameters.cpp; the focus engine's steps under engine/.

#include "PluginProcessor.h"
#include "PluginEditor.h"
#include "engine/EngineState.h"
#include "session/EditorSizes.h"

#include <cmath>
#include <cstring>

namespace
{
/** The value the framework will give a parameter from a saved PARAM element: the "value"
    attribute read as a number the framework's way (juce::var to float, locale-independent, the
    leading number of a text: "12abc" is 12, "" and "0x10" are 0), or the parameter's default
    when the attribute is missing. */
float frameworkReadingOfSavedValue (const juce::ValueTree& param, const juce::Identifier& valueProperty,
                                    const juce::RangedAudioParameter& parameter)
{
    const auto defaultValue = parameter.convertFrom0to1 (parameter.getDefaultValue());
    return static_cast<float> (param.getProperty (valueProperty, defaultValue));
}

// Where the session keeps what is not a parameter. Builds that know nothing of them restore the
// parameters all the same: the framework reads only its PARAM children.
const juce::Identifier editorScaleAttribute ("editorScale");
constexpr const char* compareTag = "COMPARE";
constexpr const char* compareSlotAttribute = "slot";
constexpr const char* otherSettingTag = "SETTING";
} // namespace

//==============================================================================
QuellionAudioProcessor::QuellionAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout()),
      engine (std::make_unique<quellion::engine::EngineState>()),
      raw (lookUpRawParameters (parameters))
{
}

QuellionAudioProcessor::~QuellionAudioProcessor() = default;

//==============================================================================
const juce::String QuellionAudioProcessor::getName() const { return "Quellion"; }

double QuellionAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool QuellionAudioProcessor::acceptsMidi() const { return false; }
bool QuellionAudioProcessor::producesMidi() const { return false; }
bool QuellionAudioProcessor::isMidiEffect() const { return false; }

int QuellionAudioProcessor::getNumPrograms() { return 1; }
int QuellionAudioProcessor::getCurrentProgram() { return 0; }
void QuellionAudioProcessor::setCurrentProgram (int) {}
const juce::String QuellionAudioProcessor::getProgramName (int) { return {}; }
void QuellionAudioProcessor::changeProgramName (int, const juce::String&) {}

bool QuellionAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* QuellionAudioProcessor::createEditor()
{
    return new QuellionAudioProcessorEditor (*this);
}

bool QuellionAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.outputBuses.getReference (0);

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    const auto in = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.inputBuses.getReference (0);
    return in == out;
}

//==============================================================================
void QuellionAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();

    if (! state.isValid())
        return;

    const auto xml = state.createXml();

    if (xml == nullptr)
        return;

    {
        // Only what was used is written, so a session that never changed size or compared saves
        // exactly what it always did.
        const juce::ScopedLock lock (sessionLock);

        if (const auto scale = sessionEditorScale.load(); scale > 0.0f)
            xml->setAttribute (editorScaleAttribute, (double) scale);

        if (compareSlot == CompareSlot::B || otherCompareSetting.has_value())
        {
            auto* compare = xml->createNewChildElement (compareTag);
            compare->setAttribute (compareSlotAttribute, compareSlot == CompareSlot::B ? "B" : "A");

            if (otherCompareSetting.has_value())
                quellion::session::writeSetting (*compare->createNewChildElement (otherSettingTag), *otherCompareSetting);
        }
    }

    copyXmlToBinary (*xml, destData);
}

void QuellionAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto xml = readStateXml (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    restoreSessionExtras (*xml);

    auto restored = juce::ValueTree::fromXml (*xml);

    if (! restored.isValid())
        return;

    // Saved values are read exactly as the framework reads them, with one exception: a value that
    // would come out non-finite (NaN, an infinity, or a number beyond float range) is not a
    // setting anyone made, so the parameter keeps its current value instead.
    static const juce::Identifier idProperty ("id"), valueProperty ("value");

    for (auto param : restored)
    {
        auto* parameter = parameters.getParameter (param.getProperty (idProperty).toString());

        if (parameter == nullptr)
            continue;

        if (! std::isfinite (frameworkReadingOfSavedValue (param, valueProperty, *parameter)))
            param.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->getValue()), nullptr);
    }

    parameters.replaceState (restored);
}

namespace
{
/** XML forbids an attribute twice in one element; the framework's reader keeps both, and its
    value tree then holds a different value from the one the parameters were read from. */
bool hasRepeatedAttribute (const juce::XmlElement& element)
{
    juce::StringArray names;

    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        if (names.contains (element.getAttributeName (i)))
            return true;

        names.add (element.getAttributeName (i));
    }

    for (auto* child : element.getChildIterator())
        if (hasRepeatedAttribute (*child))
            return true;

    return false;
}
} // namespace

std::unique_ptr<juce::XmlElement> QuellionAudioProcessor::parseUtf8Xml (const char* text, int numBytes)
{
    if (text == nullptr || numBytes <= 0 || ! juce::CharPointer_UTF8::isValidString (text, numBytes))
        return {};

    // Only the shortest encoding of each character: the framework decodes an over-long one
    // (0xc0 0xb2 for "2") but writes a name holding it back cut short, so the next saved state
    // could not be read at all.
    const auto decoded = juce::String::fromUTF8 (text, numBytes);
    const auto* end = static_cast<const char*> (std::memchr (text, 0, (std::size_t) numBytes));
    const auto textBytes = end != nullptr ? (std::size_t) (end - text) : (std::size_t) numBytes;

    if (decoded.getNumBytesAsUTF8() != textBytes || std::memcmp (decoded.toRawUTF8(), text, textBytes) != 0)
        return {};

    // No processing instruction past the leading XML declaration: a saved state never holds one,
    // and the framework's reader loops forever on one followed by text inside an element.
    const auto declarationEnd = decoded.trimStart().startsWith ("<?xml") ? decoded.indexOf ("?>") : -1;

    if (decoded.indexOf (declarationEnd < 0 ? 0 : declarationEnd + 2, "<?") >= 0)
        return {};

    auto xml = juce::parseXML (decoded);

    if (xml != nullptr && hasRepeatedAttribute (*xml))
        return {};

    return xml;
}

std::unique_ptr<juce::XmlElement> QuellionAudioProcessor::readStateXml (const void* data, int sizeInBytes)
{
    // The framework's layout (copyXmlToBinary): a magic number, the text's length, the text.
    constexpr juce::uint32 magicXmlNumber = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return {};

    const auto textLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (textLength <= 0)
        return {};

    return parseUtf8Xml (static_cast<const char*> (data) + 8, juce::jmin (sizeInBytes - 8, textLength));
}

void QuellionAudioProcessor::restoreSessionExtras (juce::XmlElement& xml)
{
    auto scale = 0.0f;

    if (xml.hasAttribute (editorScaleAttribute))
    {
        const auto saved = (float) xml.getDoubleAttribute (editorScaleAttribute);

        if (std::isfinite (saved) && saved > 0.0f)
            scale = quellion::session::nearestEditorScale (saved);

        xml.removeAttribute (editorScaleAttribute);
    }

    auto slot = CompareSlot::A;
    std::optional<quellion::session::Setting> other;

    if (auto* compare = xml.getChildByName (compareTag))
    {
        slot = compare->getStringAttribute (compareSlotAttribute) == "B" ? CompareSlot::B : CompareSlot::A;

        if (auto* setting = compare->getChildByName (otherSettingTag))
            other = quellion::session::readSetting (*setting);

        // A slot in use whose other slot was lost is just the current setting.
        if (! other.has_value())
            slot = CompareSlot::A;

        xml.removeChildElement (compare, true);
    }

    // Only the first compare element counts; a second one (a damaged state) would otherwise stay in
    // the parameter tree and be read as the compare slots after the next save.
    while (auto* extra = xml.getChildByName (compareTag))
        xml.removeChildElement (extra, true);

    sessionEditorScale.store (scale);
    const juce::ScopedLock lock (sessionLock);
    compareSlot = slot;
    otherCompareSetting = std::move (other);
}

//==============================================================================
QuellionAudioProcessor::CompareSlot QuellionAudioProcessor::getCompareSlot() const
{
    const juce::ScopedLock lock (sessionLock);
    return compareSlot;
}

void QuellionAudioProcessor::selectCompareSlot (CompareSlot slot)
{
    quellion::session::Setting recalled;

    {
        const juce::ScopedLock lock (sessionLock);

        if (slot == compareSlot)
            return;

        const auto current = quellion::session::captureSetting (parameters);
        recalled = otherCompareSetting.value_or (current);
        otherCompareSetting = current;
        compareSlot = slot;
    }

    // Outside the lock: the host hears about every parameter that moves.
    quellion::session::applySetting (parameters, recalled);
}

void QuellionAudioProcessor::copyToOtherCompareSlot()
{
    const auto current = quellion::session::captureSetting (parameters);
    const juce::ScopedLock lock (sessionLock);
    otherCompareSetting = current;
}

void QuellionAudioProcessor::resetToDefaults()
{
    quellion::session::applySetting (parameters, quellion::session::defaultSetting (parameters));
}

float QuellionAudioProcessor::getSessionEditorScale() const
{
    return sessionEditorScale.load();
}

void QuellionAudioProcessor::setSessionEditorScale (float scale)
{
    sessionEditorScale.store (quellion::session::nearestEditorScale (scale));
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuellionAudioProcessor();
}
