#pragma once

#include "EditorTestAccess.h"
#include "PanelSnapshots.h"

#include <memory>

// The real editor, put into a named state through its test seam: parameters the way a host sets
// them, the timer's members directly. Its timer is stopped, so nothing moves between the state
// and the picture.
namespace quellion::snapshots
{
struct OpenEditor
{
    std::unique_ptr<QuellionAudioProcessor> processor = std::make_unique<QuellionAudioProcessor>();
    std::unique_ptr<QuellionAudioProcessorEditor> editor;
};

inline OpenEditor openEditor (bool withFaceplate = true)
{
    OpenEditor e;
    e.editor = withFaceplate ? std::make_unique<QuellionAudioProcessorEditor> (*e.processor)
                             : EditorTestAccess::makeWithoutFaceplate (*e.processor);
    EditorTestAccess::timer (*e.editor).stopTimer();
    e.editor->setVisible (true);
    return e;
}

inline void setParameter (QuellionAudioProcessor& p, const char* id, float value)
{
    if (auto* parameter = p.parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Everything of `state` but the layout's areas (the editor's own) and the pulse clock (the real
// clock's).
inline void applyState (OpenEditor& open, const PanelState& state)
{
    using Access = EditorTestAccess;
    auto& p = *open.processor;
    auto& e = *open.editor;

    setParameter (p, ParamIDs::focus, state.focusValue);
    setParameter (p, ParamIDs::mode, (float) (editor::modeIndexForId (state.modeId)));
    setParameter (p, ParamIDs::focusGuide, state.focusGuideOn ? 1.0f : 0.0f);
    setParameter (p, ParamIDs::focusFollowing, state.focusFollowOn ? 1.0f : 0.0f);
    setParameter (p, ParamIDs::autoGain, state.autoGainOn ? 1.0f : 0.0f);
    setParameter (p, ParamIDs::ecoMode, state.ecoModeOn ? 1.0f : 0.0f);
    setParameter (p, ParamIDs::outputMode, state.deltaListening ? 1.0f : 0.0f);

    Access::inputMeterLeft (e) = state.inputMeterLeft;
    Access::inputMeterRight (e) = state.inputMeterRight;
    Access::outputMeterLeft (e) = state.outputMeterLeft;
    Access::outputMeterRight (e) = state.outputMeterRight;
    Access::inputPeakDb (e) = state.inputPeakDb;
    Access::outputPeakDb (e) = state.outputPeakDb;
    Access::displayedGuideLow (e) = state.guideLow;
    Access::displayedGuideHigh (e) = state.guideHigh;
    Access::displayedGuideAmount (e) = state.guideAmount;
    Access::backplateOpen (e) = state.backplateOpen;
    Access::guideModeOpen (e) = state.guideModeOpen;
    Access::guideOverlayAlpha (e) = state.guideOverlayAlpha;
    Access::hoveredGuidePoint (e) = state.hoveredGuidePoint;
}

// The whole editor with its children, as a window at that display scale would show it.
inline juce::Image snapshotEditor (QuellionAudioProcessorEditor& editor, float scale)
{
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
}

// The editor's own paint alone, without its children.
inline juce::Image paintEditor (QuellionAudioProcessorEditor& editor, float scale)
{
    return renderScaled (scale, [&editor] (juce::Graphics& g, juce::Rectangle<int>) { editor.paint (g); }, editor.getLocalBounds());
}
} // namespace quellion::snapshots
