// The panel's menu, used as a person uses it: a right-click on the panel in a real window, then
// clicks on the menu's items, all as real pointer events on the X display (xdotool), or Shift+F10
// from the keyboard. The items are found by the titles they give screen readers.

#include "EditorTestSupport.h"
#include "ExactlyEqual.h"
#include "ScratchHome.h"
#include "presets/FactoryPresets.h"
#include "session/UserFiles.h"

#include <optional>

using namespace quellion::test;

namespace
{
using Slot = QuellionAudioProcessor::CompareSlot;

bool xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    juce::ChildProcess process;
    return process.start (command, 0) && process.waitForProcessToFinish (5000) && process.getExitCode() == 0;
}

/** The showing menu item that a screen reader announces with this title, in any menu window. */
juce::Component* findMenuItem (const juce::String& title)
{
    std::function<juce::Component* (juce::Component&)> search = [&] (juce::Component& c) -> juce::Component*
    {
        if (auto* handler = c.getAccessibilityHandler())
            if (handler->getRole() == juce::AccessibilityRole::menuItem && handler->getTitle() == title && c.isShowing())
                return &c;

        for (auto* child : c.getChildren())
            if (auto* found = search (*child))
                return found;

        return nullptr;
    };

    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = desktop.getComponent (i); window != nullptr && window->isShowing())
            if (auto* found = search (*window))
                return found;

    return nullptr;
}

class PanelMenu : public EditorWindowFixture
{
protected:
    void SetUp() override
    {
        // The size the user chooses goes to a settings file in the user's folders: a scratch home.
        scratchHome.emplace ("quellion-menu-home");
        EditorWindowFixture::SetUp();

        if (! xdotool ({ "version" }))
            GTEST_SKIP() << "needs xdotool";
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pumpFor (50);
        EditorWindowFixture::TearDown();
        scratchHome.reset();
    }

    /** A place on the panel that no control covers. */
    juce::Point<int> emptySpot() const
    {
        const auto spot = pixelOf (*editor, 470.0f, 600.0f);
        return spot;
    }

    /** A click as a hand makes one: the button held for a moment, so the window sees the press
        before the release. */
    bool clickScreen (juce::Point<int> screen, int button, int restMs = 60)
    {
        if (! xdotool ({ "mousemove", juce::String (screen.x), juce::String (screen.y) }))
            return false;

        pumpFor (restMs);

        if (! xdotool ({ "mousedown", juce::String (button) }))
            return false;

        pumpFor (80);
        const auto released = xdotool ({ "mouseup", juce::String (button) });
        pumpFor (60);
        return released;
    }

    /** Right-clicks the panel, then clicks each item of the path in turn; true when every item
        was found and clicked. */
    bool pick (std::initializer_list<const char*> path)
    {
        EXPECT_EQ (editor->getComponentAt (emptySpot()), editor.get());

        if (! clickScreen (editor->localPointToGlobal (emptySpot()), 3))
            return false;

        for (const auto* title : path)
        {
            juce::Component* item = nullptr;

            if (! pumpUntil ([&] { return (item = findMenuItem (title)) != nullptr; }))
            {
                ADD_FAILURE() << "no menu item \"" << title << "\"";
                return false;
            }

            // Rest on the item a moment, as a hand does: a menu ignores a click in its first
            // quarter second, so that the release of the click that opened it picks nothing.
            if (! clickScreen (item->getScreenBounds().getCentre(), 1, 400))
                return false;
        }

        return true;
    }

    std::optional<ScopedScratchHome> scratchHome;
};
} // namespace

TEST_F (PanelMenu, RightClickThenDeltaSwitchesTheListeningMode)
{
    ASSERT_TRUE (pick ({ "Listen", "Delta (only what the processing changes)" }));
    EXPECT_TRUE (pumpUntil ([&] { return processor->getCurrentOutputMode() == QuellionAudioProcessor::OutputMode::Delta; }));

    // The panel says so on the next frame.
    tick();
    EXPECT_TRUE (Access::panelState (*editor).deltaListening);

    ASSERT_TRUE (pick ({ "Listen", "Processed" }));
    EXPECT_TRUE (pumpUntil ([&] { return processor->getCurrentOutputMode() == QuellionAudioProcessor::OutputMode::Processed; }));
}

TEST_F (PanelMenu, SizeResizesTheEditorAndIsKeptForTheSessionAndTheUser)
{
    ASSERT_TRUE (pick ({ "Size", "150 %" }));
    EXPECT_TRUE (pumpUntil ([&] { return editor->getWidth() == 432; }));
    EXPECT_EQ (editor->getHeight(), 922);
    EXPECT_FLOAT_EQ (processor->getSessionEditorScale(), 1.5f);

    // The layout follows: the dial sits where the design puts it at this size.
    EXPECT_EQ (Access::focusSlider (*editor).getBounds(),
               quellion::editor::layoutRect (editor->getLocalBounds(), quellion::editor::panel::focusSlider));

    // The session keeps the size...
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    QuellionAudioProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_FLOAT_EQ (restored.getSessionEditorScale(), 1.5f);
    {
        Editor reopened (restored);
        EXPECT_EQ (reopened.getWidth(), 432);
    }

    // ...and a new instance, with no size in its session, opens at the user's last choice.
    EXPECT_FLOAT_EQ (quellion::session::readDefaultEditorScale(), 1.5f);
    QuellionAudioProcessor fresh;
    Editor another (fresh);
    EXPECT_EQ (another.getWidth(), 432);
}

TEST_F (PanelMenu, FactoryPresetThenCompareAndReset)
{
    const auto& drumBus = *quellion::presets::findFactoryPreset ("Drum Bus");
    ASSERT_TRUE (pick ({ "Presets", "Drum Bus" }));
    EXPECT_TRUE (pumpUntil ([&] { return quellion::presets::matchesFactoryPreset (drumBus, *processor); }));

    // B starts as a copy of A; a change on B, then back to A brings Drum Bus back.
    ASSERT_TRUE (pick ({ "A/B", "B" }));
    EXPECT_TRUE (pumpUntil ([&] { return processor->getCompareSlot() == Slot::B; }));
    setRaw (*processor, ParamIDs::focus, 90.0f);
    ASSERT_TRUE (pick ({ "A/B", "A" }));
    EXPECT_TRUE (pumpUntil ([&] { return processor->getCompareSlot() == Slot::A; }));
    EXPECT_TRUE (quellion::presets::matchesFactoryPreset (drumBus, *processor));

    ASSERT_TRUE (pick ({ "Reset to Defaults" }));
    EXPECT_TRUE (pumpUntil ([&] { return exactlyEqual (raw (*processor, ParamIDs::focus), 25.0f); }));
    EXPECT_EQ (raw (*processor, ParamIDs::mode), 1.0f);
}

TEST_F (PanelMenu, ShiftF10OpensItFromTheKeyboard)
{
    // A click on the panel gives the editor the keyboard focus, as in a host.
    ASSERT_TRUE (clickScreen (editor->localPointToGlobal (emptySpot()), 1));
    ASSERT_TRUE (pumpUntil ([&] { return editor->hasKeyboardFocus (false); }));

    // Shift held, then F10, as fingers press them.
    ASSERT_TRUE (xdotool ({ "keydown", "Shift_L" }));
    pumpFor (80);
    ASSERT_TRUE (xdotool ({ "key", "F10" }));
    pumpFor (80);
    ASSERT_TRUE (xdotool ({ "keyup", "Shift_L" }));
    EXPECT_TRUE (pumpUntil ([&] { return findMenuItem ("Listen") != nullptr; }));
    EXPECT_NE (findMenuItem ("Reset to Defaults"), nullptr);


    // It works like the right-click menu: the reset is one click away.
    setRaw (*processor, ParamIDs::focus, 80.0f);
    ASSERT_TRUE (clickScreen (findMenuItem ("Reset to Defaults")->getScreenBounds().getCentre(), 1, 400));
    EXPECT_TRUE (pumpUntil ([&] { return exactlyEqual (raw (*processor, ParamIDs::focus), 25.0f); }));
}
