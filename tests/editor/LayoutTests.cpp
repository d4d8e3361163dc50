// Where the editor puts its controls, hover zones and drawing areas, and the design-canvas
// mapping that layout and drawing share.

#include "EditorTestSupport.h"

#include <numeric>

using namespace quellion::test;
namespace geometry = quellion::editor;

namespace
{
using Rect = juce::Rectangle<int>;

// One row of the pixel table: the name shown in the failure trace, a getter that pulls a rectangle
// out of the editor, and the bounds expected at the fixed size.
struct Placement
{
    const char* name;
    // A function rather than a component pointer, so plain rectangles kept by the editor (the
    // meter bounds, the focus guide row) sit in the same table as child components.
    std::function<Rect (Editor&)> actual;
    Rect expected;
};

Rect boundsOf (juce::Component& c) { return c.getBounds(); }
} // namespace

using EditorLayout = EditorFixture;

// Checks the editor's default size and the integer bounds each control gets at that size.
TEST_F (EditorLayout, FixedSizeGivesThePixelTable)
{
    EXPECT_EQ (editor->getWidth(), 288);
    EXPECT_EQ (editor->getHeight(), 615);
    EXPECT_FALSE (editor->isResizable());

    // Every entry is a design-canvas rectangle mapped to 288 x 615; for example the focus slider's
    // design rectangle 87, 181, 326, 326 lands on 50, 104, 188, 187. The three mode buttons tile
    // the 226-pixel mode box as 75 + 75 + 76, and the focus guide row shares the disabled output
    // box's bounds exactly.
    const Placement table[] = {
        { "inputMeterBounds", [] (Editor& e) { return Access::inputMeterBounds (e); }, { 25, 129, 24, 161 } },
        { "outputMeterBounds", [] (Editor& e) { return Access::outputMeterBounds (e); }, { 239, 129, 24, 161 } },
        { "focusSlider", [] (Editor& e) { return boundsOf (Access::focusSlider (e)); }, { 50, 104, 188, 187 } },
        { "inputGainSlider", [] (Editor& e) { return boundsOf (Access::inputGainSlider (e)); }, { 12, 569, 35, 25 } },
        { "backplateButton", [] (Editor& e) { return boundsOf (Access::backplateButton (e)); }, { 9, 6, 26, 26 } },
        { "guideModeButton", [] (Editor& e) { return boundsOf (Access::guideModeButton (e)); }, { 12, 581, 25, 25 } },
        { "modeBox", [] (Editor& e) { return boundsOf (Access::modeBox (e)); }, { 31, 384, 226, 29 } },
        { "softButton", [] (Editor& e) { return boundsOf (Access::softButton (e)); }, { 31, 384, 75, 29 } },
        { "balancedButton", [] (Editor& e) { return boundsOf (Access::balancedButton (e)); }, { 106, 384, 75, 29 } },
        { "strongButton", [] (Editor& e) { return boundsOf (Access::strongButton (e)); }, { 181, 384, 76, 29 } },
        { "outputModeBox", [] (Editor& e) { return boundsOf (Access::outputModeBox (e)); }, { 31, 453, 226, 29 } },
        { "focusGuideRowBounds", [] (Editor& e) { return Access::focusGuideRowBounds (e); }, { 31, 453, 226, 29 } },
        { "focusGuideToggle", [] (Editor& e) { return boundsOf (Access::focusGuideToggle (e)); }, { 31, 453, 113, 29 } },
        { "focusFollowToggle", [] (Editor& e) { return boundsOf (Access::focusFollowToggle (e)); }, { 144, 453, 113, 29 } },
        { "autoGainToggle", [] (Editor& e) { return boundsOf (Access::autoGainToggle (e)); }, { 31, 525, 113, 29 } },
        { "ecoModeToggle", [] (Editor& e) { return boundsOf (Access::ecoModeToggle (e)); }, { 144, 525, 113, 29 } },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.name);
        // Compared as integer rectangles, so a one-pixel rounding shift in any edge fails the row
        // named in the trace.
        EXPECT_EQ (row.actual (*editor), row.expected);
    }
}

// Zone i belongs to guide point i, in the order returned by getGuideOverlayPoints; the corners are
// the top-left pixels at the fixed size.
TEST_F (EditorLayout, HoverZonesAreTwentyOnePixelSquaresOnTheirPoints)
{
    const juce::Point<int> corners[] = { { 12, 9 }, { 23, 172 }, { 134, 193 }, { 134, 388 },
                                         { 74, 458 }, { 194, 458 }, { 76, 530 }, { 191, 530 } };
    auto& zones = Access::guideHoverZones (*editor);
    const auto points = geometry::getGuideOverlayPoints();

    for (size_t i = 0; i < zones.size(); ++i)
    {
        SCOPED_TRACE (points[i].title);
        // The 21-pixel size holds at 288 x 615 only; this test does not resize the editor.
        EXPECT_EQ (zones[i].getBounds(), Rect (corners[i].x, corners[i].y, 21, 21));

        // Each zone lies over its own point.
        EXPECT_TRUE (zones[i].getBounds().contains (pixelOf (*editor, points[i].anchor.x, points[i].anchor.y)));
    }
}

// 375 / 500 = 0.75, so the 392-unit mode row maps to 294 pixels, which divides by three with no
// remainder.
TEST_F (EditorLayout, ModeRowOfAWidthDivisibleByThreeSplitsEvenly)
{
    // At 375 pixels wide the 392-unit row is 294 pixels: three slices of 98.
    editor->setSize (375, 803);

    const auto row = Access::modeBox (*editor).getBounds();
    ASSERT_EQ (row.getWidth() % 3, 0);
    ASSERT_EQ (row.getWidth(), 294);

    // The three slices are built from the row itself, so only the slice widths and their
    // contiguity are pinned, not the row's position.
    const Rect expected[] = { row.withWidth (98), row.withX (row.getX() + 98).withWidth (98), row.withX (row.getX() + 196).withWidth (98) };
    EXPECT_EQ (Access::softButton (*editor).getBounds(), expected[0]);
    EXPECT_EQ (Access::balancedButton (*editor).getBounds(), expected[1]);
    EXPECT_EQ (Access::strongButton (*editor).getBounds(), expected[2]);
}

// Five sizes, including the non-proportional 100 x 200, to show that the slices always tile their
// row and leave no gap or overlap.
TEST_F (EditorLayout, SlicesTileTheirRowsAtAnySize)
{
    for (const auto size : { juce::Point<int> (288, 615), juce::Point<int> (375, 803), juce::Point<int> (576, 1230),
                             juce::Point<int> (501, 1071), juce::Point<int> (100, 200) })
    {
        SCOPED_TRACE (size.toString());
        editor->setSize (size.x, size.y);

        const auto modeRow = Access::modeBox (*editor).getBounds();
        const auto soft = Access::softButton (*editor).getBounds();
        const auto balanced = Access::balancedButton (*editor).getBounds();
        const auto strong = Access::strongButton (*editor).getBounds();
        EXPECT_EQ (soft.getUnion (balanced).getUnion (strong), modeRow);
        EXPECT_EQ (soft.getRight(), balanced.getX());
        EXPECT_EQ (balanced.getRight(), strong.getX());
        // Only the first two slices are checked against a third of the width; the last slice takes
        // whatever is left, e.g. 226 / 3 = 75 leaves 76 for the strong button at the fixed size.
        EXPECT_EQ (soft.getWidth(), modeRow.getWidth() / 3);
        EXPECT_EQ (balanced.getWidth(), modeRow.getWidth() / 3);

        const auto guideRow = Access::outputModeBox (*editor).getBounds();
        EXPECT_EQ (Access::focusGuideRowBounds (*editor), guideRow);
        EXPECT_EQ (Access::focusGuideToggle (*editor).getBounds().getUnion (Access::focusFollowToggle (*editor).getBounds()), guideRow);
        EXPECT_EQ (Access::focusGuideToggle (*editor).getWidth(), guideRow.getWidth() / 2);

        // The utility row has no component of its own, so its bounds come straight from layoutRect
        // with the panel constant.
        const auto utilityRow = geometry::layoutRect (editor->getLocalBounds(), geometry::panel::utilityRow);
        EXPECT_EQ (Access::autoGainToggle (*editor).getBounds().getUnion (Access::ecoModeToggle (*editor).getBounds()), utilityRow);
        EXPECT_EQ (Access::autoGainToggle (*editor).getWidth(), utilityRow.getWidth() / 2);
    }
}

// Checks the z-order of the children: the last child is drawn on top and gets hit-testing first.
TEST_F (EditorLayout, ZonesLieAboveEveryControlAndGuideButtonOnTop)
{
    const auto& children = editor->getChildren();
    const auto indexOf = [&children] (juce::Component& c) { return children.indexOf (&c); };

    auto& zones = Access::guideHoverZones (*editor);
    EXPECT_EQ (indexOf (Access::guideModeButton (*editor)), children.size() - 1);

    // The eight zones take the nine top-most slots together with the "G" button, in point order,
    // so each zone is above every ordinary control and below "G".
    for (size_t i = 0; i < zones.size(); ++i)
        EXPECT_EQ (indexOf (zones[i]), children.size() - 9 + (int) i) << "zone " << i;

    // The switches lie above the disabled output box, the mode buttons above the mode box.
    EXPECT_GT (indexOf (Access::focusGuideToggle (*editor)), indexOf (Access::outputModeBox (*editor)));
    EXPECT_GT (indexOf (Access::focusFollowToggle (*editor)), indexOf (Access::outputModeBox (*editor)));
    EXPECT_GT (indexOf (Access::softButton (*editor)), indexOf (Access::modeBox (*editor)));
    EXPECT_GT (indexOf (Access::strongButton (*editor)), indexOf (Access::modeBox (*editor)));
}

//==============================================================================
TEST (DesignCanvas, ScalesAtTheFixedSize)
{
    // 288 / 500 = 0.576 and 615 / 1070 = 0.5747663; at this size the uniform scale equals the
    // vertical one, the smaller of the two.
    const Rect bounds (0, 0, 288, 615);
    EXPECT_FLOAT_EQ (geometry::scaleX (bounds), 0.576f);
    EXPECT_FLOAT_EQ (geometry::scaleY (bounds), 0.5747663f);
    EXPECT_FLOAT_EQ (geometry::uniformScale (bounds), 0.5747663f);
}

TEST (DesignCanvas, DrawingRectanglesAndPoints)
{
    const Rect bounds (0, 0, 288, 615);
    // The same two scale factors, written out so the expected values below can be computed from
    // them.
    const float sx = 0.576f, sy = 615.0f / 1070.0f;

    // designRect keeps floats: 10 x 0.576 = 5.76 and 70 x 0.576 = 40.32, with no rounding.
    const auto r = geometry::designRect (bounds, 10, 220, 70, 24);
    EXPECT_FLOAT_EQ (r.getX(), 5.76f);
    EXPECT_FLOAT_EQ (r.getY(), 220.0f * sy);
    EXPECT_FLOAT_EQ (r.getWidth(), 40.32f);
    EXPECT_FLOAT_EQ (r.getHeight(), 24.0f * sy);

    // The readout boxes of the panel, rounded value by value.
    EXPECT_EQ (geometry::designTextRect (bounds, geometry::panel::inputReadout), Rect (6, 126, 40, 14));
    // The output readout at x = 238 sits on the output meter's left edge at 239 once rounding is
    // allowed for, mirroring the input readout at 6 beside the meter at 25.
    EXPECT_EQ (geometry::designTextRect (bounds, geometry::panel::outputReadout), Rect (238, 126, 40, 14));
    EXPECT_EQ (geometry::designTextRect (bounds, geometry::panel::focusValueBox), Rect (98, 178, 92, 46));

    // Points sit half a unit right of and below the plain product.
    const auto p = geometry::designPoint (bounds, 100, 200);
    EXPECT_FLOAT_EQ (p.x, 100.0f * sx + 0.5f * sx);
    EXPECT_FLOAT_EQ (p.y, 200.0f * sy + 0.5f * sy);

    // The dial centre is expected at design point 250.25, 354.25 scaled on each axis, a quarter
    // unit off the centre of the 250, 354 anchor pixel.
    const auto centre = geometry::dialCentre (bounds);
    EXPECT_NEAR (centre.x, 250.25 * 0.576, 1.0e-4);
    EXPECT_NEAR (centre.y, 354.25 * 615.0 / 1070.0, 1.0e-4);
}

TEST (DesignCanvas, FollowsTheBoundsOrigin)
{
    // Same size and two origins: the mapping must only add the bounds' top-left and never scale
    // it.
    const Rect offset (7, 11, 288, 615);
    const Rect plain (0, 0, 288, 615);

    EXPECT_EQ (geometry::designRect (offset, 87, 181, 326, 326), geometry::designRect (plain, 87, 181, 326, 326).translated (7.0f, 11.0f));
    EXPECT_EQ (geometry::designPoint (offset, 39, 34), geometry::designPoint (plain, 39, 34).translated (7.0f, 11.0f));
    // 50 + 7 = 57 and 104 + 11 = 115; width and height stay 188 and 187, as at the zero origin.
    EXPECT_EQ (geometry::layoutRect (offset, 87, 181, 326, 326), Rect (57, 115, 188, 187));
}

TEST (DesignCanvas, LayoutRoundsEachEdgeAndSizeOnItsOwn)
{
    // 87 x 0.576 = 50.11 and 326 x 0.576 = 187.78: the right edge is not rounded on its own.
    EXPECT_EQ (geometry::layoutRect ({ 0, 0, 288, 615 }, 87, 181, 326, 326), Rect (50, 104, 188, 187));
    // At the canvas size the mapping is the identity.
    EXPECT_EQ (geometry::layoutRect ({ 0, 0, 500, 1070 }, 54, 668, 392, 50), Rect (54, 668, 392, 50));
    // At twice the canvas size every value doubles exactly, so no rounding comes into play.
    EXPECT_EQ (geometry::layoutRect ({ 0, 0, 1000, 2140 }, 54, 668, 392, 50), Rect (108, 1336, 784, 100));
}

TEST (Palette, NamedColours)
{
    // Exact ARGB words, full alpha in each, so any change to a palette colour shows up here.
    EXPECT_EQ (geometry::colourCyan.getARGB(), 0xff68f6dau);
    EXPECT_EQ (geometry::colourGreen.getARGB(), 0xff44d652u);
    EXPECT_EQ (geometry::colourYellow.getARGB(), 0xfff5ca1au);
    EXPECT_EQ (geometry::colourRed.getARGB(), 0xffee4330u);
    EXPECT_EQ (geometry::panelDark.getARGB(), 0xff0d0f10u);
    EXPECT_EQ (geometry::colourBackdrop.getARGB(), 0xff060708u);
}

// A host's display scaling (VST3 content scaling calls setScaleFactor) comes on top of the size
// the user chose, as a transform: the editor's own size stays in panel pixels and the layout
// follows it, so nothing is scaled twice.
TEST_F (EditorLayout, HostScaleComesOnTopOfTheChosenSize)
{
    // A chosen scale of 1.5 makes the editor 288 x 1.5 = 432 wide and 615 x 1.5 = 922.5 tall,
    // which ends up as 922.
    Access::applyEditorScale (*editor, 1.5f);
    // The host factor is applied after the user's scale, as a host would do when the display
    // scaling changes.
    editor->setScaleFactor (2.0f);

    EXPECT_EQ (editor->getWidth(), 432);
    EXPECT_EQ (editor->getHeight(), 922);
    // The host factor lives only in the transform; the editor's size is still the 432 x 922 that
    // the user chose.
    EXPECT_TRUE (editor->getTransform() == juce::AffineTransform::scale (2.0f));
    // Layout is computed from the local bounds in panel pixels, so the slider is placed at the 1.5
    // size and only the transform enlarges it: 432 x 2 = 864 in the parent.
    EXPECT_EQ (Access::focusSlider (*editor).getBounds(), geometry::layoutRect (editor->getLocalBounds(), geometry::panel::focusSlider));

    // What the host's window holds: the chosen size times the host's scale, once.
    EXPECT_EQ (editor->getBoundsInParent().getWidth(), 864);
}
