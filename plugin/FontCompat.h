#pragma once

#include <juce_graphics/juce_graphics.h>

// JUCE 8 describes fonts with juce::FontOptions; JUCE 7 builds juce::Font directly. The editor
// asks for fonts only through these two helpers, so it builds against both.
//
// A height means the same in both. JUCE 8 sizes a FontOptions font by its "portable" ascender
// and descender (OS/2's typographic ones when the font asks for them, hhea's otherwise); JUCE 7
// on Linux by FreeType's, which are hhea's. Every face the editor uses has the same height either
// way, so text comes out at the same size and place: only the kerning JUCE 8 reads from the
// fonts' GPOS tables, which JUCE 7 cannot, moves letters by up to about one percent of a line.
// The resource tests check the faces and measure strings against the JUCE 8 build.
namespace fontcompat
{
#if JUCE_MAJOR_VERSION >= 8
using FontSpec = juce::FontOptions;

inline FontSpec withStyle (float height, int styleFlags) { return juce::FontOptions (height, styleFlags); }
inline FontSpec fromTypeface (juce::Typeface::Ptr typeface, float height) { return juce::FontOptions (typeface).withHeight (height); }
#else
using FontSpec = juce::Font;

inline FontSpec withStyle (float height, int styleFlags) { return juce::Font (height, styleFlags); }
inline FontSpec fromTypeface (juce::Typeface::Ptr typeface, float height) { return juce::Font (typeface).withHeight (height); }
#endif
} // namespace fontcompat
