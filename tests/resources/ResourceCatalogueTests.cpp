// The BinaryData unit: every resource under its identifier, in order, decodable, and the
// generator's lookups by name.

#include "FontCompat.h"
#include "ResourceTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace
{
using quellion::test::Expected;
using quellion::test::expectedResources;

constexpr int resourceCount = (int) std::size (expectedResources);

std::uint32_t readBigEndian (const unsigned char* p)
{
    // Assembles four bytes most significant first, as PNG stores its header integers; e.g. bytes
    // 00 00 03 70 give 880.
    return (std::uint32_t (p[0]) << 24) | (std::uint32_t (p[1]) << 16) | (std::uint32_t (p[2]) << 8) | std::uint32_t (p[3]);
}

class EachResource : public ::testing::TestWithParam<Expected> {};

// Names each instance after its identifier, a stringised C++ identifier, so it already fits the
// test framework's rule for parameter names.
std::string nameOf (const ::testing::TestParamInfo<Expected>& info) { return info.param.identifier; }

TEST (ResourceCatalogue, ListsTwentyNineResourcesInOrderWithTheirOriginalFileNames)
{
    // Both counts are pinned, so adding or removing a resource fails here until the generated unit
    // and the table agree again.
    ASSERT_EQ (BinaryData::namedResourceListSize, 29);
    ASSERT_EQ (resourceCount, 29);
    for (int i = 0; i < resourceCount; ++i)
    {
        // Compared by index, so a reordered list fails even when every name is present.
        EXPECT_STREQ (BinaryData::namedResourceList[i], expectedResources[i].identifier) << "entry " << i;
        EXPECT_STREQ (BinaryData::originalFilenames[i], expectedResources[i].originalFile) << "entry " << i;
    }
}

TEST_P (EachResource, IsFoundByItsIdentifierWithItsSize)
{
    const auto& r = GetParam();
    // Primed with -1 so a lookup that never writes size cannot pass the size check.
    int size = -1;
    const char* data = BinaryData::getNamedResource (r.identifier, size);
    // Pointer identity: the lookup must return the very array behind the generated symbol, not an
    // equal copy.
    EXPECT_EQ (data, r.data);
    EXPECT_EQ (size, r.size);
    EXPECT_GT (size, 0);
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (r.identifier), r.originalFile);
}

TEST_P (EachResource, DecodesAsStated)
{
    const auto& r = GetParam();
    // Zero width marks a font row; fonts are checked by drawing text, images by header fields and
    // a full decode.
    if (r.width == 0)
    {
        auto typeface = juce::Typeface::createSystemTypefaceFor (r.data, (size_t) r.size);
        ASSERT_NE (typeface, nullptr);
        juce::Path glyphs;
        juce::GlyphArrangement arrangement;
        arrangement.addLineOfText (juce::Font (fontcompat::fromTypeface (typeface, 20.0f)), "DYNAMIC CLARITY 0.5", 0, 0);
        arrangement.createPath (glyphs);
        // A face with no usable outlines gives an empty path whose bounds are zero wide.
        EXPECT_GT (glyphs.getBounds().getWidth(), 100.0f) << "the face draws no glyphs";
        return;
    }

    // PNG, 8-bit RGBA (colour type 6), not interlaced, at the stated size.
    ASSERT_GT (r.size, 33);
    // Unsigned so bytes such as the signature's leading 0x89 are not sign-extended when widened in
    // readBigEndian.
    const auto* bytes = reinterpret_cast<const unsigned char*> (r.data);
    // More than 33 bytes covers the 8-byte signature, the 8-byte chunk header, 13 header bytes and
    // the 4-byte CRC, so every read below stays in bounds.
    ASSERT_EQ (std::memcmp (bytes, "\x89PNG\r\n\x1a\n", 8), 0);
    // The first chunk's length fills bytes 8 to 11, so its type sits at 12, width at 16, height at
    // 20, bit depth at 24, colour type at 25 and interlace method at 28.
    ASSERT_EQ (std::memcmp (bytes + 12, "IHDR", 4), 0);
    EXPECT_EQ (readBigEndian (bytes + 16), (std::uint32_t) r.width);
    EXPECT_EQ (readBigEndian (bytes + 20), (std::uint32_t) r.height);
    EXPECT_EQ (bytes[24], 8) << "bit depth";
    EXPECT_EQ (bytes[25], 6) << "colour type";
    EXPECT_EQ (bytes[28], 0) << "interlace method";

    // Header fields alone don't prove the pixels are readable, so the image is fully decoded and
    // its size and alpha checked again.
    const auto image = quellion::test::decode (r.data, r.size);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), r.width);
    EXPECT_EQ (image.getHeight(), r.height);
    EXPECT_TRUE (image.hasAlphaChannel());
}

// One instance per row, so each resource reports under its own name, e.g.
// AllResources/EachResource.DecodesAsStated/quellion_logo_png.
INSTANTIATE_TEST_SUITE_P (AllResources, EachResource, ::testing::ValuesIn (expectedResources), nameOf);

TEST (ResourceLookup, AnswersNothingForNamesThatAreNotIdentifiers)
{
    // Near misses that must all fail: empty, original file names, changed case, a trailing space
    // and truncated identifiers, so only an exact whole-name match succeeds.
    const char* const names[] = {
        "", "nope", "quellion_background.png", "QUELLION_BACKGROUND_PNG", "quellion_background_png ",
        "Montserrat-Regular.ttf", "TruenoRg", "ql_faceplate2_075",
    };
    for (const char* name : names)
    {
        // Primed nonzero so the test shows that a miss writes 0 rather than leaving size
        // untouched.
        int size = 1234;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr) << "'" << name << "'";
        EXPECT_EQ (size, 0) << "'" << name << "'";
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (name), nullptr) << "'" << name << "'";
    }
}

TEST (ResourceLookup, AnswersNothingForANullName)
{
    int size = 1234;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

// The fonts the editor asks for by role hold the faces the README names for those roles, byte
// for byte the committed files.
struct FontRole
{
    const char* data;
    int size;
    const char* committedFile;
    const char* family;
    const char* style;
    bool compactFontFormat;
};

TEST (EmbeddedFonts, EachRoleHoldsItsCommittedFace)
{
    const FontRole roles[] = {
        { BinaryData::MontserratRegular_ttf, BinaryData::MontserratRegular_ttfSize, "Montserrat-Regular.ttf", "Montserrat", "Regular", false },
        { BinaryData::MontserratSemiBold_ttf, BinaryData::MontserratSemiBold_ttfSize, "Montserrat-SemiBold.ttf", "Montserrat", "SemiBold", false },
        { BinaryData::TruenoRg_otf, BinaryData::TruenoRg_otfSize, "LeagueSpartan-Regular.otf", "League Spartan", "Regular", true },
        { BinaryData::TruenoUltBlk_otf, BinaryData::TruenoUltBlk_otfSize, "LeagueSpartan-Black.otf", "League Spartan", "Black", true },
    };
    for (const auto& role : roles)
    {
        SCOPED_TRACE (role.committedFile);
        juce::MemoryBlock committed;
        ASSERT_TRUE (quellion::test::resourceDir().getChildFile (role.committedFile).loadFileAsData (committed));
        // Sizes are matched first so the memcmp below never reads past either buffer.
        ASSERT_EQ ((size_t) role.size, committed.getSize());
        EXPECT_EQ (std::memcmp (role.data, committed.getData(), committed.getSize()), 0);

        // OpenType with CFF outlines starts "OTTO"; TrueType outlines start 0x00010000.
        EXPECT_EQ (std::memcmp (role.data, role.compactFontFormat ? "OTTO" : "\0\1\0\0", 4), 0);

        auto typeface = juce::Typeface::createSystemTypefaceFor (role.data, (size_t) role.size);
        ASSERT_NE (typeface, nullptr);
        // Family and style are those the parsed face reports, so a correct file under the wrong
        // symbol fails here.
        EXPECT_EQ (typeface->getName(), role.family);
        EXPECT_EQ (typeface->getStyle(), role.style);
    }
}

TEST (EmbeddedFonts, MontserratFacesAreTheReleasedFiles)
{
    // Exact byte counts: any other build of either face changes them and fails this test.
    EXPECT_EQ (BinaryData::MontserratRegular_ttfSize, 330948);
    EXPECT_EQ (BinaryData::MontserratSemiBold_ttfSize, 333988);
}

TEST (EmbeddedFonts, EveryCommittedFaceHasItsLicenceBesideIt)
{
    for (const char* licence : { "Montserrat-OFL.txt", "LeagueSpartan-copyright.txt" })
    {
        const auto text = quellion::test::resourceDir().getChildFile (licence).loadFileAsString();
        // String::contains is case-sensitive, so the licence title must appear in capitals.
        EXPECT_TRUE (text.contains ("SIL OPEN FONT LICENSE")) << licence;
    }
}
} // namespace
