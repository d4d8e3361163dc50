// The real editor's paint: it draws what the painter draws for the editor's own state, at any
// display scale, before and after it has let the full-size artwork go.

#include "EditorSnapshots.h"
#include "RenderingTestSupport.h"

#include "PluginEditor.h"

namespace quellion::test
{
namespace
{
using snapshots::applyState;
using snapshots::openEditor;
using snapshots::paintEditor;
using snapshots::snapshotEditor;

// The editor's state for painter calls: the named state with the editor's own layout.
PanelState asPaintedBy (const QuellionAudioProcessorEditor& editor, PanelState state)
{
    return snapshots::withLayout (state, editor.getLocalBounds());
}

bool sameRgb (const juce::Image& a, const juce::Image& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if ((a.getPixelAt (x, y).getARGB() & 0xffffff) != (b.getPixelAt (x, y).getARGB() & 0xffffff))
                return false;

    return true;
}
} // namespace

TEST (EditorPicture, IsThePainterPictureOfItsState)
{
    for (const auto& named : snapshots::namedStates())
    {
        if (named.state.guideOverlayAlpha > 0.0f)
            continue; // the points pulse with the real clock; below

        for (float scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (juce::String (named.name) + " at " + juce::String (scale) + "x");
            auto open = openEditor (! named.withoutFaceplate);
            applyState (open, named.state);

            const auto loader = named.withoutFaceplate ? sharedLoaderWithout ({ Artwork::faceplate })
                                                       : PanelPainter::Loader (sharedEmbeddedArtwork);
            const auto expected = paintCached (asPaintedBy (*open.editor, named.state), scale, loader);
            EXPECT_TRUE (sameRgb (paintEditor (*open.editor, scale), expected));

            // With the faceplate the controls are transparent: the window shows the paint alone.
            if (! named.withoutFaceplate)
            {
                EXPECT_TRUE (sameRgb (snapshotEditor (*open.editor, scale), expected));
            }
        }
    }
}

TEST (EditorPicture, GuideOverlayMatchesAwayFromThePulsingPoints)
{
    auto open = openEditor();
    const auto state = snapshots::guideModeState();
    applyState (open, state);

    const auto actual = snapshotEditor (*open.editor, 1.0f);
    const auto expected = paintCached (asPaintedBy (*open.editor, state), 1.0f);

    // The hovered card (point 5) and the title card, away from the halos of the points (which
    // show through the cards where they lie under them).
    const auto bounds = editorBounds();
    const auto points = getGuideOverlayPoints();
    auto nearAPoint = [&] (int x, int y)
    {
        for (const auto& point : points)
            if (designPoint (bounds, point.anchor.x, point.anchor.y).getDistanceFrom ({ (float) x + 0.5f, (float) y + 0.5f }) < 26.0f * uniformScale (bounds))
                return true;
        return false;
    };

    for (const auto& area : { designRect (bounds, 26, 538, 448, 250).reduced (4.0f).toNearestInt(),
                              designRect (bounds, 38, 60, 424, 114).reduced (4.0f).toNearestInt() })
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! nearAPoint (x, y))
                {
                    ASSERT_EQ (actual.getPixelAt (x, y).getARGB() & 0xffffff, expected.getPixelAt (x, y).getARGB() & 0xffffff)
                        << x << ", " << y;
                }

    EXPECT_LT (compareImages (actual, expected).meanPerChannel, 0.5);
}

TEST (EditorPicture, FallbackShowsTheControlsAboveThePanel)
{
    auto open = openEditor (false);
    applyState (open, snapshots::fallbackState());

    const auto paintOnly = paintEditor (*open.editor, 1.0f);
    const auto window = snapshotEditor (*open.editor, 1.0f);

    // The focus dial draws itself over the panel, where the panel alone shows the background.
    const auto dial = open.editor->getLocalBounds().getCentre().withY (200);
    EXPECT_NE (window.getPixelAt (dial.x, dial.y).getARGB() & 0xffffff, paintOnly.getPixelAt (dial.x, dial.y).getARGB() & 0xffffff);
}

TEST (EditorPicture, LetsTheFullSizeArtworkGoAndKeepsItsPicture)
{
    auto open = openEditor();
    auto& editor = *open.editor;
    const auto state = snapshots::strongHotState();
    applyState (open, state);

    ASSERT_TRUE (EditorTestAccess::faceplateImage (editor).isValid());
    const auto before = paintEditor (editor, 1.0f);

    // The first tick after the painter has its copies releases the full-size images.
    EditorTestAccess::tick (editor);
    EXPECT_FALSE (EditorTestAccess::faceplateImage (editor).isValid());
    EXPECT_TRUE (EditorTestAccess::knobImage (editor).isValid()) << "the fallback dial keeps its picture";

    // The tick moved the meters; put the state back and paint again.
    applyState (open, state);
    EXPECT_TRUE (sameRgb (paintEditor (editor, 1.0f), before));

    // A new display scale and the backplate rebuild from the embedded data.
    const auto expected2x = paintCached (asPaintedBy (editor, state), 2.0f);
    EXPECT_TRUE (sameRgb (paintEditor (editor, 2.0f), expected2x));

    auto backplate = state;
    backplate.backplateOpen = true;
    applyState (open, backplate);
    EXPECT_TRUE (sameRgb (paintEditor (editor, 2.0f), paintCached (asPaintedBy (editor, backplate), 2.0f)));
}
} // namespace quellion::test
