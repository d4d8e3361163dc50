#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quellion::editor
{
/** An invisible stand-in for screen readers over something the panel shows (a meter's held
    readout, the selected mode): it draws nothing and takes no mouse input, and it reports its
    text as a read-only value ("Input", "-8.4 dB") whenever a screen reader asks. It never
    announces changes by itself, so a moving meter does not become a stream of announcements. */
class AccessibleReadout final : public juce::Component
{
public:
    AccessibleReadout (const juce::String& title, std::function<juce::String()> currentText);

    juce::String getReadoutText() const { return currentText(); }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    std::function<juce::String()> currentText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccessibleReadout)
};
/** A held peak readout as a screen reader reads it: "-8.4 dB". */
juce::String peakReadoutText (float peakDb);
} // namespace quellion::editor
