#pragma once

// The files the plug-in keeps for its user, outside any session: a small settings file (the size
// new editors open at) and the user's own presets. Reading or writing them never fails loudly:
// a missing, unreadable or unwritable file leaves the defaults.

#include "Setting.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace quellion::session
{
/** The per-user settings file: Kestrune/Quellion.settings in the user's application-data folder
    (~/.config on Linux, ~/Library/Application Support on macOS, %APPDATA% on Windows). */
juce::File userSettingsFile();

/** The size new editors open at; 1 when the file is missing or says nothing usable. */
float readDefaultEditorScale (const juce::File& settingsFile = userSettingsFile());

/** Keeps the size for the next editor opened; returns whether the file was written. */
bool writeDefaultEditorScale (float scale, const juce::File& settingsFile = userSettingsFile());

/** Where user presets are saved: ~/Library/Audio/Presets/Kestrune/Quellion on macOS,
    $XDG_DATA_HOME (or ~/.local/share)/Kestrune/Quellion/Presets on Linux, and
    Documents\Kestrune\Quellion\Presets on Windows. */
juce::File userPresetFolder();

inline constexpr const char* userPresetExtension = ".quellionpreset";

/** Writes the setting as a user preset file, replacing the file only once it is complete. */
bool writeUserPreset (const juce::File& file, const Setting& setting);

/** The setting a user preset file holds, or nothing for a file that is not one. */
std::optional<Setting> readUserPreset (const juce::File& file);
} // namespace quellion::session
