// What a screen reader finds in the editor. JUCE creates a component's accessibility handler
// once the component is on a window, so these run with the editor on the X display; the
// handlers then read and act the same on every platform.

#include "EditorTestSupport.h"
#include "ExactlyEqual.h"

using namespace quellion::test;

namespace
{
class EditorAccessibility : public EditorWindowFixture
{
protected:
    static juce::AccessibilityHandler& handlerOf (juce::Component& c)
    {
        auto* handler = c.getAccessibilityHandler();
        EXPECT_NE (handler, nullptr) << c.getTitle();
        return *handler;
    }

    static juce::String valueOf (juce::Component& c)
    {
        auto* value = handlerOf (c).getValueInterface();
        return value != nullptr ? value->getCurrentValueAsString() : juce::String ("<no value>");
    }

    /** The controls a screen reader reaches, in the order it walks them. */
    std::vector<juce::AccessibilityHandler*> walk()
    {
        std::vector<juce::AccessibilityHandler*> found;
        std::function<void (juce::AccessibilityHandler&)> visit = [&] (juce::AccessibilityHandler& h)
        {
            for (auto* child : h.getChildren())
            {
                if (! child->isIgnored())
                    found.push_back (child);
                visit (*child);
            }
        };
        visit (handlerOf (*editor));
        return found;
    }
};

struct ControlCase
{
    const char* name;
    juce::Component& (*component) (Editor&);
    juce::AccessibilityRole role;
    const char* title;
    const char* value; // "" when the control has no value interface
};
} // namespace

TEST_F (EditorAccessibility, EveryControlHasARoleATitleAndItsValue)
{
    // Start from a known state: Balanced, auto gain on, eco off, held readouts as set below.
    Access::inputPeakDb (*editor) = -8.4f;
    Access::outputPeakDb (*editor) = -9.1f;

    const ControlCase cases[] = {
        { "backplate", [] (Editor& e) -> juce::Component& { return Access::backplateButton (e); }, juce::AccessibilityRole::button, "Backplate", "" },
        { "dial", [] (Editor& e) -> juce::Component& { return Access::focusSlider (e); }, juce::AccessibilityRole::slider, "Focus", "25.00" },
        { "input meter", [] (Editor& e) -> juce::Component& { return Access::inputMeterReadout (e); }, juce::AccessibilityRole::staticText, "Input", "-8.4 dB" },
        { "output meter", [] (Editor& e) -> juce::Component& { return Access::outputMeterReadout (e); }, juce::AccessibilityRole::staticText, "Output", "-9.1 dB" },
        { "mode", [] (Editor& e) -> juce::Component& { return Access::modeReadout (e); }, juce::AccessibilityRole::staticText, "Mode", "Balanced" },
        { "soft", [] (Editor& e) -> juce::Component& { return Access::softButton (e); }, juce::AccessibilityRole::radioButton, "Soft", "Off" },
        { "balanced", [] (Editor& e) -> juce::Component& { return Access::balancedButton (e); }, juce::AccessibilityRole::radioButton, "Balanced", "On" },
        { "strong", [] (Editor& e) -> juce::Component& { return Access::strongButton (e); }, juce::AccessibilityRole::radioButton, "Strong", "Off" },
        { "focus guide", [] (Editor& e) -> juce::Component& { return Access::focusGuideToggle (e); }, juce::AccessibilityRole::toggleButton, "Focus Guide", "On" },
        { "follow", [] (Editor& e) -> juce::Component& { return Access::focusFollowToggle (e); }, juce::AccessibilityRole::toggleButton, "Focus Follow", "On" },
        { "auto gain", [] (Editor& e) -> juce::Component& { return Access::autoGainToggle (e); }, juce::AccessibilityRole::toggleButton, "Auto Gain", "On" },
        { "eco", [] (Editor& e) -> juce::Component& { return Access::ecoModeToggle (e); }, juce::AccessibilityRole::toggleButton, "Eco Mode", "Off" },
        { "G", [] (Editor& e) -> juce::Component& { return Access::guideModeButton (e); }, juce::AccessibilityRole::button, "Guide Mode", "" },
    };

    for (const auto& c : cases)
    {
        auto& component = c.component (*editor);
        auto& handler = handlerOf (component);
        EXPECT_EQ (handler.getRole(), c.role) << c.name;
        EXPECT_EQ (handler.getTitle(), c.title) << c.name;
        EXPECT_TRUE (handler.getDescription().isNotEmpty()) << c.name;
        EXPECT_FALSE (handler.isIgnored()) << c.name;

        if (juce::String (c.value).isNotEmpty())
        {
            EXPECT_EQ (valueOf (component), c.value) << c.name;
        }
    }

    // Checked state: the selected mode and the switches that are on.
    EXPECT_TRUE (handlerOf (Access::balancedButton (*editor)).getCurrentState().isChecked());
    EXPECT_FALSE (handlerOf (Access::strongButton (*editor)).getCurrentState().isChecked());
    EXPECT_TRUE (handlerOf (Access::autoGainToggle (*editor)).getCurrentState().isChecked());
    EXPECT_FALSE (handlerOf (Access::ecoModeToggle (*editor)).getCurrentState().isChecked());

    // The descriptions are the guide points' words.
    EXPECT_EQ (handlerOf (Access::autoGainToggle (*editor)).getDescription(), quellion::editor::getGuideOverlayPoints()[6].text);
}

TEST_F (EditorAccessibility, HelpersThatAreNotControlsAreIgnored)
{
    EXPECT_FALSE (Access::inputGainSlider (*editor).isAccessible());
    EXPECT_FALSE (Access::modeBox (*editor).isAccessible());
    EXPECT_FALSE (Access::outputModeBox (*editor).isAccessible());
    for (auto& zone : Access::guideHoverZones (*editor))
        EXPECT_FALSE (zone.isAccessible());

    // Even with guide mode open, when the zones are shown, a screen reader does not stop on them.
    clickEditorAt (*editor, Access::guideModeButton (*editor).getBounds().getCentre());
    tick (3);
    ASSERT_TRUE (Access::guideHoverZones (*editor)[0].isVisible());

    for (auto* handler : walk())
    {
        auto& c = handler->getComponent();
        EXPECT_NE (&c, &Access::inputGainSlider (*editor));
        EXPECT_NE (&c, &Access::modeBox (*editor));
        EXPECT_NE (&c, &Access::outputModeBox (*editor));
        for (auto& zone : Access::guideHoverZones (*editor))
            EXPECT_NE (&c, &zone);
    }
}

TEST_F (EditorAccessibility, WalkFollowsThePanelFromTopToBottom)
{
    std::vector<juce::String> titles;
    for (auto* handler : walk())
        titles.push_back (handler->getTitle());

    const std::vector<juce::String> expected { "Backplate", "Menu", "Focus", "Input", "Output", "Mode", "Soft", "Balanced", "Strong",
                                               "Focus Guide", "Focus Follow", "Auto Gain", "Eco Mode", "Guide Mode" };

    EXPECT_EQ (titles, expected);
}

TEST_F (EditorAccessibility, ActionsGoThroughTheSameAttachmentsAsTheMouse)
{
    // Pressing Strong: "mode" becomes Strong and the combo box and buttons agree. A press is a
    // click, which JUCE delivers through the message loop, as it does for the mouse.
    ASSERT_TRUE (handlerOf (Access::strongButton (*editor)).getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_TRUE (pumpUntil ([&] { return exactlyEqual (raw (*processor, ParamIDs::mode), 2.0f); }));
    EXPECT_EQ (valueOf (Access::modeReadout (*editor)), "Strong");
    EXPECT_EQ (Access::modeBox (*editor).getSelectedId(), 3);
    EXPECT_TRUE (Access::strongButton (*editor).getToggleState());
    EXPECT_FALSE (Access::balancedButton (*editor).getToggleState());

    // Toggling Soft (instead of pressing it) also selects it.
    ASSERT_TRUE (handlerOf (Access::softButton (*editor)).getActions().invoke (juce::AccessibilityActionType::toggle));
    EXPECT_TRUE (pumpUntil ([&] { return exactlyEqual (raw (*processor, ParamIDs::mode), 0.0f); }));
    EXPECT_TRUE (Access::softButton (*editor).getToggleState());

    // Toggling the checked mode off leaves it checked: a mode is always selected.
    handlerOf (Access::softButton (*editor)).getActions().invoke (juce::AccessibilityActionType::toggle);
    pumpFor (50);
    EXPECT_EQ (raw (*processor, ParamIDs::mode), 0.0f);
    EXPECT_TRUE (Access::softButton (*editor).getToggleState());

    // Setting the dial's value through its value interface.
    auto* dialValue = handlerOf (Access::focusSlider (*editor)).getValueInterface();
    ASSERT_NE (dialValue, nullptr);
    dialValue->setValue (60.0);
    EXPECT_FLOAT_EQ (raw (*processor, ParamIDs::focus), 60.0f);

    // A switch, by its toggle action and by its press action.
    ASSERT_TRUE (handlerOf (Access::ecoModeToggle (*editor)).getActions().invoke (juce::AccessibilityActionType::toggle));
    EXPECT_EQ (raw (*processor, ParamIDs::ecoMode), 1.0f);
    ASSERT_TRUE (handlerOf (Access::autoGainToggle (*editor)).getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_TRUE (pumpUntil ([&] { return exactlyEqual (raw (*processor, ParamIDs::autoGain), 0.0f); }));
    EXPECT_EQ (valueOf (Access::autoGainToggle (*editor)), "Off");
}

TEST_F (EditorAccessibility, MeterReadoutsAreReadOnlyAndQuiet)
{
    auto& input = Access::inputMeterReadout (*editor);
    auto* value = handlerOf (input).getValueInterface();
    ASSERT_NE (value, nullptr);
    EXPECT_TRUE (value->isReadOnly());

    Access::inputPeakDb (*editor) = -12.26f;
    EXPECT_EQ (value->getCurrentValueAsString(), "-12.3 dB");
    value->setValueAsString ("0 dB");
    EXPECT_EQ (Access::inputPeakDb (*editor), -12.26f);

    // They take no mouse input, so the controls under them keep working.
    bool allowsClicks = true, allowsClicksOnChildren = true;
    input.getInterceptsMouseClicks (allowsClicks, allowsClicksOnChildren);
    EXPECT_FALSE (allowsClicks);
}

// Accessibility adds nothing to the picture: the readouts draw nothing, and in the fallback
// panel (where the controls draw themselves) a checked mode button looks like an unchecked one.
TEST_F (EditorAccessibility, NothingDrawnChanges)
{
    const auto readoutPixels = Access::inputMeterReadout (*editor).createComponentSnapshot (Access::inputMeterReadout (*editor).getLocalBounds());
    for (int y = 0; y < readoutPixels.getHeight(); ++y)
        for (int x = 0; x < readoutPixels.getWidth(); ++x)
            ASSERT_EQ (readoutPixels.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;

    open (false);
    auto& strong = Access::strongButton (*editor);
    strong.setToggleState (false, juce::dontSendNotification);
    const auto unchecked = strong.createComponentSnapshot (strong.getLocalBounds());
    strong.setToggleState (true, juce::dontSendNotification);
    const auto checked = strong.createComponentSnapshot (strong.getLocalBounds());

    for (int y = 0; y < checked.getHeight(); ++y)
        for (int x = 0; x < checked.getWidth(); ++x)
            ASSERT_EQ (checked.getPixelAt (x, y).getARGB(), unchecked.getPixelAt (x, y).getARGB()) << x << ", " << y;
}
