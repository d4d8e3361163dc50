// Text drawn by the JUCE 7 build has the size and place it has in the JUCE 8 build. Heights in
// the editor are JUCE 8 font heights (juce::FontOptions, "portable" metrics: the ascender and
// descender HarfBuzz reads, which are OS/2's typographic ones when the font asks for them and
// hhea's otherwise); JUCE 7 on Linux scales by FreeType's ascender and descender (hhea's). They
// agree for a face whose two sets agree or that does not ask for the typographic ones.

#include "FontCompat.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>

namespace
{
//==============================================================================
// The vertical metrics as each JUCE version reads them from the font file itself.
struct VerticalMetrics
{
    int hheaAscender = 0, hheaDescender = 0;
    int typoAscender = 0, typoDescender = 0;
    bool useTypoMetrics = false;
};

int bigEndian16 (const unsigned char* p) { return (int) (std::int16_t) (std::uint16_t) ((p[0] << 8) | p[1]); }
std::uint32_t bigEndian32 (const unsigned char* p)
{
    return (std::uint32_t (p[0]) << 24) | (std::uint32_t (p[1]) << 16) | (std::uint32_t (p[2]) << 8) | std::uint32_t (p[3]);
}

std::optional<VerticalMetrics> readVerticalMetrics (const char* data, int size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (data);
    if (size < 12)
        return std::nullopt;

    const int tableCount = (bytes[4] << 8) | bytes[5];
    std::optional<std::uint32_t> hhea, os2;
    for (int i = 0; i < tableCount && 12 + 16 * (i + 1) <= size; ++i)
    {
        const auto* record = bytes + 12 + 16 * i;
        if (std::memcmp (record, "hhea", 4) == 0) hhea = bigEndian32 (record + 8);
        if (std::memcmp (record, "OS/2", 4) == 0) os2 = bigEndian32 (record + 8);
    }

    if (! hhea || ! os2 || *hhea + 10 > (std::uint32_t) size || *os2 + 78 > (std::uint32_t) size)
        return std::nullopt;

    VerticalMetrics m;
    m.hheaAscender = bigEndian16 (bytes + *hhea + 4);
    m.hheaDescender = bigEndian16 (bytes + *hhea + 6);
    m.useTypoMetrics = (((bytes[*os2 + 62] << 8) | bytes[*os2 + 63]) & 0x80) != 0;
    m.typoAscender = bigEndian16 (bytes + *os2 + 68);
    m.typoDescender = bigEndian16 (bytes + *os2 + 70);
    return m;
}

struct EmbeddedFace
{
    const char* name;
    const char* data;
    int size;
};

const EmbeddedFace embeddedFaces[] = {
    { "MontserratRegular", BinaryData::MontserratRegular_ttf, BinaryData::MontserratRegular_ttfSize },
    { "MontserratSemiBold", BinaryData::MontserratSemiBold_ttf, BinaryData::MontserratSemiBold_ttfSize },
    { "TruenoRg", BinaryData::TruenoRg_otf, BinaryData::TruenoRg_otfSize },
    { "TruenoUltBlk", BinaryData::TruenoUltBlk_otf, BinaryData::TruenoUltBlk_otfSize },
};

TEST (FontMetrics, EveryEmbeddedFaceHasTheSameHeightUnderBothMetrics)
{
    for (const auto& face : embeddedFaces)
    {
        SCOPED_TRACE (face.name);
        const auto m = readVerticalMetrics (face.data, face.size);
        ASSERT_TRUE (m.has_value());

        const int legacy = m->hheaAscender - m->hheaDescender;
        const int portable = m->useTypoMetrics ? m->typoAscender - m->typoDescender : legacy;
        EXPECT_EQ (portable, legacy) << "this face would be drawn at another size by JUCE 7 than by JUCE 8";
    }
}

//==============================================================================
// Strings measured in the JUCE 8.0.12 build on Debian 12 (default sans: DejaVu Sans): the font's
// ascent, the ink bounds and the advance width of the laid-out line at the origin.
enum class Face { sans, sansBold, montserrat, montserratSemiBold, trueno };

struct Measured
{
    Face face;
    float height;
    const char* text;
    float ascent, inkTop, inkHeight, advance;
};

const Measured measuredInJuce8[] = {
    { Face::sans, 10.0f, "INPUT -12.5 dB", 7.974f, -6.527f, 6.648f, 64.710f },
    { Face::sansBold, 13.0f, "FOCUS GUIDE 25", 10.366f, -8.289f, 8.447f, 105.036f },
    { Face::sansBold, 44.0f, "100", 35.086f, -28.054f, 28.589f, 78.901f },
    { Face::montserrat, 15.0f, "Matches processed level back toward", 11.911f, -9.130f, 11.518f, 228.962f },
    { Face::montserratSemiBold, 24.0f, "Auto Gain", 19.058f, -15.199f, 15.396f, 100.410f },
    { Face::trueno, 18.0f, "DYNAMIC CLARITY", 13.696f, -13.148f, 13.383f, 151.239f },
};

juce::Typeface::Ptr embedded (const char* data, int size) { return juce::Typeface::createSystemTypefaceFor (data, (size_t) size); }

juce::Font fontFor (Face face, float height)
{
    static const auto montserrat = embedded (BinaryData::MontserratRegular_ttf, BinaryData::MontserratRegular_ttfSize);
    static const auto montserratSemiBold = embedded (BinaryData::MontserratSemiBold_ttf, BinaryData::MontserratSemiBold_ttfSize);
    static const auto trueno = embedded (BinaryData::TruenoRg_otf, BinaryData::TruenoRg_otfSize);

    switch (face)
    {
        case Face::sans:               return juce::Font (fontcompat::withStyle (height, juce::Font::plain));
        case Face::sansBold:           return juce::Font (fontcompat::withStyle (height, juce::Font::bold));
        case Face::montserrat:         return juce::Font (fontcompat::fromTypeface (montserrat, height));
        case Face::montserratSemiBold: return juce::Font (fontcompat::fromTypeface (montserratSemiBold, height));
        case Face::trueno:             break;
    }
    return juce::Font (fontcompat::fromTypeface (trueno, height));
}

TEST (FontMetrics, StringsHaveTheirJuce8SizeAndPlace)
{
    for (const auto& m : measuredInJuce8)
    {
        SCOPED_TRACE (m.text);
        const auto font = fontFor (m.face, m.height);

        if ((m.face == Face::sans || m.face == Face::sansBold)
            && font.getTypefacePtr()->getName() != "DejaVu Sans")
        {
            ADD_FAILURE() << "measured with DejaVu Sans as the default sans, here it is "
                          << font.getTypefacePtr()->getName();
            continue;
        }

        juce::GlyphArrangement line;
        line.addLineOfText (font, m.text, 0.0f, 0.0f);
        juce::Path outline;
        line.createPath (outline);
        const auto ink = outline.getBounds();

        // Sizes agree to rounding.
        EXPECT_NEAR (font.getAscent(), m.ascent, 0.01f);
        EXPECT_NEAR (ink.getY(), m.inkTop, 0.02f);
        EXPECT_NEAR (ink.getHeight(), m.inkHeight, 0.02f);

        // JUCE 8 shapes with the fonts' kerning (GPOS), which JUCE 7 does not read: a line
        // may come out up to about one percent wider or narrower.
        EXPECT_NEAR (line.getBoundingBox (0, -1, true).getWidth(), m.advance, 0.01f * m.advance);
    }
}
} // namespace
