// What a screen reader finds in the editor: a title, a description and a value or state for
// every control a mouse user can reach, in the panel's top-to-bottom order, and nothing for the
// invisible helpers. Values change only through the controls' own attachments, so a change made
// with a screen reader reaches the host as automation and undo exactly like a mouse gesture.

#include "PluginEditor.h"

namespace quellion::editor
{
AccessibleReadout::AccessibleReadout (const juce::String& title, std::function<juce::String()> text)
    : currentText (std::move (text))
{
    setTitle (title);
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
}

std::unique_ptr<juce::AccessibilityHandler> AccessibleReadout::createAccessibilityHandler()
{
    struct ReadOnlyText final : juce::AccessibilityTextValueInterface
    {
        explicit ReadOnlyText (const AccessibleReadout& r) : readout (r) {}

        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return readout.getReadoutText(); }
        void setValueAsString (const juce::String&) override {}

        const AccessibleReadout& readout;
    };

    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText, juce::AccessibilityActions {},
                                                         juce::AccessibilityHandler::Interfaces { std::make_unique<ReadOnlyText> (*this) });
}

juce::String peakReadoutText (float peakDb)
{
    // juce::String formats without the C locale, so the text reads the same in every host.
    return juce::String (peakDb, 1) + " dB";
}
} // namespace quellion::editor

void QuellionAudioProcessorEditor::setupAccessibility()
{
    using namespace quellion::editor;

    // The words come from the guide points, so the help overlay and the screen reader agree.
    const auto points = getGuideOverlayPoints();
    const auto& backplatePoint = points[0];
    const auto& dialPoint = points[2];
    const auto& modesPoint = points[3];
    const auto& focusGuidePoint = points[4];
    const auto& followPoint = points[5];
    const auto& autoGainPoint = points[6];
    const auto& ecoPoint = points[7];

    backplateButton.setTitle (backplatePoint.title);
    backplateButton.setDescription (backplatePoint.text);

    focusSlider.setTitle ("Focus");
    focusSlider.setDescription (dialPoint.text);

    inputMeterReadout.setDescription (points[1].text);
    outputMeterReadout.setDescription (points[1].text);

    // The mode row reads as one group and its selection ("Mode", "Balanced"), then its three
    // buttons, radio buttons of one group whose checked one is the mode. The combo box under
    // them is a helper the mouse never reaches either.
    modeReadout.setDescription (modesPoint.text);

    for (auto* button : { &softButton, &balancedButton, &strongButton })
    {
        button->setRadioGroupId (modeRadioGroup, juce::dontSendNotification);
        button->setDescription (modesPoint.text);

        // A checked radio button must look like an unchecked one: the panel shows the mode.
        button->setColour (juce::TextButton::buttonOnColourId, button->findColour (juce::TextButton::buttonColourId));
        button->setColour (juce::TextButton::textColourOnId, button->findColour (juce::TextButton::textColourOffId));
    }

    softButton.setTitle ("Soft");
    balancedButton.setTitle ("Balanced");
    strongButton.setTitle ("Strong");

    // A screen reader may "toggle" a radio button instead of pressing it: that too selects the
    // mode through the combo box, and un-checking the current mode checks it again.
    for (auto [button, itemId] : { std::pair { &softButton, 1 }, std::pair { &balancedButton, 2 }, std::pair { &strongButton, 3 } })
    {
        button->onStateChange = [this, button = button, id = itemId]
        {
            if (button->getToggleState() == (modeBox.getSelectedId() == id))
                return;

            if (button->getToggleState())
                modeBox.setSelectedId (id, juce::sendNotification);
            else
                syncModeButtons();
        };
    }

    focusGuideToggle.setTitle (focusGuidePoint.title);
    focusGuideToggle.setDescription (focusGuidePoint.text);
    focusFollowToggle.setTitle (followPoint.title);
    focusFollowToggle.setDescription (followPoint.text);
    autoGainToggle.setTitle (autoGainPoint.title);
    autoGainToggle.setDescription (autoGainPoint.text);
    ecoModeToggle.setTitle (ecoPoint.title);
    ecoModeToggle.setDescription (ecoPoint.text);

    menuButton.setTitle ("Menu");
    menuButton.setDescription ("Listen (Processed or Delta), size, presets, A/B compare and reset to defaults. "
                               "Right-click the panel or press Shift+F10 to open it too.");

    guideModeButton.setTitle ("Guide Mode");
    guideModeButton.setDescription ("Explains each control in place: point at a marked control to read what it does.");

    // Helpers that are not controls: the hidden input gain slider, the disabled output box
    // under the two switches, and the hover zones of the guide overlay.
    inputGainSlider.setAccessible (false);
    modeBox.setAccessible (false);
    outputModeBox.setAccessible (false);
    for (auto& zone : guideHoverZones)
        zone.setAccessible (false);

    // A screen reader walks the panel from top to bottom.
    int order = 1;
    for (auto* c : std::initializer_list<juce::Component*> { &backplateButton, &menuButton, &focusSlider, &inputMeterReadout, &outputMeterReadout,
                                                             &modeReadout, &softButton, &balancedButton, &strongButton,
                                                             &focusGuideToggle, &focusFollowToggle, &autoGainToggle, &ecoModeToggle,
                                                             &guideModeButton })
        c->setExplicitFocusOrder (order++);

    modeBox.onChange = [this] { syncModeButtons(); };
    syncModeButtons();
}

void QuellionAudioProcessorEditor::syncModeButtons()
{
    const auto selected = modeBox.getSelectedId();
    softButton.setToggleState (selected == 1, juce::dontSendNotification);
    balancedButton.setToggleState (selected == 2, juce::dontSendNotification);
    strongButton.setToggleState (selected == 3, juce::dontSendNotification);
}
