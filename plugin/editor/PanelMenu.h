#pragma once

// The panel's one menu, opened by a right-click outside the controls or from the keyboard:
// Listen (Processed, Delta), Size, Presets, A/B and Reset. Built afresh each time it opens, from
// the processor's state, so its ticks are always current.

#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quellion::editor
{
/** What the menu needs from the editor that shows it. */
struct PanelMenuActions
{
    std::function<float()> currentScale;
    std::function<void (float)> setScale;
    std::function<void()> savePreset;
    std::function<void()> loadPreset;
    std::function<void (const juce::File&)> loadPresetFile;
};

/** The menu's text for an editor scale: "75 %", "100 %", ... */
juce::String editorScaleText (float scale);

juce::PopupMenu buildPanelMenu (QuellionAudioProcessor&, const PanelMenuActions&);

/** Sets the listening mode as a user does: one gesture, the host told. */
void setListeningMode (QuellionAudioProcessor&, QuellionAudioProcessor::OutputMode);
} // namespace quellion::editor
