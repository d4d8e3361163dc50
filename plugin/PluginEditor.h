#pragma once

#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

class QuellionAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit QuellionAudioProcessorEditor (QuellionAudioProcessor&);
    ~QuellionAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    QuellionAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuellionAudioProcessorEditor)
};
