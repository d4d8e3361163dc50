/*
 * Off-screen painting helpers for the artwork: a canvas maps design units to pixels by its scale,
 * and every effect works in pixels on its ARGB image. Soft shadows and glows rasterise a shape
 * into a coverage mask, blur it in floating point with repeated box passes, then quantise once and
 * paint it in one colour, optionally clipped. Surface textures (grain, spun metal, polar shading)
 * go through shadePixels, which nudges each premultiplied pixel's colour channels by a level
 * offset weighted by its alpha; shadeRing confines that to an annulus. Text is converted to paths
 * placed by their ink, fonts come from embedded data, and results are saved as PNG.
 */
#include "PaintKit.h"

#include <BinaryData.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quellion::artwork
{
// Starts fully transparent; `scale` is pixels per design unit, used both by toPixels and directly
// when effects convert radii and sigmas.
Canvas::Canvas (int width, int height, float scaleToUse)
    : image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType()),
      scale (scaleToUse)
{
}

Painter::Painter (Canvas& canvas) : g (canvas.image)
{
    // After this, everything drawn through `g` is given in design units and lands on pixels
    // through the canvas transform.
    g.addTransform (canvas.toPixels());
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
}

namespace
{
// A coverage mask over a pixel rectangle of the canvas, blurred in floating point so soft
// shadows have no banding before the final 8-bit step.
struct Mask
{
    // Pixel rectangle of the canvas that the mask covers; `alpha` is row-major at that rectangle's
    // width.
    juce::Rectangle<int> area;
    std::vector<float> alpha;

    // Coordinates are relative to `area`'s top-left, not canvas pixels, and are not
    // bounds-checked.
    float& at (int x, int y) { return alpha[(size_t) (y * area.getWidth() + x)]; }
};

// Draws the shape moved by `offset` (design units), scaled to pixels, then shifted so `area`'s
// corner is the image origin; with `inverted` the mask covers everything outside the shape, which
// innerShadow relies on.
Mask renderMask (const Canvas& canvas, const juce::Path& shape, juce::Point<float> offset, juce::Rectangle<int> area,
                 bool inverted)
{
    Mask mask { area, std::vector<float> ((size_t) (area.getWidth() * area.getHeight()), 0.0f) };
    juce::Image coverage (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (coverage);
        g.setColour (juce::Colours::white);
        g.fillPath (shape, juce::AffineTransform::translation (offset.x, offset.y)
                               .scaled (canvas.scale)
                               .translated ((float) -area.getX(), (float) -area.getY()));
    }
    const juce::Image::BitmapData data (coverage, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const float a = (float) *data.getPixelPointer (x, y) / 255.0f;
            mask.at (x, y) = inverted ? 1.0f - a : a;
        }
    return mask;
}

// Running-sum box filter of width 2 * radius + 1 where samples beyond either end count as zero, so
// edges fade. Example: n = 5, radius 1, all ones: output[0] = (0 + 1 + 1) / 3 = 0.667, output[2] =
// 1. The result ends up in `line` by swapping, leaving old values in `scratch`.
void boxPass (std::vector<float>& line, std::vector<float>& scratch, int radius)
{
    const int n = (int) line.size();
    const float norm = 1.0f / (float) (2 * radius + 1);
    double sum = 0.0;
    // Primes the sum with the window centred on index 0, i.e. indices -radius..radius.
    for (int i = -radius; i <= radius; ++i)
        sum += (i >= 0 && i < n) ? line[(size_t) i] : 0.0f;
    for (int i = 0; i < n; ++i)
    {
        scratch[(size_t) i] = (float) sum * norm;
        const int leaving = i - radius;
        const int entering = i + radius + 1;
        // Slides the window one step right, dropping i - radius and adding i + radius + 1, so the
        // next write sees the window centred on i + 1; the sum is kept in double to limit drift
        // over long lines.
        if (leaving >= 0)
            sum -= line[(size_t) leaving];
        if (entering < n)
            sum += line[(size_t) entering];
    }
    line.swap (scratch);
}

// Three box passes per axis: close to a gaussian of the given sigma (pixels).
void blur (Mask& mask, float sigmaPixels)
{
    // Radius from sigma, at least 1. Example: sigma 4 px gives sqrt(65) = 8.06, (8.06 - 1) / 2 =
    // 3.53, rounded to 4, a width-9 box run three times.
    const int radius = juce::jmax (1, juce::roundToInt ((std::sqrt (4.0f * sigmaPixels * sigmaPixels + 1.0f) - 1.0f) * 0.5f));
    const int w = mask.area.getWidth(), h = mask.area.getHeight();
    std::vector<float> line, scratch;

    line.resize ((size_t) w);
    scratch.resize ((size_t) w);
    // The blur is separable: all rows first, then all columns of the row-blurred result.
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x) line[(size_t) x] = mask.at (x, y);
        for (int pass = 0; pass < 3; ++pass) boxPass (line, scratch, radius);
        for (int x = 0; x < w; ++x) mask.at (x, y) = line[(size_t) x];
    }

    line.resize ((size_t) h);
    scratch.resize ((size_t) h);
    for (int x = 0; x < w; ++x)
    {
        for (int y = 0; y < h; ++y) line[(size_t) y] = mask.at (x, y);
        for (int pass = 0; pass < 3; ++pass) boxPass (line, scratch, radius);
        for (int y = 0; y < h; ++y) mask.at (x, y) = line[(size_t) y];
    }
}

// Clamps the float mask to 0..1 and rounds to 8 bits only here, then draws it as an alpha image
// filled with `colour` at the mask's pixel position; `clip` is in design units and mapped through
// the canvas transform.
void composite (Canvas& canvas, const Mask& mask, juce::Colour colour, const juce::Path& clip, bool clipToShape)
{
    juce::Image coverage (juce::Image::SingleChannel, mask.area.getWidth(), mask.area.getHeight(), false,
                          juce::SoftwareImageType());
    {
        juce::Image::BitmapData data (coverage, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < mask.area.getHeight(); ++y)
            for (int x = 0; x < mask.area.getWidth(); ++x)
            {
                const float a = juce::jlimit (0.0f, 1.0f, mask.alpha[(size_t) (y * mask.area.getWidth() + x)]);
                *data.getPixelPointer (x, y) = (juce::uint8) juce::roundToInt (a * 255.0f);
            }
    }
    juce::Graphics g (canvas.image);
    if (clipToShape)
        g.reduceClipRegion (clip, canvas.toPixels());
    g.setColour (colour);
    g.drawImageAt (coverage, mask.area.getX(), mask.area.getY(), true);
}

// Grows the design rectangle by `marginUnits`, maps it to pixels, rounds outward and trims to the
// canvas, so the result can be empty when the shape lies off-canvas.
juce::Rectangle<int> pixelArea (const Canvas& canvas, juce::Rectangle<float> designArea, float marginUnits)
{
    return designArea.expanded (marginUnits)
        .transformedBy (canvas.toPixels())
        .getSmallestIntegerContainer()
        .getIntersection (canvas.pixelBounds());
}

// Smoothstep: 0 at 0, 1 at 1, zero slope at both ends.
float smooth (float t) { return t * t * (3.0f - 2.0f * t); }

// Hashes the four integer lattice corners around (x, y) and blends them with smoothstep weights,
// giving continuous noise in 0..1; negative coordinates wrap through the signed cast.
float valueNoise (float x, float y, std::uint32_t seed)
{
    const float fx = std::floor (x), fy = std::floor (y);
    const auto ix = (std::uint32_t) (std::int32_t) fx, iy = (std::uint32_t) (std::int32_t) fy;
    const float tx = smooth (x - fx), ty = smooth (y - fy);
    const float a = hash01 (ix, iy, seed), b = hash01 (ix + 1, iy, seed);
    const float c = hash01 (ix, iy + 1, seed), d = hash01 (ix + 1, iy + 1, seed);
    return juce::jmap (ty, juce::jmap (tx, a, b), juce::jmap (tx, c, d));
}

// Adds `delta(x, y)` levels to every pixel in `area`, weighted by its coverage.
template <typename Fn>
void shadePixels (Canvas& canvas, juce::Rectangle<int> area, Fn&& delta)
{
    // Pixels are premultiplied, so each channel is clamped to 0..alpha and alpha itself never
    // changes; the offset is scaled by coverage, e.g. delta 10 on alpha 128 shifts by round(5.02)
    // = 5 levels, and fully transparent pixels are skipped.
    juce::Image::BitmapData data (canvas.image, juce::Image::BitmapData::readWrite);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            auto* p = reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y));
            const int a = p->getAlpha();
            if (a == 0)
                continue;
            const float d = delta (x, y);
            const int shift = juce::roundToInt (d * (float) a / 255.0f);
            if (shift == 0)
                continue;
            auto channel = [a, shift] (int v) { return (juce::uint8) juce::jlimit (0, a, v + shift); };
            p->setARGB ((juce::uint8) a, channel (p->getRed()), channel (p->getGreen()), channel (p->getBlue()));
        }
}

juce::Typeface::Ptr loadFace (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}
/** One pixel of a ring, in pixels: its offset from the centre, its radius, and the ring's radii. */
struct RingPixel
{
    // All in pixels; r0 and r1 are the inner and outer radii already multiplied by the canvas
    // scale.
    float dx, dy, r, r0, r1;
};

/** Shades the pixels of the ring between two radii (design units) around a centre; `fn` is
    asked only for pixels inside the ring. */
template <typename Fn>
void shadeRing (Canvas& canvas, juce::Point<float> centre, float innerRadius, float outerRadius, Fn&& fn)
{
    const auto c = centre * canvas.scale;
    const float r0 = innerRadius * canvas.scale, r1 = outerRadius * canvas.scale;
    // Only the bounding square of the outer circle, trimmed to the canvas, is visited.
    const auto area = juce::Rectangle<float> (c.x - r1, c.y - r1, 2.0f * r1, 2.0f * r1).getSmallestIntegerContainer()
                          .getIntersection (canvas.pixelBounds());
    shadePixels (canvas, area, [&] (int x, int y)
    {
        // Distances are measured from each pixel's centre, not its corner.
        const float dx = (float) x + 0.5f - c.x, dy = (float) y + 0.5f - c.y;
        const float r = std::sqrt (dx * dx + dy * dy);
        if (r < r0 || r > r1)
            return 0.0f;
        return fn (RingPixel { dx, dy, r, r0, r1 });
    });
}
} // namespace

// The margin of 3.5 sigma + 1 design units keeps the blur's tail inside the mask; sigma is
// converted to pixels for the blur, and an empty `clip` means no clipping.
void dropShadow (Canvas& canvas, const juce::Path& shape, juce::Colour colour, float sigma, juce::Point<float> offset,
                 const juce::Path& clip)
{
    const auto area = pixelArea (canvas, shape.getBounds() + offset, 3.5f * sigma + 1.0f);
    if (area.isEmpty())
        return;
    auto mask = renderMask (canvas, shape, offset, area, false);
    blur (mask, sigma * canvas.scale);
    composite (canvas, mask, colour, clip, ! clip.isEmpty());
}

// A glow is a drop shadow with no offset.
void glow (Canvas& canvas, const juce::Path& shape, juce::Colour colour, float sigma, const juce::Path& clip)
{
    dropShadow (canvas, shape, colour, sigma, {}, clip);
}

void innerShadow (Canvas& canvas, const juce::Path& shape, juce::Colour colour, float sigma, juce::Point<float> offset)
{
    // Only pixels within a unit of the shape can show the shadow, but the mask is rendered over a
    // wider area so the blurred outside region near the edges has real source data. Example: sigma
    // 2, offset (0, 3), scale 2 gives (7 + 3 + 2) * 2 = 24 pixels of margin.
    const auto area = pixelArea (canvas, shape.getBounds(), 1.0f);
    if (area.isEmpty())
        return;
    // Everything outside the shape, moved by the offset and blurred, seen through the shape.
    const auto margin = (int) std::ceil ((3.5f * sigma + offset.getDistanceFromOrigin() + 2.0f) * canvas.scale);
    const auto outer = area.expanded (margin);
    auto mask = renderMask (canvas, shape, offset, outer, true);
    blur (mask, sigma * canvas.scale);
    // The whole blurred mask is drawn but clipped to the shape, so only the inside receives
    // colour.
    composite (canvas, mask, colour, shape, true);
}

// Deterministic integer mixing of the three inputs, so identical coordinates and seed always give
// identical values; the top 24 bits divided by 2^24 give a value in [0, 1).
float hash01 (std::uint32_t x, std::uint32_t y, std::uint32_t seed)
{
    std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return (float) (h >> 8) / 16777216.0f;
}

// Per-pixel noise plus smooth mottle on a cell of `cellUnits` design units (at least one pixel),
// each mapped to -1..1 and weighted into a level offset; the fine noise is keyed to pixel
// coordinates, so it differs between scales.
void addGrain (Canvas& canvas, juce::Rectangle<float> area, std::uint32_t seed, float fineAmount, float mottleAmount,
               float cellUnits)
{
    const float cell = juce::jmax (1.0f, cellUnits * canvas.scale);
    shadePixels (canvas, pixelArea (canvas, area, 0.0f), [&] (int x, int y)
    {
        const float fine = hash01 ((std::uint32_t) x, (std::uint32_t) y, seed) * 2.0f - 1.0f;
        // Offsetting the seed keeps the mottle's lattice values from matching the fine noise at
        // the same coordinates.
        const float mottle = valueNoise ((float) x / cell, (float) y / cell, seed + 101u) * 2.0f - 1.0f;
        return fine * fineAmount + mottle * mottleAmount;
    });
}

void addSpunFinish (Canvas& canvas, juce::Point<float> centre, float innerRadius, float outerRadius, std::uint32_t seed,
                    float ringAmount, float sheenAmount)
{
    shadeRing (canvas, centre, innerRadius, outerRadius, [&] (const RingPixel& p)
    {
        // Fine concentric tool marks.
        const float rings = valueNoise (p.r * 0.9f, 0.5f, seed) * 2.0f - 1.0f;
        // Two broad reflections, top and bottom, fading toward the sides.
        const float theta = std::atan2 (p.dx, -p.dy);
        // Angle is zero straight up; ((1 + cos 2θ) / 2)^3 is 1 at top and bottom and 0 at the
        // sides, and its average around the circle is 5/16 = 0.3125, so subtracting it makes the
        // sheen brighten and darken by equal amounts overall.
        const float lobe = std::pow (0.5f + 0.5f * std::cos (2.0f * theta), 3.0f) - 0.3125f;
        // Fades the texture in over two design units from each radius so the ring has no hard
        // edge.
        const float edge = juce::jlimit (0.0f, 1.0f, (p.r - p.r0) / (2.0f * canvas.scale))
                         * juce::jlimit (0.0f, 1.0f, (p.r1 - p.r) / (2.0f * canvas.scale));
        return edge * (rings * ringAmount + lobe * sheenAmount);
    });
}

void shadePolar (Canvas& canvas, juce::Point<float> centre, float innerRadius, float outerRadius,
                 const std::function<float (float, float)>& fn)
{
    shadeRing (canvas, centre, innerRadius, outerRadius, [&] (const RingPixel& p)
    {
        // One-pixel ramps at both radii anti-alias the ring; `fn` receives the radius in design
        // units and the angle in radians, zero at the top and increasing clockwise, in -π..π.
        const float edge = juce::jlimit (0.0f, 1.0f, p.r - p.r0) * juce::jlimit (0.0f, 1.0f, p.r1 - p.r);
        return edge * fn (p.r / canvas.scale, std::atan2 (p.dx, -p.dy));
    });
}

juce::Font makeFont (juce::Typeface::Ptr typeface, float height, float tracking)
{
    // The artwork's text sizes were set with the framework's legacy font metrics, which JUCE 8
    // keeps on request (its default metrics would draw the same height at another size).
#if JUCE_MAJOR_VERSION >= 8
    auto options = juce::FontOptions {}.withMetricsKind (juce::TypefaceMetricsKind::legacy);
    if (typeface != nullptr)
        options = options.withTypeface (typeface);
    const juce::Font font (options);
#else
    const juce::Font font = typeface != nullptr ? juce::Font (typeface) : juce::Font();
#endif
    // A null typeface falls back to the default font; `tracking` is passed as the extra kerning
    // factor.
    return font.withHeight (height).withExtraKerningFactor (tracking);
}

juce::Path textPath (const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
                     juce::Justification justification)
{
    // The text is laid out at the origin first only so its ink bounds can be measured before
    // moving it.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    const auto ink = path.getBounds();
    // Empty or whitespace-only text has no ink and is returned unplaced.
    if (ink.isEmpty())
        return path;

    // Place by the ink, not the advance: tracked text would otherwise sit half a letter-space
    // off centre, and caps would sit high in their box.
    float x = area.getCentreX() - ink.getCentreX();
    // Horizontal justification uses the ink edges; vertically the ink is always centred in `area`,
    // whatever the flags say.
    if (justification.testFlags (juce::Justification::left))
        x = area.getX() - ink.getX();
    else if (justification.testFlags (juce::Justification::right))
        x = area.getRight() - ink.getRight();
    const float y = area.getCentreY() - ink.getCentreY();
    path.applyTransform (juce::AffineTransform::translation (x, y));
    return path;
}

void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
                juce::Colour colour, juce::Justification justification)
{
    g.setColour (colour);
    g.fillPath (textPath (text, area, font, justification));
}

juce::Typeface::Ptr montserratRegular()
{
    // Loaded once on the first call and shared afterwards; the static initialisation is
    // thread-safe by the language rules.
    static auto face = loadFace (BinaryData::MontserratRegular_ttf, BinaryData::MontserratRegular_ttfSize);
    return face;
}

juce::Typeface::Ptr montserratSemiBold()
{
    static auto face = loadFace (BinaryData::MontserratSemiBold_ttf, BinaryData::MontserratSemiBold_ttfSize);
    return face;
}

juce::Typeface::Ptr spartanBlack()
{
    static auto face = loadFace (BinaryData::TruenoUltBlk_otf, BinaryData::TruenoUltBlk_otfSize);
    return face;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // JUCE writes colour type 6 (RGBA) only for images with an alpha channel.
    jassert (image.getFormat() == juce::Image::ARGB);
    // JUCE's FileOutputStream appends to an existing file, so the old file is removed first to
    // avoid a stale tail.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    juce::PNGImageFormat png;
    // Success needs both the encoder and the stream to report no error.
    return png.writeImageToStream (image, out) && out.getStatus().wasOk();
}
} // namespace quellion::artwork
