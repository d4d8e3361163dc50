#pragma once

#include <juce_graphics/juce_graphics.h>

// JUCE 8 describes fonts with juce::FontOptions; JUCE 7 builds juce::Font directly. The editor
// asks for fonts only through these two helpers, so it builds against both.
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
