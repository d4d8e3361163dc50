// The editor as a real window on the X display. Hover detection and "is the button held on the
// dial" read JUCE's real mouse sources, so these move the display's pointer and send button
// events through the window's peer, as the windowing system does.

#include "EditorTestSupport.h"
#include "ExactlyEqual.h"

using namespace quellion::test;

namespace
{
class EditorWindow : public EditorWindowFixture
{
protected:
    int hovered() { return Access::hoveredGuidePoint (*editor); }

    juce::Point<int> zoneCentre (int i) { return Access::guideHoverZones (*editor)[(size_t) i].getBounds().getCentre(); }

    void openGuideMode()
    {
        clickEditorAt (*editor, Access::guideModeButton (*editor).getBounds().getCentre());
        ASSERT_TRUE (Access::guideModeOpen (*editor));
        tick (2);
        pumpFor (20);
    }
};
} // namespace

TEST_F (EditorWindow, ClicksThroughTheWindowReachTheTransparentControls)
{
    const auto strong = pixelOf (*editor, 380, 693);
    sendPeerMouse (strong, false);
    sendPeerMouse (strong, true);
    sendPeerMouse (strong, false);
    EXPECT_TRUE (pumpUntil ([&] { return exactlyEqual (raw (*processor, ParamIDs::mode), 2.0f); }));
    EXPECT_EQ (Access::modeBox (*editor).getSelectedId(), 3);

    const auto follow = pixelOf (*editor, 354, 814);
    const float before = raw (*processor, ParamIDs::focusFollowing);
    sendPeerMouse (follow, false);
    sendPeerMouse (follow, true);
    sendPeerMouse (follow, false);
    EXPECT_EQ (raw (*processor, ParamIDs::focusFollowing), 1.0f - before);

    // A drag on the dial through the window.
    const auto dial = pixelOf (*editor, 250, 354);
    sendPeerMouse (dial, false);
    sendPeerMouse (dial, true);
    sendPeerMouse (dial.translated (0, -25), true);
    sendPeerMouse (dial.translated (0, -25), false);
    EXPECT_NEAR (raw (*processor, ParamIDs::focus), 35.0f, 0.01f);
}

TEST_F (EditorWindow, HoverIsSetAndClearedByTheZonesOwnHandlers)
{
    openGuideMode();
    EXPECT_EQ (hovered(), -1);

    // No timer ticks from here on: only the zones' handlers can change the hover.
    EXPECT_TRUE (hoverEditorAt (zoneCentre (2), [&] { return hovered() == 2; })) << "hovered " << hovered();
    EXPECT_TRUE (hoverEditorAt (zoneCentre (6), [&] { return hovered() == 6; })) << "hovered " << hovered();

    // Leaving zone 6 for a place outside every zone clears it.
    const juce::Point<int> empty { 280, 330 };
    ASSERT_EQ (editor->getComponentAt (empty), editor.get());
    EXPECT_TRUE (hoverEditorAt (empty, [&] { return hovered() == -1; })) << "hovered " << hovered();

    // Over zone 4, with zone 5 told its state changed: zone 5 does not clear zone 4's hover.
    EXPECT_TRUE (hoverEditorAt (zoneCentre (4), [&] { return hovered() == 4; })) << "hovered " << hovered();
    Access::guideHoverZones (*editor)[5].setState (juce::Button::buttonOver);
    EXPECT_EQ (hovered(), 4);

    // The poll on each tick agrees with the pointer.
    tick();
    EXPECT_EQ (hovered(), 4);

    // Closing guide mode clears the hover at once; the next tick hides the zones.
    clickEditorAt (*editor, Access::guideModeButton (*editor).getBounds().getCentre());
    EXPECT_EQ (hovered(), -1);
    tick();
    EXPECT_FALSE (Access::guideHoverZones (*editor)[4].isVisible());
    EXPECT_EQ (hovered(), -1);
}

TEST_F (EditorWindow, TickPollFindsTheZoneUnderThePointer)
{
    // The pointer already rests on the Auto Gain point when guide mode opens.
    const auto autoGain = zoneCentre (6);
    EXPECT_TRUE (hoverEditorAt (autoGain, [&] { return editor->getComponentAt (autoGain)->isMouseOver (false); }));

    clickEditorAt (*editor, Access::guideModeButton (*editor).getBounds().getCentre());
    tick();
    pumpFor (40);
    EXPECT_EQ (hovered(), -1) << "zones appear on the second tick";

    // The zone appears under the resting pointer: the poll sees it once JUCE has moved the
    // pointer's component onto it (a fake move after the zone came to the front), as it does
    // between two real timer ticks.
    tick();
    EXPECT_TRUE (pumpUntil ([&] { return Access::guideHoverZones (*editor)[6].isMouseOver (false); }));
    tick();
    EXPECT_EQ (hovered(), 6);
    tick (3);
    EXPECT_EQ (hovered(), 6);
}

TEST_F (EditorWindow, DialNeverMovesWhileTheButtonIsHeldOnIt)
{
    auto& dial = Access::focusSlider (*editor);
    const auto centre = pixelOf (*editor, 250, 354);
    const auto press = [&] { sendPeerMouse (centre, false); sendPeerMouse (centre, true); };
    const auto release = [&] { sendPeerMouse (centre, false); };

    publishBlock();
    tick();
    ASSERT_EQ (dial.getValue(), 25.0);

    // FOLLOW on: a new followed value arrives on fresh ticks while the button is held.
    press();
    ASSERT_TRUE (dial.isMouseButtonDown (false));
    processor->followedFocusPercent = 90.0f;
    for (int t = 0; t < 4; ++t)
    {
        publishBlock();
        tick();
        EXPECT_EQ (dial.getValue(), 25.0) << "tick " << t;
    }
    release();
    ASSERT_FALSE (dial.isMouseButtonDown (false));
    publishBlock();
    tick();
    EXPECT_NEAR (dial.getValue(), 90.0, 0.005);
    EXPECT_EQ (raw (*processor, ParamIDs::focus), 25.0f);

    // FOLLOW switched off while the button is held: the dial waits for the release before it
    // goes back to the parameter's value.
    press();
    ASSERT_TRUE (dial.isMouseButtonDown (false));
    setRaw (*processor, ParamIDs::focusFollowing, 0.0f);
    for (int t = 0; t < 4; ++t)
    {
        publishBlock();
        tick();
        EXPECT_NEAR (dial.getValue(), 90.0, 0.005) << "tick " << t;
    }
    release();
    publishBlock();
    tick();
    EXPECT_EQ (dial.getValue(), 25.0);
}
