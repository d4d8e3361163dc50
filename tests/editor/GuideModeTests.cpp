// Guide mode: the "G" and backplate toggles, the overlay's fade and its hover zones, the eight
// guide points and the overlay font.

#include "EditorTestSupport.h"

#include <BinaryData.h>

#include <cmath>

using namespace quellion::test;
namespace geometry = quellion::editor;

namespace
{
class GuideMode : public EditorFixture
{
protected:
    juce::Component* clickGuideButton()
    {
        return clickEditorAt (*editor, Access::guideModeButton (*editor).getBounds().getCentre());
    }

    /** A point of the backplate button that no hover zone covers (its top-left corner). */
    juce::Component* clickBackplateButton()
    {
        return clickEditorAt (*editor, Access::backplateButton (*editor).getPosition().translated (1, 1));
    }

    float alpha() { return Access::guideOverlayAlpha (*editor); }
    bool open() { return Access::guideModeOpen (*editor); }
    int hovered() { return Access::hoveredGuidePoint (*editor); }

    int visibleZones()
    {
        int n = 0;
        for (auto& zone : Access::guideHoverZones (*editor))
            n += zone.isVisible() ? 1 : 0;
        return n;
    }
};
} // namespace

TEST_F (GuideMode, StartsClosed)
{
    EXPECT_FALSE (open());
    EXPECT_FALSE (Access::backplateOpen (*editor));
    EXPECT_EQ (alpha(), 0.0f);
    EXPECT_EQ (hovered(), -1);
    EXPECT_EQ (visibleZones(), 0);
}

TEST_F (GuideMode, FadeReachesOneExactlyOnTheTwentySixthTickAndZeroTwentySixAfterClosing)
{
    EXPECT_EQ (clickGuideButton(), &Access::guideModeButton (*editor));
    ASSERT_TRUE (open());
    EXPECT_EQ (alpha(), 0.0f) << "the fade moves with the timer, not the click";

    for (int n = 1; n <= 26; ++n)
    {
        SCOPED_TRACE (n);
        tick();
        if (n < 26)
        {
            EXPECT_LT (alpha(), 1.0f);
            EXPECT_NEAR (alpha(), 1.0 - std::pow (0.76, n), 1.0e-5);
        }
        else
        {
            EXPECT_EQ (alpha(), 1.0f);
        }

        // The zones appear once the fade passes 0.35: on the second tick.
        EXPECT_EQ (visibleZones(), n >= 2 ? 8 : 0);
    }

    tick (5);
    EXPECT_EQ (alpha(), 1.0f);

    EXPECT_EQ (clickGuideButton(), &Access::guideModeButton (*editor)) << "\"G\" stays on top of the zones";
    EXPECT_FALSE (open());
    EXPECT_EQ (hovered(), -1);

    for (int n = 1; n <= 26; ++n)
    {
        SCOPED_TRACE (n);
        tick();
        if (n < 26)
        {
            EXPECT_GT (alpha(), 0.0f);
            EXPECT_NEAR (alpha(), std::pow (0.76, n), 1.0e-5);
        }
        else
        {
            EXPECT_EQ (alpha(), 0.0f);
        }
        EXPECT_EQ (visibleZones(), 0);
    }
}

TEST_F (GuideMode, ZonesTakeTheMouseInsideTheirSquaresWhileTheOverlayIsUp)
{
    const auto dialCentre = pixelOf (*editor, 250, 354);
    const auto zoneOfDial = &Access::guideHoverZones (*editor)[2];
    EXPECT_EQ (editor->getComponentAt (dialCentre), &Access::focusSlider (*editor));

    clickGuideButton();
    tick (2);
    EXPECT_EQ (editor->getComponentAt (dialCentre), zoneOfDial);

    // A click on a zone only keeps its point hovered; the switch beneath it stays as it was.
    const float eco = raw (*processor, ParamIDs::ecoMode);
    EXPECT_EQ (clickEditorAt (*editor, pixelOf (*editor, 350, 940)), &Access::guideHoverZones (*editor)[7]);
    EXPECT_EQ (raw (*processor, ParamIDs::ecoMode), eco);

    // Outside the square the control still reacts.
    EXPECT_EQ (clickEditorAt (*editor, pixelOf (*editor, 440, 940)), &Access::ecoModeToggle (*editor));
    EXPECT_EQ (raw (*processor, ParamIDs::ecoMode), 1.0f - eco);

    // "G" stays the top-most child after every tick.
    tick();
    EXPECT_EQ (editor->getChildren().getLast(), &Access::guideModeButton (*editor));
}

TEST_F (GuideMode, GuideButtonIsIgnoredWhileTheBackplateIsOpen)
{
    EXPECT_EQ (clickBackplateButton(), &Access::backplateButton (*editor));
    ASSERT_TRUE (Access::backplateOpen (*editor));

    clickGuideButton();
    EXPECT_FALSE (open());
    tick (30);
    EXPECT_EQ (alpha(), 0.0f);
    EXPECT_EQ (visibleZones(), 0);

    // Closing the backplate does not bring guide mode back.
    clickBackplateButton();
    EXPECT_FALSE (Access::backplateOpen (*editor));
    EXPECT_FALSE (open());
    tick();
    EXPECT_EQ (alpha(), 0.0f);
}

TEST_F (GuideMode, OpeningTheBackplateClosesGuideMode)
{
    clickGuideButton();
    tick (10);
    ASSERT_EQ (visibleZones(), 8);
    Access::hoveredGuidePoint (*editor) = 4; // as if the pointer had been over the Focus Guide point
    const float before = alpha();

    // The backplate button's top-left corner lies outside the Backplate point's zone.
    EXPECT_EQ (clickBackplateButton(), &Access::backplateButton (*editor));
    EXPECT_TRUE (Access::backplateOpen (*editor));
    EXPECT_FALSE (open());

    // The next tick hides the zones, clears the hover and starts the fade-out.
    tick();
    EXPECT_EQ (visibleZones(), 0);
    EXPECT_EQ (hovered(), -1);
    EXPECT_FLOAT_EQ (alpha(), before - before * 0.24f);

    // Closing the backplate leaves guide mode off.
    clickBackplateButton();
    EXPECT_FALSE (Access::backplateOpen (*editor));
    EXPECT_FALSE (open());
    tick (30);
    EXPECT_EQ (alpha(), 0.0f);
}

TEST_F (GuideMode, ZoneHandlerClearsOnlyItsOwnHover)
{
    clickGuideButton();
    tick (2);
    auto& zones = Access::guideHoverZones (*editor);

    // Zone 3 holds the hover; the mouse is over no zone (there is no window here at all).
    Access::hoveredGuidePoint (*editor) = 3;

    // Zone 5's state changing (as when the mouse leaves it) leaves zone 3's hover alone...
    zones[5].setState (juce::Button::buttonOver);
    EXPECT_EQ (hovered(), 3);
    zones[5].setState (juce::Button::buttonNormal);
    EXPECT_EQ (hovered(), 3);

    // ...zone 3's own handler clears it, because the mouse is not over zone 3.
    zones[3].setState (juce::Button::buttonOver);
    EXPECT_EQ (hovered(), -1);

    // The poll on the next tick finds no zone under the mouse either.
    Access::hoveredGuidePoint (*editor) = 6;
    tick();
    EXPECT_EQ (hovered(), -1);
}

TEST_F (GuideMode, NothingCanBeHoveredBeforeTheZonesAppear)
{
    clickGuideButton();
    Access::hoveredGuidePoint (*editor) = 2;

    // On the first tick the fade is still below 0.35: the zones stay hidden and no point is hovered.
    tick();
    EXPECT_LT (alpha(), 0.35f);
    EXPECT_EQ (visibleZones(), 0);
    EXPECT_EQ (hovered(), -1);

    // A zone's own handler cannot set the hover while its zone is hidden.
    Access::guideHoverZones (*editor)[2].setState (juce::Button::buttonOver);
    EXPECT_EQ (hovered(), -1);
}

//==============================================================================
TEST (GuidePoints, EightPointsOverTheirControls)
{
    const auto points = geometry::getGuideOverlayPoints();
    struct Expected
    {
        const char* title;
        juce::Point<float> anchor;
        juce::Rectangle<float> callout;
    };
    const Expected expected[] = {
        { "Backplate", { 39, 34 }, { 38, 148, 424, 188 } },
        { "Input / Output Meters", { 58, 318 }, { 38, 368, 424, 214 } },
        { "Ring Dial", { 250, 354 }, { 38, 506, 424, 206 } },
        { "Modes", { 250, 693 }, { 38, 500, 424, 200 } },
        { "Focus Guide", { 146, 814 }, { 38, 606, 424, 210 } },
        { "Focus Follow", { 354, 814 }, { 26, 538, 448, 250 } },
        { "Auto Gain", { 150, 940 }, { 38, 704, 424, 220 } },
        { "Eco Mode", { 350, 940 }, { 38, 704, 424, 202 } },
    };

    for (size_t i = 0; i < points.size(); ++i)
    {
        SCOPED_TRACE (expected[i].title);
        EXPECT_EQ (points[i].title, expected[i].title);
        EXPECT_EQ (points[i].anchor, expected[i].anchor);
        EXPECT_EQ (points[i].callout, expected[i].callout);
        EXPECT_TRUE (points[i].text.endsWithChar ('.'));
        // Every callout card is centred on the canvas.
        EXPECT_FLOAT_EQ (points[i].callout.getCentreX(), 250.0f);
    }

    EXPECT_EQ (points[5].text, "Lets Focus adapt as the source changes. Move the dial at any time to set a new starting point; "
                               "Follow keeps tracking from there.");
    EXPECT_TRUE (points[0].text.containsIgnoreCase ("product"));
    EXPECT_TRUE (points[0].text.containsIgnoreCase ("website"));
}

TEST (GuidePoints, AnchorsLieOverTheControlsTheyExplain)
{
    QuellionAudioProcessor processor;
    QuellionAudioProcessorEditor editor (processor);
    const auto points = geometry::getGuideOverlayPoints();

    juce::Component* const controls[] = { &Access::backplateButton (editor), nullptr, &Access::focusSlider (editor),
                                          &Access::balancedButton (editor), &Access::focusGuideToggle (editor),
                                          &Access::focusFollowToggle (editor), &Access::autoGainToggle (editor),
                                          &Access::ecoModeToggle (editor) };
    for (size_t i = 0; i < points.size(); ++i)
    {
        SCOPED_TRACE (points[i].title);
        const auto pixel = pixelOf (editor, points[i].anchor.x, points[i].anchor.y);
        if (controls[i] != nullptr)
            EXPECT_TRUE (controls[i]->getBounds().contains (pixel)) << pixel.toString();
        else
            EXPECT_TRUE (Access::inputMeterBounds (editor).contains (pixel)) << pixel.toString();
    }
}

TEST (GuideOverlayFont, EmbeddedMontserratFaces)
{
    const juce::Font regular (geometry::guideOverlayFont (14.0f, false));
    const juce::Font semiBold (geometry::guideOverlayFont (20.0f, true));

    EXPECT_EQ (regular.getTypefaceName(), "Montserrat");
    EXPECT_EQ (regular.getTypefaceStyle(), "Regular");
    EXPECT_FLOAT_EQ (regular.getHeight(), 14.0f);
    EXPECT_EQ (semiBold.getTypefaceName(), "Montserrat");
    EXPECT_EQ (semiBold.getTypefaceStyle(), "SemiBold");
    EXPECT_FLOAT_EQ (semiBold.getHeight(), 20.0f);

    // The typefaces are made once and shared by every call.
    EXPECT_EQ (juce::Font (geometry::guideOverlayFont (9.0f, true)).getTypefacePtr(), semiBold.getTypefacePtr());
}

TEST (GuideOverlayFont, FallsBackToTheDefaultTypefaceBoldForSemiBold)
{
    const juce::Font bold (geometry::guideOverlayFontFor (nullptr, 16.0f, true));
    const juce::Font plain (geometry::guideOverlayFontFor (nullptr, 12.0f, false));
    const juce::Font reference (fontcompat::withStyle (12.0f, juce::Font::plain));

    EXPECT_EQ (bold.getTypefaceName(), reference.getTypefaceName());
    EXPECT_TRUE (bold.isBold());
    EXPECT_FLOAT_EQ (bold.getHeight(), 16.0f);
    EXPECT_EQ (plain.getTypefaceName(), reference.getTypefaceName());
    EXPECT_FALSE (plain.isBold());
    EXPECT_FLOAT_EQ (plain.getHeight(), 12.0f);

}
