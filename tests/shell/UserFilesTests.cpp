// The files the plug-in keeps for its user: the settings file with the size new editors open at,
// and user presets. A missing, damaged or unwritable file never gets in the way.

#include "session/EditorSizes.h"
#include "session/UserFiles.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

namespace
{
using namespace quellion::session;

// Test fixture that gives each test its own folder under the system temp directory and removes it
// afterwards, so no test sees another's files.
class UserFiles : public testing::Test
{
protected:
    // The name is one not yet taken, so the folder does not exist until a test or a writer creates
    // it.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quellion-user-files", {});

    // Recursive, because a test may leave nested folders and files behind.
    void TearDown() override { folder.deleteRecursively(); }
};
} // namespace

TEST_F (UserFiles, EditorSizeIsKeptForTheNextEditor)
{
    // Both folders on this path are missing, so the first write must create them.
    const auto file = folder.getChildFile ("nested/Quellion.settings");
    EXPECT_EQ (readDefaultEditorScale (file), 1.0f) << "no file yet: the panel's own size";

    // Each listed scale must come back exactly, since EXPECT_EQ compares the floats bit for bit.
    for (const auto scale : editorScales)
    {
        ASSERT_TRUE (writeDefaultEditorScale (scale, file));
        EXPECT_EQ (readDefaultEditorScale (file), scale);
    }
}

TEST_F (UserFiles, DamagedOrForeignSettingsFilesGiveTheDefault)
{
    const auto file = folder.getChildFile ("Quellion.settings");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    // Covers an empty file, non-XML, a foreign root tag, an unreadable value, a missing value and
    // a NaN value; each must read as 1.0.
    for (const auto* text : { "", "not xml at all", "<OTHER editorScale=\"2\"/>", "<QUELLIONSETTINGS editorScale=\"abc\"/>",
                              "<QUELLIONSETTINGS/>", "<QUELLIONSETTINGS editorScale=\"nan\"/>" })
    {
        ASSERT_TRUE (file.replaceWithText (text));
        EXPECT_EQ (readDefaultEditorScale (file), 1.0f) << text;
    }

    // Writing over a damaged file replaces it with a good one; what a later version adds stays.
    ASSERT_TRUE (file.replaceWithText ("<QUELLIONSETTINGS theme=\"dark\" editorScale=\"9\"/>"));
    // A stored 9 reads back as 2.0 rather than as the default, so an out-of-range scale is
    // limited, not refused.
    EXPECT_EQ (readDefaultEditorScale (file), 2.0f);
    ASSERT_TRUE (writeDefaultEditorScale (0.75f, file));
    EXPECT_EQ (readDefaultEditorScale (file), 0.75f);
    // The attribute this code does not own survives the rewrite.
    EXPECT_TRUE (file.loadFileAsString().contains ("theme=\"dark\""));
}

TEST_F (UserFiles, UnwritableLocationIsReportedNotThrown)
{
    ASSERT_TRUE (folder.createDirectory().wasOk());
    // A plain file in the place of a folder, so any path beneath it cannot be created.
    const auto blocker = folder.getChildFile ("a-file");
    ASSERT_TRUE (blocker.replaceWithText ("x"));

    // A folder cannot be made where a file stands.
    EXPECT_FALSE (writeDefaultEditorScale (1.5f, blocker.getChildFile ("Quellion.settings")));
    EXPECT_FALSE (writeUserPreset (blocker.getChildFile ("p.quellionpreset"), { { "focus", 10.0f } }));
}

TEST_F (UserFiles, UserPresetsRoundTripInAnyLocale)
{
    const Setting setting { { "focus", 62.5f }, { "mode", 2.0f }, { "inputGain", -3.25f }, { "autoGain", 0.0f },
                            { "ecoMode", 1.0f }, { "focusGuide", 1.0f }, { "focusFollowing", 0.0f } };
    const auto file = folder.getChildFile (juce::String ("Bright Mix") + userPresetExtension);

    // A host may run with a comma-decimal locale; the file must not care.
    const std::string previous = std::setlocale (LC_NUMERIC, nullptr);
    // Only labels the failure message below; without that locale the test still runs, in the C
    // locale.
    const auto german = std::setlocale (LC_NUMERIC, "de_DE.UTF-8") != nullptr;

    ASSERT_TRUE (writeUserPreset (file, setting));
    const auto read = readUserPreset (file);
    // Put back straight after the read, before the checks that follow.
    std::setlocale (LC_NUMERIC, previous.c_str());

    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (*read, setting) << (german ? "under de_DE.UTF-8" : "in the C locale only");
    // A comma would mean the value was written with the locale's decimal separator.
    EXPECT_FALSE (file.loadFileAsString().contains ("62,5"));
}

TEST_F (UserFiles, FilesThatAreNotPresetsAreRefused)
{
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto file = folder.getChildFile ("x.quellionpreset");

    // Unlike the settings file, a preset with a wrong root, no values or unreadable values is
    // refused outright rather than given defaults.
    for (const auto* text : { "", "<PARAMETERS focus=\"50\"/>", "<QUELLIONPRESET/>", "<QUELLIONPRESET focus=\"abc\" mode=\"inf\"/>" })
    {
        ASSERT_TRUE (file.replaceWithText (text));
        EXPECT_FALSE (readUserPreset (file).has_value()) << text;
    }

    // Something huge that merely starts like a preset is not read at all.
    juce::String huge ("<QUELLIONPRESET focus=\"50\" junk=\"");
    // Over 200000 characters.
    huge << juce::String::repeatedString ("x", 200000) << "\"/>";
    ASSERT_TRUE (file.replaceWithText (huge));
    EXPECT_FALSE (readUserPreset (file).has_value());

    EXPECT_FALSE (readUserPreset (folder.getChildFile ("missing.quellionpreset")).has_value());
}

#if JUCE_LINUX
TEST_F (UserFiles, PresetFolderFollowsTheDataHome)
{
    const auto* previous = std::getenv ("XDG_DATA_HOME");
    // Copied, because the setenv calls below may leave the pointer from getenv dangling.
    const std::string saved = previous != nullptr ? previous : "";

    setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (userPresetFolder(), folder.getChildFile ("Kestrune/Quellion/Presets"));
    setenv ("XDG_DATA_HOME", "relative/paths/are/ignored", 1);
    // A relative data home falls back to the home folder's .local/share.
    EXPECT_EQ (userPresetFolder(), juce::File ("~/.local/share/Kestrune/Quellion/Presets"));

    // Leaves the environment as it was, unsetting the variable if it had not been set.
    if (previous != nullptr)
        setenv ("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv ("XDG_DATA_HOME");
}
#endif
