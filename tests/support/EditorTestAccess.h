#pragma once

// The editor's one test seam: a friend that reads its members, drives its timer tick by tick
// and builds it with the faceplate treated as missing. Nothing here changes how the editor works.

#include "PluginEditor.h"

#include <memory>

class EditorTestAccess
{
public:
    using Editor = QuellionAudioProcessorEditor;

    /** An editor whose faceplate image is left out, as if it had failed to decode. */
    static std::unique_ptr<Editor> makeWithoutFaceplate (QuellionAudioProcessor& processor)
    {
        return std::unique_ptr<Editor> (new Editor (processor, Editor::ArtworkSet::withoutFaceplate));
    }

    /** One 30 Hz tick, exactly as the timer would run it. */
    static void tick (Editor& e) { e.timerCallback(); }
    static void tick (Editor& e, int count)
    {
        for (int i = 0; i < count; ++i)
            e.timerCallback();
    }

    static juce::Timer& timer (Editor& e) { return e; }

    /** The editor at a size, without keeping it for the session or the user. */
    static void applyEditorScale (Editor& e, float scale) { e.applyEditorScale (scale); }

    /** Lets go of the pictures a closed editor leaves for the next one at once. */
    static void forgetClosedEditorPictures() { Editor::forgetClosedEditorPictures(); }

#define QUELLION_EDITOR_MEMBER(name) \
    static auto& name (Editor& e) { return e.name; }

    QUELLION_EDITOR_MEMBER (focusSlider)
    QUELLION_EDITOR_MEMBER (inputGainSlider)
    QUELLION_EDITOR_MEMBER (modeBox)
    QUELLION_EDITOR_MEMBER (outputModeBox)
    QUELLION_EDITOR_MEMBER (softButton)
    QUELLION_EDITOR_MEMBER (balancedButton)
    QUELLION_EDITOR_MEMBER (strongButton)
    QUELLION_EDITOR_MEMBER (backplateButton)
    QUELLION_EDITOR_MEMBER (guideModeButton)
    QUELLION_EDITOR_MEMBER (guideHoverZones)
    QUELLION_EDITOR_MEMBER (autoGainToggle)
    QUELLION_EDITOR_MEMBER (ecoModeToggle)
    QUELLION_EDITOR_MEMBER (focusGuideToggle)
    QUELLION_EDITOR_MEMBER (focusFollowToggle)
    QUELLION_EDITOR_MEMBER (inputMeterReadout)
    QUELLION_EDITOR_MEMBER (outputMeterReadout)
    QUELLION_EDITOR_MEMBER (modeReadout)
    QUELLION_EDITOR_MEMBER (knobImage)
    QUELLION_EDITOR_MEMBER (faceplateImage)
    QUELLION_EDITOR_MEMBER (focusKnobLookAndFeel)
    QUELLION_EDITOR_MEMBER (panelPainter)
    QUELLION_EDITOR_MEMBER (inputMeterLeft)
    QUELLION_EDITOR_MEMBER (inputMeterRight)
    QUELLION_EDITOR_MEMBER (outputMeterLeft)
    QUELLION_EDITOR_MEMBER (outputMeterRight)
    QUELLION_EDITOR_MEMBER (inputPeakDb)
    QUELLION_EDITOR_MEMBER (outputPeakDb)
    QUELLION_EDITOR_MEMBER (inputPeakHoldTicks)
    QUELLION_EDITOR_MEMBER (outputPeakHoldTicks)
    QUELLION_EDITOR_MEMBER (displayedGuideLow)
    QUELLION_EDITOR_MEMBER (displayedGuideHigh)
    QUELLION_EDITOR_MEMBER (displayedGuideAmount)
    QUELLION_EDITOR_MEMBER (backplateOpen)
    QUELLION_EDITOR_MEMBER (guideModeOpen)
    QUELLION_EDITOR_MEMBER (guideOverlayAlpha)
    QUELLION_EDITOR_MEMBER (hoveredGuidePoint)
    QUELLION_EDITOR_MEMBER (lastReadoutSerial)
    QUELLION_EDITOR_MEMBER (ticksSinceReadout)
    QUELLION_EDITOR_MEMBER (inputMeterBounds)
    QUELLION_EDITOR_MEMBER (outputMeterBounds)
    QUELLION_EDITOR_MEMBER (focusGuideRowBounds)

#undef QUELLION_EDITOR_MEMBER

    /** What the next paint would draw. */
    static quellion::editor::PanelState panelState (const Editor& e) { return e.panelState(); }
};
