// The controls and the parameters they are bound to, driven by mouse events on the real child
// components, picked by JUCE's own hit test from a point of the panel.

#include "EditorTestSupport.h"
#include "ExactlyEqual.h"

using namespace quellion::test;

using EditorBindings = EditorFixture;

namespace
{
// Reads the mode parameter's raw value, which is the mode's index: 0 is Soft, 1 Balanced and 2
// Strong, one less than the mode box's item id.
float modeIndex (QuellionAudioProcessor& p) { return raw (p, ParamIDs::mode); }
} // namespace

// Each case clicks one slice of the mode row, then checks three things: JUCE's hit test picked
// that slice's button, the parameter became itemId - 1, and the box shows itemId. The cases run in
// an order where each click changes the mode (Balanced to Strong, Soft, Balanced, Strong), so a
// pass means the click did something.
TEST_F (EditorBindings, ClickInAModeSliceSelectsThatModeThroughTheBox)
{
    struct Case
    {
        const char* name;
        // A design-canvas coordinate, not an editor pixel; pixelOf maps it onto the editor's
        // current bounds.
        float designX; // across the mode row, whose middle is at y 693
        juce::TextButton& (*button) (Editor&);
        // The box id the click should select, for example 3 for Strong, which the parameter stores
        // as 2.0.
        int itemId;
    };
    const Case cases[] = {
        { "Strong", 380.0f, [] (Editor& e) -> juce::TextButton& { return Access::strongButton (e); }, 3 },
        { "Soft", 70.0f, [] (Editor& e) -> juce::TextButton& { return Access::softButton (e); }, 1 },
        { "Balanced", 250.0f, [] (Editor& e) -> juce::TextButton& { return Access::balancedButton (e); }, 2 },
        { "Strong again, at the row's right end", 444.0f, [] (Editor& e) -> juce::TextButton& { return Access::strongButton (e); }, 3 },
    };

    // The first case relies on this default: clicking Strong from anything other than Balanced
    // would not prove a change.
    ASSERT_EQ (modeIndex (*processor), 1.0f) << "Balanced is the default";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Comparing the returned component to the slice's button fails if the point lands on a
        // neighbouring slice or on another child stacked above it.
        auto* clicked = clickEditorAt (*editor, pixelOf (*editor, c.designX, 693.0f));
        EXPECT_EQ (clicked, &c.button (*editor));

        // The button selects the item on the box; the box's attachment writes the parameter.
        EXPECT_TRUE (pumpUntil ([&] { return exactlyEqual (modeIndex (*processor), (float) (c.itemId - 1)); }));
        // Read only after the pump, because the button's press reaches the box and its attachment
        // through the message loop.
        EXPECT_EQ (Access::modeBox (*editor).getSelectedId(), c.itemId);
    }
}

// Host-side writes must reach the box with no pumping, since each check follows the write at once.
// The order 2, 0, 1 changes the value at every step and ends back on the default.
TEST_F (EditorBindings, HostChangesOfModeReachTheBox)
{
    for (const int index : { 2, 0, 1 })
    {
        setRaw (*processor, ParamIDs::mode, (float) index);
        EXPECT_EQ (Access::modeBox (*editor).getSelectedId(), index + 1);
    }
}

// Each switch is clicked twice, so it ends where it started; the last two cases depend on that to
// hit the same parameters again from their defaults.
TEST_F (EditorBindings, EachSwitchTogglesItsParameter)
{
    struct Case
    {
        const char* parameter;
        // A design-canvas point; the far-end cases probe the edges of a switch's row rather than
        // its middle.
        juce::Point<float> designPoint;
        juce::ToggleButton& (*toggle) (Editor&);
    };
    const Case cases[] = {
        { ParamIDs::focusGuide, { 146, 814 }, [] (Editor& e) -> juce::ToggleButton& { return Access::focusGuideToggle (e); } },
        { ParamIDs::focusFollowing, { 354, 814 }, [] (Editor& e) -> juce::ToggleButton& { return Access::focusFollowToggle (e); } },
        { ParamIDs::autoGain, { 150, 940 }, [] (Editor& e) -> juce::ToggleButton& { return Access::autoGainToggle (e); } },
        { ParamIDs::ecoMode, { 350, 940 }, [] (Editor& e) -> juce::ToggleButton& { return Access::ecoModeToggle (e); } },
        // Far ends of each switch, still inside its row.
        { ParamIDs::focusGuide, { 60, 795 }, [] (Editor& e) -> juce::ToggleButton& { return Access::focusGuideToggle (e); } },
        { ParamIDs::ecoMode, { 440, 960 }, [] (Editor& e) -> juce::ToggleButton& { return Access::ecoModeToggle (e); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameter);
        const auto point = pixelOf (*editor, c.designPoint.x, c.designPoint.y);
        const float before = raw (*processor, c.parameter);

        EXPECT_EQ (clickEditorAt (*editor, point), &c.toggle (*editor));
        // The parameter is 0 or 1, so 1 - before is its flipped value: from 0 the first click must
        // give 1 and a checked button.
        EXPECT_EQ (raw (*processor, c.parameter), 1.0f - before);
        EXPECT_EQ (c.toggle (*editor).getToggleState(), before < 0.5f);

        // The second click restores both the parameter and the toggle state, so the next case
        // starts from the fixture's defaults.
        clickEditorAt (*editor, point);
        EXPECT_EQ (raw (*processor, c.parameter), before);
        EXPECT_EQ (c.toggle (*editor).getToggleState(), before > 0.5f);
    }
}

// The dial must be the hit-test target at the canvas point (250, 354), and focus must start at its
// default of 25 for the drag and double-click numbers to hold.
TEST_F (EditorBindings, DraggingTheDialChangesFocusAndDoubleClickRestoresTheDefault)
{
    auto& dial = Access::focusSlider (*editor);
    const auto centrePixel = pixelOf (*editor, 250, 354);
    ASSERT_EQ (editor->getComponentAt (centrePixel), &dial);
    ASSERT_EQ (raw (*processor, ParamIDs::focus), 25.0f);

    // Upward drags raise the value: 250 pixels cover the whole range.
    const auto start = dial.getLocalPoint (editor.get(), centrePixel).toFloat();
    dial.mouseDown (mouseEventAt (dial, start));
    // Every drag event carries the mouse-down point, so the value follows the total offset from
    // there: 50 pixels up is 50 × 100 / 250 = 20, giving 25 + 20 = 45.
    dial.mouseDrag (mouseEventAt (dial, start.translated (0.0f, -25.0f), 1, true, start));
    dial.mouseDrag (mouseEventAt (dial, start.translated (0.0f, -50.0f), 1, true, start));
    dial.mouseUp (mouseEventAt (dial, start.translated (0.0f, -50.0f), 1, true, start));
    EXPECT_NEAR (raw (*processor, ParamIDs::focus), 45.0f, 0.01f);
    EXPECT_NEAR (dial.getValue(), 45.0, 0.01);

    // Downward past the end stops at 0.
    dial.mouseDown (mouseEventAt (dial, start));
    // From 25, 400 pixels down would subtract 160, so the value is clamped at the range minimum of
    // 0.
    dial.mouseDrag (mouseEventAt (dial, start.translated (0.0f, 400.0f), 1, true, start));
    dial.mouseUp (mouseEventAt (dial, start.translated (0.0f, 400.0f), 1, true, start));
    EXPECT_EQ (raw (*processor, ParamIDs::focus), 0.0f);

    // A click count of 2 makes this a double-click, which returns the dial to the 25 checked at
    // the start.
    dial.mouseDoubleClick (mouseEventAt (dial, start, 2));
    EXPECT_EQ (raw (*processor, ParamIDs::focus), 25.0f);
    EXPECT_EQ (dial.getValue(), 25.0);
}

// The box is disabled and lists exactly two items. It only mirrors outputMode (0 shows Processed,
// 1 shows Delta). The test pumps after each host write before it reads the text.
TEST_F (EditorBindings, OutputModeBoxFollowsTheListeningModeAndCannotChange)
{
    auto& box = Access::outputModeBox (*editor);
    EXPECT_FALSE (box.isEnabled());
    EXPECT_EQ (box.getNumItems(), 2);
    EXPECT_EQ (box.getText(), "Processed");
    EXPECT_EQ (box.getSelectedId(), 1);

    setRaw (*processor, ParamIDs::outputMode, 1.0f);
    pumpFor (50);
    EXPECT_EQ (box.getText(), "Delta");
    setRaw (*processor, ParamIDs::outputMode, 0.0f);
    pumpFor (50);
    EXPECT_EQ (box.getText(), "Processed");

    // The switches cover the whole row: no point of it reaches the box.
    const auto row = box.getBounds();
    // Component bounds exclude their right and bottom edges, so those corners are stepped in by
    // one pixel to stay inside the row.
    for (const auto point : { row.getTopLeft(), row.getCentre(), row.getBottomRight() - juce::Point<int> (1, 1),
                              row.getTopRight() - juce::Point<int> (1, 0), row.getBottomLeft() - juce::Point<int> (0, 1) })
    {
        auto* hit = editor->getComponentAt (point);
        EXPECT_TRUE (hit == &Access::focusGuideToggle (*editor) || hit == &Access::focusFollowToggle (*editor)) << point.toString();
    }

    // Pressed directly, the disabled box opens no menu.
    box.mouseDown (mouseEventAt (box, centreOf (box)));
    box.mouseUp (mouseEventAt (box, centreOf (box)));
    pumpFor (20);
    EXPECT_FALSE (box.isPopupActive());
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (raw (*processor, ParamIDs::outputMode), 0.0f);
}

// The slider is parented to the editor and attached to inputGain, so a host write of 6 dB shows in
// its value even though it is hidden.
TEST_F (EditorBindings, InputGainSliderIsNeverVisibleButStaysBound)
{
    auto& slider = Access::inputGainSlider (*editor);
    EXPECT_FALSE (slider.isVisible());
    EXPECT_EQ (slider.getParentComponent(), editor.get());

    setRaw (*processor, ParamIDs::inputGain, 6.0f);
    EXPECT_NEAR (slider.getValue(), 6.0, 1.0e-4);

    // A published block, a few ticks and a relayout at a new size (288 × 615) together must still
    // leave the slider hidden.
    publishBlock();
    tick (3);
    editor->setSize (288, 615);
    editor->resized();
    EXPECT_FALSE (slider.isVisible());

    // Nothing under its place on the panel is the slider.
    EXPECT_NE (editor->getComponentAt (slider.getBounds().getCentre()), &slider);
}

// With the faceplate, every control and hover zone has alpha 0. Clicks through them still change
// parameters, and the editor's snapshot must equal the editor's own paint() with no child adding a
// pixel.
TEST_F (EditorBindings, WithTheFaceplateEveryControlIsTransparentYetReacts)
{
    ASSERT_TRUE (Access::faceplateImage (*editor).isValid());

    std::vector<juce::Component*> controls { &Access::focusSlider (*editor), &Access::modeBox (*editor),
                                             &Access::outputModeBox (*editor), &Access::softButton (*editor),
                                             &Access::balancedButton (*editor), &Access::strongButton (*editor),
                                             &Access::backplateButton (*editor), &Access::guideModeButton (*editor),
                                             &Access::autoGainToggle (*editor), &Access::ecoModeToggle (*editor),
                                             &Access::focusGuideToggle (*editor), &Access::focusFollowToggle (*editor) };
    for (auto& zone : Access::guideHoverZones (*editor))
        controls.push_back (&zone);

    for (auto* c : controls)
        EXPECT_EQ (c->getAlpha(), 0.0f) << c->getName();

    // Transparent controls still take the mouse: each of these clicks goes through.
    clickEditorAt (*editor, pixelOf (*editor, 380, 693));
    EXPECT_TRUE (pumpUntil ([&] { return exactlyEqual (raw (*processor, ParamIDs::mode), 2.0f); }));
    clickEditorAt (*editor, pixelOf (*editor, 350, 940));
    EXPECT_EQ (raw (*processor, ParamIDs::ecoMode), 1.0f);

    // And none of them paints: the panel is the editor's own drawing alone.
    const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds());
    // The image starts cleared to transparent and receives only the editor's own paint() call, so
    // any pixel that differs from the snapshot came from a child.
    juce::Image own (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    {
        juce::Graphics g (own);
        editor->paint (g);
    }
    // Only every third column and row is compared, about one pixel in nine.
    for (int y = 0; y < own.getHeight(); y += 3)
        for (int x = 0; x < own.getWidth(); x += 3)
            ASSERT_EQ (snapshot.getPixelAt (x, y).getARGB(), own.getPixelAt (x, y).getARGB()) << x << ", " << y;
}

// Without the faceplate, the real controls become fully opaque while the backplate button,
// guide-mode button and hover zones (sampled at indices 0 and 7) stay at alpha 0.
TEST_F (EditorBindings, WithoutTheFaceplateTheControlsDrawThemselves)
{
    open (false);
    ASSERT_FALSE (Access::faceplateImage (*editor).isValid());

    struct Case
    {
        juce::Component* control;
        float alpha;
    };
    const Case cases[] = {
        { &Access::focusSlider (*editor), 1.0f }, { &Access::modeBox (*editor), 1.0f },
        { &Access::outputModeBox (*editor), 1.0f }, { &Access::softButton (*editor), 1.0f },
        { &Access::balancedButton (*editor), 1.0f }, { &Access::strongButton (*editor), 1.0f },
        { &Access::autoGainToggle (*editor), 1.0f }, { &Access::ecoModeToggle (*editor), 1.0f },
        { &Access::focusGuideToggle (*editor), 1.0f }, { &Access::focusFollowToggle (*editor), 1.0f },
        // The panel's own buttons stay invisible either way.
        { &Access::backplateButton (*editor), 0.0f }, { &Access::guideModeButton (*editor), 0.0f },
        { &Access::guideHoverZones (*editor)[0], 0.0f }, { &Access::guideHoverZones (*editor)[7], 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.control->getAlpha(), c.alpha);

    // The dial is drawn by the focus knob look-and-feel.
    auto& dial = Access::focusSlider (*editor);
    // Compares object identity. The accessor returns an owning pointer to the derived
    // look-and-feel, so .get() is cast to the base type that getLookAndFeel returns.
    EXPECT_EQ (&dial.getLookAndFeel(), static_cast<juce::LookAndFeel*> (Access::focusKnobLookAndFeel (*editor).get()));

    const auto snapshot = editor->createComponentSnapshot (dial.getBounds());
    int cyan = 0;
    for (int y = 0; y < snapshot.getHeight(); ++y)
        for (int x = 0; x < snapshot.getWidth(); ++x)
        {
            const auto c = snapshot.getPixelAt (x, y);
            // A pixel counts as the cyan pointer when it is bright green-blue with little red.
            // More than 30 such pixels inside the dial's bounds means the fallback dial drew it.
            cyan += (c.getGreen() > 200 && c.getBlue() > 170 && c.getRed() < 150) ? 1 : 0;
        }
    EXPECT_GT (cyan, 30) << "the fallback dial's pointer shows";

    // The controls react the same way.
    clickEditorAt (*editor, pixelOf (*editor, 70, 693));
    EXPECT_TRUE (pumpUntil ([&] { return exactlyEqual (raw (*processor, ParamIDs::mode), 0.0f); }));
}

// Checks the dial's drag style, its 0 to 100 range in steps of 0.01 and its rotary angles, which
// sweep about 5.15 radians. stopAtEnd keeps a drag from wrapping past either end.
TEST_F (EditorBindings, ControlsAreStyledForTheFallbackPanel)
{
    using quellion::editor::colourCyan;
    auto& dial = Access::focusSlider (*editor);
    EXPECT_EQ (dial.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (dial.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (dial.getMinimum(), 0.0);
    EXPECT_EQ (dial.getMaximum(), 100.0);
    EXPECT_NEAR (dial.getInterval(), 0.01, 1.0e-6);
    EXPECT_NEAR (dial.getRotaryParameters().startAngleRadians, 3.7070792, 1.0e-5);
    EXPECT_NEAR (dial.getRotaryParameters().endAngleRadians, 8.859291, 1.0e-5);
    EXPECT_TRUE (dial.getRotaryParameters().stopAtEnd);
    EXPECT_EQ (dial.findColour (juce::Slider::rotarySliderFillColourId), colourCyan);
    EXPECT_EQ (dial.findColour (juce::Slider::thumbColourId), colourCyan);

    EXPECT_EQ (Access::inputGainSlider (*editor).getMinimum(), -24.0);
    EXPECT_EQ (Access::inputGainSlider (*editor).getMaximum(), 24.0);

    auto& box = Access::modeBox (*editor);
    EXPECT_EQ (box.getItemText (0), "Soft");
    EXPECT_EQ (box.getItemText (1), "Balanced");
    EXPECT_EQ (box.getItemText (2), "Strong");
    // Box ids are the item positions plus one, so the third item, Strong, has id 3, matching the
    // mode parameter's index + 1.
    EXPECT_EQ (box.getItemId (2), 3);
    EXPECT_EQ (box.findColour (juce::ComboBox::backgroundColourId), juce::Colour (18, 19, 20));
    EXPECT_EQ (box.findColour (juce::PopupMenu::backgroundColourId), quellion::editor::panelDark);

    EXPECT_EQ (Access::autoGainToggle (*editor).getButtonText(), "AUTO GAIN");
    EXPECT_EQ (Access::ecoModeToggle (*editor).getButtonText(), "ECO MODE");
    EXPECT_EQ (Access::focusGuideToggle (*editor).getButtonText(), "ON");
    EXPECT_EQ (Access::focusFollowToggle (*editor).getButtonText(), "FOLLOW");
    EXPECT_EQ (Access::focusGuideToggle (*editor).findColour (juce::ToggleButton::tickColourId), colourCyan);

    // These three buttons show no text, and a click on them does not take keyboard focus.
    for (auto* b : { &Access::softButton (*editor), &Access::backplateButton (*editor), &Access::guideModeButton (*editor) })
    {
        EXPECT_TRUE (b->getButtonText().isEmpty());
        EXPECT_FALSE (b->getWantsKeyboardFocus());
    }
}
