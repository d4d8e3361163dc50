#include "ImageDrawing.h"

#include <cstring>

namespace quellion::editor
{
void ImageDrawer::drawTransformed (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform) const
{
    g.setOpacity (1.0f);
    g.drawImageTransformed (image, transform);
}

void ImageDrawer::drawStretched (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> target) const
{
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

const ImageDrawer& literalImageDrawer()
{
    static const ImageDrawer drawer;
    return drawer;
}

void DownscalingImageDrawer::drawTransformed (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform) const
{
    if (! image.isValid())
        return;

    const auto deviceTransform = transform.followedBy (toDevice);

    if (deviceTransform.mat01 != 0.0f || deviceTransform.mat10 != 0.0f)
    {
        ImageDrawer::drawTransformed (g, image, transform);
        return;
    }

    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (toDevice.inverted());
    g.setOpacity (1.0f);
    drawImageDownscaled (g, image, deviceTransform);
}

//==============================================================================
juce::Image halveImage (const juce::Image& source)
{
    const auto src = source.getFormat() == juce::Image::ARGB ? source : source.convertedToFormat (juce::Image::ARGB);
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
    g.drawImageTransformed (source, juce::AffineTransform::scale (factor).followedBy (deviceTransform));
}

juce::Rectangle<int> opaqueBounds (const juce::Image& image)
{
    if (! image.isValid())
        return {};

    if (image.getFormat() != juce::Image::ARGB && image.getFormat() != juce::Image::SingleChannel)
        return image.getBounds();

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const int alphaOffset = image.getFormat() == juce::Image::ARGB ? (int) juce::PixelARGB::indexA : 0;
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

    if (maxX < 0)
        return {};

    return { minX, minY, maxX - minX + 1, maxY - minY + 1 };
}

juce::Image copyOfArea (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());

    if (area.isEmpty())
        return {};

    juce::Image result (image.getFormat(), area.getWidth(), area.getHeight(), false, juce::SoftwareImageType());
    const juce::Image::BitmapData in (image, area.getX(), area.getY(), area.getWidth(), area.getHeight());
    juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < area.getHeight(); ++y)
        std::memcpy (out.getLinePointer (y), in.getLinePointer (y), (size_t) (area.getWidth() * in.pixelStride));

    return result;
}
} // namespace quellion::editor
