#pragma once

// Tests that must not see or touch the user's own folders (an installed copy of the plug-in that
// JUCE's LV2 host would find there, the settings file, user presets) run with a home folder of
// their own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace quellion::test
{
/** HOME points at a fresh empty folder while this lives; then HOME is restored and the folder
    deleted. */
class ScopedScratchHome
{
public:
    explicit ScopedScratchHome (const std::string& name)
        : folder (std::filesystem::temp_directory_path() / (name + "-" + std::to_string (getpid())))
    {
        if (const auto* home = std::getenv ("HOME"))
            saved = home;

        std::filesystem::create_directories (folder);
        setenv ("HOME", folder.c_str(), 1);
    }

    ~ScopedScratchHome()
    {
        if (saved)
            setenv ("HOME", saved->c_str(), 1);
        else
            unsetenv ("HOME");

        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
    }

    const std::filesystem::path& path() const { return folder; }

private:
    std::filesystem::path folder;
    std::optional<std::string> saved;
};

/** A whole test program in a scratch home: testing::AddGlobalTestEnvironment (new ScratchHomeForAllTests ("name")). */
class ScratchHomeForAllTests : public testing::Environment
{
public:
    explicit ScratchHomeForAllTests (std::string folderName) : name (std::move (folderName)) {}

    void SetUp() override { home.emplace (name); }
    void TearDown() override { home.reset(); }

private:
    std::string name;
    std::optional<ScopedScratchHome> home;
};
} // namespace quellion::test
