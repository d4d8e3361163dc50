/*
 * Holds the editor's bitmap helpers: drawers that send images through the context at full opacity,
 * a halving box filter and a downscaled draw built on it, scans for the non-transparent parts of
 * an image, and an affine resampling limited to a ring. ImageDrawer draws as given;
 * DownscalingImageDrawer keeps the logical-to-device transform, falls back to the plain path when
 * the combined transform turns or shears, and otherwise draws in device pixels through
 * drawImageDownscaled, which applies halveImage repeatedly. turnImageInto asks ringRowSpan which
 * destination columns of each row lie in the ring before sampling them. copyOfArea makes a
 * self-owned copy, optionally with a transparent border of the kind turnImageInto expects around
 * its source.
 */
#include "ImageDrawing.h"

#include "../ExactlyEqual.h"

#include <cstring>
#include <vector>

namespace quellion::editor
{
void ImageDrawer::drawTransformed (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform) const
{
    // Opacity 1 replaces whatever alpha the current colour carries, so the image is drawn fully
    // opaque.
    g.setOpacity (1.0f);
    g.drawImageTransformed (image, transform);
}

void ImageDrawer::drawStretched (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> target) const
{
    // Invalid (null) images are skipped; stretchToFit maps the image's full bounds onto the
    // target, ignoring aspect ratio.
    if (image.isValid())
        drawTransformed (g, image, juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                                       .getTransformToFit (image.getBounds().toFloat(), target));
}

void ImageDrawer::drawWithin (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> target,
                              juce::RectanglePlacement placement) const
{
    if (image.isValid())
        drawTransformed (g, image, placement.getTransformToFit (image.getBounds().toFloat(), target.toFloat()));
}

// A single shared drawer made on first use; it has no state, so every caller can use the same one.
const ImageDrawer& literalImageDrawer()
{
    static const ImageDrawer drawer;
    return drawer;
}

void DownscalingImageDrawer::drawTransformed (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform) const
{
    if (! image.isValid())
        return;

    // The image-to-device mapping: the caller's transform followed by the logical-to-device one.
    const auto deviceTransform = transform.followedBy (toDevice);

    // Non-zero off-diagonal terms mean rotation or shear, which the halving path cannot represent,
    // so the plain draw is used instead.
    if (! exactlyEqual (deviceTransform.mat01, 0.0f) || ! exactlyEqual (deviceTransform.mat10, 0.0f))
    {
        ImageDrawer::drawTransformed (g, image, transform);
        return;
    }

    juce::Graphics::ScopedSaveState state (g);
    // Undoing the device transform on the context lets drawImageDownscaled work directly in device
    // pixels; the saved state restores the context afterwards.
    g.addTransform (toDevice.inverted());
    g.setOpacity (1.0f);
    drawImageDownscaled (g, image, deviceTransform);
}

//==============================================================================
juce::Image halveImage (const juce::Image& source)
{
    // Non-ARGB images are converted first so every pixel has four bytes to average.
    const auto src = source.getFormat() == juce::Image::ARGB ? source : source.convertedToFormat (juce::Image::ARGB);
    // Integer halves drop an odd last row or column; a 1-pixel-wide or -high image is returned as
    // the converted source, not halved.
    const int w = src.getWidth() / 2, h = src.getHeight() / 2;

    if (w <= 0 || h <= 0)
        return src;

    juce::Image result (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
    const juce::Image::BitmapData in (src, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < h; ++y)
    {
        const auto* row0 = in.getLinePointer (2 * y);
        const auto* row1 = in.getLinePointer (2 * y + 1);
        auto* dest = out.getLinePointer (y);

        for (int x = 0; x < w; ++x)
        {
            // Top-left of the 2 x 2 block in the two source rows; its right neighbours are one
            // pixel stride further on.
            const auto* a = row0 + 2 * x * in.pixelStride;
            const auto* b = row1 + 2 * x * in.pixelStride;
            auto* d = dest + x * out.pixelStride;

            for (int c = 0; c < 4; ++c)
                d[c] = (juce::uint8) ((a[c] + a[c + in.pixelStride] + b[c] + b[c + in.pixelStride] + 2) >> 2);
        }
    }

    return result;
}

void drawImageDownscaled (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& deviceTransform)
{
    juce::Graphics::ScopedSaveState state (g);
    auto source = image;
    float factor = 1.0f;

    // Halve while the last step would still shrink by two or more in both directions.
    while (std::abs (deviceTransform.mat00) * factor <= 0.5f && std::abs (deviceTransform.mat11) * factor <= 0.5f
           && source.getWidth() >= 2 && source.getHeight() >= 2)
    {
        source = halveImage (source);
        factor *= 2.0f;
    }

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // Scaling by the halving factor first maps the smaller image back onto the original's size, so
    // deviceTransform still applies unchanged.
    g.drawImageTransformed (source, juce::AffineTransform::scale (factor).followedBy (deviceTransform));
}

juce::Rectangle<int> opaqueBounds (const juce::Image& image)
{
    if (! image.isValid())
        return {};

    // Formats without alpha (RGB) count as fully opaque, so the whole image is returned.
    if (image.getFormat() != juce::Image::ARGB && image.getFormat() != juce::Image::SingleChannel)
        return image.getBounds();

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    // Single-channel images store only alpha, so their byte sits at offset 0.
    const int alphaOffset = image.getFormat() == juce::Image::ARGB ? (int) juce::PixelARGB::indexA : 0;
    // Minimums start past the far edge and maximums at -1, so any hit replaces them; maxY can be
    // set directly because rows are scanned in ascending order.
    int minX = image.getWidth(), minY = image.getHeight(), maxX = -1, maxY = -1;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        const auto* line = data.getLinePointer (y);

        for (int x = 0; x < image.getWidth(); ++x)
        {
            if (line[x * data.pixelStride + alphaOffset] != 0)
            {
                minX = juce::jmin (minX, x);
                maxX = juce::jmax (maxX, x);
                minY = juce::jmin (minY, y);
                maxY = y;
            }
        }
    }

    // maxX still -1 means no pixel had non-zero alpha.
    if (maxX < 0)
        return {};

    return { minX, minY, maxX - minX + 1, maxY - minY + 1 };
}

// bandHeight must be positive, or the band loop never advances.
juce::RectangleList<int> visibleBands (const juce::Image& image, int bandHeight)
{
    juce::RectangleList<int> bands;

    if (! image.isValid())
        return bands;

    // Without alpha the whole image counts as visible, as one rectangle.
    if (image.getFormat() != juce::Image::ARGB)
    {
        bands.add (image.getBounds());
        return bands;
    }

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const int w = image.getWidth(), h = image.getHeight();
    std::vector<bool> used ((size_t) w);

    for (int top = 0; top < h; top += bandHeight)
    {
        // The last band may be shorter than bandHeight when the height is not a multiple of it.
        const int rows = juce::jmin (bandHeight, h - top);
        // The column flags are reused for every band and cleared at its start.
        std::fill (used.begin(), used.end(), false);

        for (int y = top; y < top + rows; ++y)
        {
            const auto* line = data.getLinePointer (y);

            for (int x = 0; x < w; ++x)
                if (line[x * data.pixelStride + juce::PixelARGB::indexA] != 0)
                    used[(size_t) x] = true;
        }

        int runStart = -1, lastUsed = -1;

        for (int x = 0; x < w; ++x)
        {
            if (! used[(size_t) x])
                continue;

            // A gap of more than bandHeight columns ends the current run. With bandHeight 8, used
            // columns 3 and 11 (gap 8) join into one run, while 3 and 12 (gap 9) give two.
            if (runStart >= 0 && x - lastUsed > bandHeight)
            {
                // Runs are added unmerged, so neighbouring bands stay separate rectangles rather
                // than being combined.
                bands.addWithoutMerging ({ runStart, top, lastUsed + 1 - runStart, rows });
                runStart = -1;
            }

            if (runStart < 0)
                runStart = x;

            lastUsed = x;
        }

        // Closes the run still open at the end of the row of columns.
        if (runStart >= 0)
            bands.addWithoutMerging ({ runStart, top, lastUsed + 1 - runStart, rows });
    }

    return bands;
}

RingRowSpan ringRowSpan (int rowY, int originX, int width, juce::Point<float> centre, float innerRadius, float outerRadius)
{
    RingRowSpan span;
    // Distance from the ring's centre to the row's pixel centres.
    const float dy = (float) rowY + 0.5f - centre.y, dy2 = dy * dy;

    // The row misses the outer circle, so the default span (first 0, last -1) is returned empty.
    if (dy2 >= outerRadius * outerRadius)
        return span;

    // Column whose centre is the ring's centre (fractional), and the half-widths of the row's
    // chords through the outer edge and the hole.
    const float cx = centre.x - (float) originX - 0.5f;
    const float outerHalf = std::sqrt (outerRadius * outerRadius - dy2);
    // Floor plus one and ceil minus one keep only columns strictly inside the circle: with cx = 10
    // and a half-width of 3 the span is columns 8 to 12, leaving out 7 and 13, whose centres lie
    // on the edge. The outer span is clamped to the image width.
    span.first = juce::jmax (0, (int) std::floor (cx - outerHalf) + 1);
    span.last = juce::jmin (width - 1, (int) std::ceil (cx + outerHalf) - 1);

    if (dy2 < innerRadius * innerRadius)
    {
        const float innerHalf = std::sqrt (innerRadius * innerRadius - dy2);
        // The same strict rounding makes the hole hold only columns strictly inside the inner
        // circle, so pixels exactly at the inner radius stay in the ring. The hole is not clamped
        // to the image; callers clip it against first and last.
        span.holeFirst = (int) std::floor (cx - innerHalf) + 1;
        span.holeLast = (int) std::ceil (cx + innerHalf) - 1;
        span.hasHole = span.holeFirst <= span.holeLast;
    }

    return span;
}

void turnImageInto (juce::Image& dest, juce::Point<int> destOrigin, const juce::Image& source,
                    const juce::AffineTransform& sourceToDest, juce::Point<float> centre,
                    float innerRadius, float outerRadius)
{
    jassert (dest.getFormat() == juce::Image::ARGB && source.getFormat() == juce::Image::ARGB);

    // Each destination pixel is traced back into the source through the inverse transform.
    const auto toSource = sourceToDest.inverted();
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (dest, juce::Image::BitmapData::writeOnly);
    const int sw = source.getWidth(), sh = source.getHeight();
    jassert (in.pixelStride == 4 && out.pixelStride == 4);

    // Source positions in 16.16 fixed point; pixel centres map to pixel centres. The source's
    // outermost pixels are transparent, so a sample whose 2 x 2 footprint leaves the source is
    // transparent too.
    constexpr float one = 65536.0f;
    // Per destination column the source position moves by the inverse's first column (mat00,
    // mat10), kept as 16.16 fixed-point steps.
    const auto stepX = (juce::int64) (toSource.mat00 * one), stepY = (juce::int64) (toSource.mat10 * one);
    const auto* sourceData = in.data;
    const auto lineStride = (size_t) in.lineStride;
    // Sample positions are checked against the last index minus one because each bilinear sample
    // also reads the pixel to its right and the one below.
    const auto lastX = (unsigned) (sw - 1), lastY = (unsigned) (sh - 1);

    auto writeRun = [&] (juce::uint8* line, int rowY, int firstCol, int lastCol)
    {
        if (firstCol > lastCol)
            return;

        // Each run starts from an exactly mapped pixel centre; the half-pixel shifts turn centres
        // into index positions before conversion to fixed point.
        float sx = (float) (destOrigin.x + firstCol) + 0.5f, sy = (float) rowY + 0.5f;
        toSource.transformPoint (sx, sy);
        auto fx = (juce::int64) ((sx - 0.5f) * one), fy = (juce::int64) ((sy - 0.5f) * one);
        auto* d = line + firstCol * 4;

        for (int col = firstCol; col <= lastCol; ++col, fx += stepX, fy += stepY, d += 4)
        {
            // Casting to unsigned turns negative indices into large values, so one comparison
            // rejects both sides; rejected samples are written transparent.
            const auto x0 = (unsigned) (fx >> 16), y0 = (unsigned) (fy >> 16);

            if (x0 >= lastX || y0 >= lastY)
            {
                d[0] = d[1] = d[2] = d[3] = 0;
                continue;
            }

            // The top 8 bits of the fraction give the weights; the four products always sum to
            // 65536. For wx = 64, wy = 0 the left and right pixels get 75% and 25%.
            const auto wx = (juce::uint32) ((fx >> 8) & 255), wy = (juce::uint32) ((fy >> 8) & 255);
            const juce::uint32 w00 = (256 - wx) * (256 - wy), w10 = wx * (256 - wy), w01 = (256 - wx) * wy, w11 = wx * wy;
            const auto* p00 = sourceData + y0 * lineStride + x0 * 4;
            const auto* p01 = p00 + lineStride;

            for (int c = 0; c < 4; ++c)
                d[c] = (juce::uint8) ((p00[c] * w00 + p00[c + 4] * w10 + p01[c] * w01 + p01[c + 4] * w11 + 0x8000) >> 16);
        }
    };

    // Only columns inside the ring are written; pixels outside it keep what dest already held.
    for (int row = 0; row < dest.getHeight(); ++row)
    {
        const auto span = ringRowSpan (destOrigin.y + row, destOrigin.x, dest.getWidth(), centre, innerRadius, outerRadius);
        auto* line = out.getLinePointer (row);

        if (! span.hasHole)
        {
            writeRun (line, destOrigin.y + row, span.first, span.last);
            continue;
        }

        // A row crossing the hole is written as two runs, left and right of it, each clipped to
        // the outer span.
        writeRun (line, destOrigin.y + row, span.first, juce::jmin (span.last, span.holeFirst - 1));
        writeRun (line, destOrigin.y + row, juce::jmax (span.first, span.holeLast + 1), span.last);
    }
}

juce::Image copyOfArea (const juce::Image& image, juce::Rectangle<int> area, int border)
{
    // The area is first clipped to the image; a fully outside area gives a null image.
    area = area.getIntersection (image.getBounds());

    if (area.isEmpty())
        return {};

    // The result is cleared to transparent only when there is a border, since without one every
    // pixel is overwritten by the copy.
    juce::Image result (image.getFormat(), area.getWidth() + 2 * border, area.getHeight() + 2 * border, border > 0,
                        juce::SoftwareImageType());
    const juce::Image::BitmapData in (image, area.getX(), area.getY(), area.getWidth(), area.getHeight());
    juce::Image::BitmapData out (result, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < area.getHeight(); ++y)
        std::memcpy (out.getPixelPointer (border, y + border), in.getLinePointer (y), (size_t) (area.getWidth() * in.pixelStride));

    return result;
}
} // namespace quellion::editor
