#include "PluginEditor.h"
#include "FontCompat.h"

QuellionAudioProcessorEditor::QuellionAudioProcessorEditor (QuellionAudioProcessor& p)
    : AudioProcessorEditor (&p), audioProcessor (p)
{
    setSize (288, 615);
}

QuellionAudioProcessorEditor::~QuellionAudioProcessorEditor() = default;

void QuellionAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff060708));
    g.setColour (juce::Colours::white.withAlpha (0.88f));
    g.setFont (fontcompat::withStyle (42.0f, juce::Font::bold));
    g.drawText ("QUELLION", getLocalBounds().withHeight (160), juce::Justification::centred, true);
}

void QuellionAudioProcessorEditor::resized() {}
