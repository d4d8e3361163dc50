/*
 * Reads and writes two kinds of per-user XML file: a settings file holding the default editor
 * scale, and preset files holding a session::Setting. Both go through readSmallXml, which rejects
 * missing, oversized or wrongly tagged files, and writeXml, which creates the parent folder first.
 * Every failure comes back as a default, nullopt or false rather than an exception. Scales are
 * snapped to an offered editor size both when read and when written.
 */
#include "UserFiles.h"

#include "EditorSizes.h"

#include <cmath>

namespace quellion::session
{
namespace
{
// Each root tag tells a settings file from a preset file, and readSmallXml checks it so that one
// kind is never read as the other.
constexpr const char* settingsTag = "QUELLIONSETTINGS";
constexpr const char* editorScaleAttribute = "editorScale";
constexpr const char* presetTag = "QUELLIONPRESET";
constexpr const char* versionAttribute = "version";

// Files larger than this are not ours; never read a huge file into memory by mistake.
constexpr juce::int64 largestFileRead = 64 * 1024;

std::unique_ptr<juce::XmlElement> readSmallXml (const juce::File& file, const char* tag)
{
    // The size is checked before parsing, so a 100 KB file is refused without being read.
    if (! file.existsAsFile() || file.getSize() > largestFileRead)
        return nullptr;

    auto xml = juce::XmlDocument::parse (file);
    // A file that parses but has another root tag gives nullptr, just like one that does not
    // parse.
    return xml != nullptr && xml->hasTagName (tag) ? std::move (xml) : nullptr;
}

// If the folder cannot be made, the && stops before writeTo and the result is false.
bool writeXml (const juce::XmlElement& xml, const juce::File& file)
{
    // writeTo goes through a temporary file, so a failed write leaves the old file whole.
    return file.getParentDirectory().createDirectory().wasOk() && xml.writeTo (file);
}
} // namespace

juce::File userSettingsFile()
{
    // On macOS, JUCE's application-data location is ~/Library, so Application Support is added to
    // reach the folder the header names.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
   #if JUCE_MAC
        .getChildFile ("Application Support")
   #endif
        .getChildFile ("Kestrune")
        .getChildFile ("Quellion.settings");
}

float readDefaultEditorScale (const juce::File& settingsFile)
{
    const auto xml = readSmallXml (settingsFile, settingsTag);

    // A missing attribute gives 1. Any other value goes to nearestEditorScale, which gives 1 for
    // zero, negative or non-finite numbers and otherwise snaps, so 1.4 becomes 1.5.
    if (xml == nullptr || ! xml->hasAttribute (editorScaleAttribute))
        return 1.0f;

    return nearestEditorScale ((float) xml->getDoubleAttribute (editorScaleAttribute));
}

bool writeDefaultEditorScale (float scale, const juce::File& settingsFile)
{
    // Other settings a later version keeps in the file stay as they are.
    auto xml = readSmallXml (settingsFile, settingsTag);

    // A missing, oversized, unparsable or wrongly tagged file is replaced by a fresh element that
    // holds only the scale.
    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> (settingsTag);

    xml->setAttribute (editorScaleAttribute, (double) nearestEditorScale (scale));
    return writeXml (*xml, settingsFile);
}

juce::File userPresetFolder()
{
   #if JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Library/Audio/Presets/Kestrune/Quellion");
   #elif JUCE_WINDOWS
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Kestrune/Quellion/Presets");
   #else
    // XDG_DATA_HOME counts only as an absolute path; an unset, empty or relative value falls back
    // to ~/.local/share.
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    const auto base = juce::File::isAbsolutePath (dataHome) ? juce::File (dataHome)
                                                            : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    return base.getChildFile ("Kestrune/Quellion/Presets");
   #endif
}

bool writeUserPreset (const juce::File& file, const Setting& setting)
{
    juce::XmlElement xml (presetTag);
    // readSetting looks only at the setting IDs, so this attribute is written but ignored when the
    // file is read.
    xml.setAttribute (versionAttribute, 1);
    writeSetting (xml, setting);
    return writeXml (xml, file);
}

std::optional<Setting> readUserPreset (const juce::File& file)
{
    const auto xml = readSmallXml (file, presetTag);
    // Both a file that is not a preset and a preset with no usable values give nullopt.
    return xml != nullptr ? readSetting (*xml) : std::nullopt;
}
} // namespace quellion::session
