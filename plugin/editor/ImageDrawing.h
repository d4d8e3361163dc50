#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quellion::editor
{
// How a picture's bitmaps reach the context. The literal drawer resamples the full-size image
// on every call, as the panel is specified; the downscaling drawer is used to bake pictures into
// the layer cache and first halves the image until one bilinear step is left, which aliases far
// less than one large bilinear step. Both draw every image fully opaque: JUCE draws an image at
// the alpha of the current colour, and the colour left by the text before it is rarely opaque.
class ImageDrawer
{
public:
    virtual ~ImageDrawer() = default;

    virtual void drawTransformed (juce::Graphics&, const juce::Image&, const juce::AffineTransform&) const;

    // drawImage with RectanglePlacement::stretchToFit.
    void drawStretched (juce::Graphics&, const juce::Image&, juce::Rectangle<float> target) const;

    // drawImageWithin.
    void drawWithin (juce::Graphics&, const juce::Image&, juce::Rectangle<int> target, juce::RectanglePlacement) const;
};

const ImageDrawer& literalImageDrawer();

// For a context drawing into a device image through `logicalToDevice`, a scale and a
// translation.
class DownscalingImageDrawer final : public ImageDrawer
{
public:
    explicit DownscalingImageDrawer (const juce::AffineTransform& logicalToDevice) : toDevice (logicalToDevice) {}

    void drawTransformed (juce::Graphics&, const juce::Image&, const juce::AffineTransform&) const override;

private:
    juce::AffineTransform toDevice;
};

// One 2 x 2 box-filter step (premultiplied ARGB); odd last rows and columns are dropped.
juce::Image halveImage (const juce::Image&);

// Draws `image` mapped by `deviceTransform` (image pixels to device pixels; a scale and a
// translation) into a context that is in device pixels, through halving steps and a final
// bilinear one.
void drawImageDownscaled (juce::Graphics& deviceContext, const juce::Image& image, const juce::AffineTransform& deviceTransform);

// The smallest rectangle holding every pixel with non-zero alpha (empty if there is none).
juce::Rectangle<int> opaqueBounds (const juce::Image&);

// The parts of an image that hold visible pixels, as rectangles in bands of `bandHeight` rows,
// each band cut to the columns it uses (runs closer than `bandHeight` are joined). Drawing the
// parts alone skips the transparent rest.
juce::RectangleList<int> visibleBands (const juce::Image&, int bandHeight);

// The columns of one row (at `rowY`, of an image `width` wide whose left edge is at `originX`)
// whose pixel centres lie inside a ring: from `first` to `last`, less the hole from `holeFirst`
// to `holeLast` where the row crosses the inner circle. Empty when `first` > `last`.
struct RingRowSpan
{
    int first = 0, last = -1;
    bool hasHole = false;
    int holeFirst = 0, holeLast = -1;
};

RingRowSpan ringRowSpan (int rowY, int originX, int width, juce::Point<float> centre, float innerRadius, float outerRadius);

// Turns `source` (premultiplied ARGB, with a transparent border at least one pixel wide) by
// `sourceToDest` into `dest`, bilinearly, with everything outside `source` transparent. Only destination pixels whose centres lie between `innerRadius`
// (included) and `outerRadius` of `centre` are written; `destOrigin` is where `dest` lies in the
// destination space.
void turnImageInto (juce::Image& dest, juce::Point<int> destOrigin, const juce::Image& source,
                    const juce::AffineTransform& sourceToDest, juce::Point<float> centre,
                    float innerRadius, float outerRadius);

// A copy of `area` of `image` that owns its pixels (not a view into the larger image), with
// `border` transparent pixels added on every side.
juce::Image copyOfArea (const juce::Image& image, juce::Rectangle<int> area, int border = 0);
} // namespace quellion::editor
