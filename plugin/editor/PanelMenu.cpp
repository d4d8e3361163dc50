/*
 * Builds the panel's popup menu from four submenus and a reset item. Each is made afresh from the
 * processor's current state, so the ticks match that state. The items act through lambdas.
 * Listening mode, compare slot and reset go straight to the processor, while size and preset work
 * go through the editor's PanelMenuActions callbacks, and an item is disabled where its callback
 * is empty. The lambdas hold the processor by reference, so the processor must outlive the open
 * menu.
 */
#include "PanelMenu.h"

#include "ExactlyEqual.h"
#include "session/EditorSizes.h"
#include "presets/FactoryPresets.h"
#include "session/UserFiles.h"

namespace quellion::editor
{
// Rounds to a whole percent: 0.75 gives "75 %" and 1.25 gives "125 %".
juce::String editorScaleText (float scale)
{
    return juce::String (juce::roundToInt (scale * 100.0f)) + " %";
}

// Wrapping the change in begin/endChangeGesture lets a host record it as one user edit. The
// parameter's own convertTo0to1 maps the plain value (1 for Delta, 0 for any other mode) onto its
// normalised range.
void setListeningMode (QuellionAudioProcessor& processor, QuellionAudioProcessor::OutputMode mode)
{
    // Does nothing if the parameter tree has no parameter with this ID.
    if (auto* parameter = processor.parameters.getParameter (ParamIDs::outputMode))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (mode == QuellionAudioProcessor::OutputMode::Delta ? 1.0f : 0.0f));
        parameter->endChangeGesture();
    }
}

namespace
{
using OutputMode = QuellionAudioProcessor::OutputMode;
using Slot = QuellionAudioProcessor::CompareSlot;

juce::PopupMenu listenMenu (QuellionAudioProcessor& processor)
{
    juce::PopupMenu menu;
    const auto mode = processor.getCurrentOutputMode();
    menu.addItem ("Processed", true, mode == OutputMode::Processed, [&processor] { setListeningMode (processor, OutputMode::Processed); });
    menu.addItem ("Delta (only what the processing changes)", true, mode == OutputMode::Delta,
                  [&processor] { setListeningMode (processor, OutputMode::Delta); });
    return menu;
}

juce::PopupMenu sizeMenu (const PanelMenuActions& actions)
{
    juce::PopupMenu menu;
    // Without a currentScale callback, 1.0 counts as current, so the entry that is exactly 1.0, if
    // the list holds one, gets the tick.
    const auto current = actions.currentScale != nullptr ? actions.currentScale() : 1.0f;

    // Items are enabled only when setScale is present. The tick goes to the scale exactly equal to
    // the current one, so a current scale that is not in the list leaves nothing ticked.
    for (const auto scale : session::editorScales)
        menu.addItem (editorScaleText (scale), actions.setScale != nullptr, exactlyEqual (scale, current),
                      [setScale = actions.setScale, scale] { setScale (scale); });

    return menu;
}

juce::PopupMenu presetMenu (QuellionAudioProcessor& processor, const PanelMenuActions& actions)
{
    juce::PopupMenu menu;

    // The factory presets, the one that matches the current setting ticked.
    for (const auto& preset : presets::factoryPresets)
        menu.addItem (preset.name, true, presets::matchesFactoryPreset (preset, processor),
                      [&processor, &preset] { presets::applyFactoryPreset (preset, processor); });

    menu.addSeparator();

    // The user's own presets, by name, as they lie in the preset folder.
    auto files = session::userPresetFolder().findChildFiles (juce::File::findFiles, false, juce::String ("*") + session::userPresetExtension);
    // Sorting the File array orders the entries by full path, which within this one folder means
    // by file name.
    files.sort();

    // Each item captures its own File and its own copy of the callback by value, so changing
    // actions later does not affect a menu that is already built.
    for (const auto& file : files)
        menu.addItem (file.getFileNameWithoutExtension(), actions.loadPresetFile != nullptr,
                      false, [load = actions.loadPresetFile, file] { load (file); });

    // The second separator appears only when user presets are listed, so an empty folder does not
    // leave two separators in a row.
    if (! files.isEmpty())
        menu.addSeparator();

    menu.addItem ("Save Preset...", actions.savePreset != nullptr, false, [save = actions.savePreset] { save(); });
    menu.addItem ("Load Preset...", actions.loadPreset != nullptr, false, [load = actions.loadPreset] { load(); });
    return menu;
}

juce::PopupMenu compareMenu (QuellionAudioProcessor& processor)
{
    juce::PopupMenu menu;
    const auto slot = processor.getCompareSlot();
    menu.addItem ("A", true, slot == Slot::A, [&processor] { processor.selectCompareSlot (Slot::A); });
    menu.addItem ("B", true, slot == Slot::B, [&processor] { processor.selectCompareSlot (Slot::B); });
    menu.addSeparator();
    // The label follows the selected slot: with A selected it reads "Copy A to B", otherwise "Copy
    // B to A".
    menu.addItem (slot == Slot::A ? "Copy A to B" : "Copy B to A", [&processor] { processor.copyToOtherCompareSlot(); });
    return menu;
}
} // namespace

juce::PopupMenu buildPanelMenu (QuellionAudioProcessor& processor, const PanelMenuActions& actions)
{
    juce::PopupMenu menu;
    menu.addSubMenu ("Listen", listenMenu (processor));
    menu.addSubMenu ("Size", sizeMenu (actions));
    menu.addSubMenu ("Presets", presetMenu (processor, actions));
    menu.addSubMenu ("A/B", compareMenu (processor));
    menu.addSeparator();
    menu.addItem ("Reset to Defaults", [&processor] { processor.resetToDefaults(); });
    return menu;
}
} // namespace quellion::editor
