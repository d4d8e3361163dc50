#pragma once

// The panel's design facts: its palette, and where everything sits on the 500 x 1070 design
// canvas (the coordinate space of the full-panel artwork, painted at two pixels a unit). The
// editor's layout, its painters and the artwork generator all read them from here, so the
// transparent controls, the vector drawing and the painted layers cannot drift apart.
// EditorGeometry.h maps design units to the editor's pixels.

#include <juce_graphics/juce_graphics.h>

namespace quellion::editor
{
//==============================================================================
// Palette.
inline const juce::Colour colourCyan { 0xff68f6da };
inline const juce::Colour colourGreen { 0xff44d652 };
inline const juce::Colour colourYellow { 0xfff5ca1a };
inline const juce::Colour colourRed { 0xffee4330 };
inline const juce::Colour panelDark { 0xff0d0f10 };

// Behind everything: the fill under the faceplate, which shows past the plate's round corners.
inline const juce::Colour colourBackdrop { 0xff060708 };

//==============================================================================
// Design canvas.
inline constexpr float designWidth = 500.0f;
inline constexpr float designHeight = 1070.0f;

namespace panel
{
// The size the editor opens at, in pixels.
inline constexpr int editorWidth = 288, editorHeight = 615;

//==============================================================================
// Controls and readouts.
inline const juce::Rectangle<float> backplateButton { 16.0f, 11.0f, 46.0f, 46.0f };
inline const juce::Rectangle<float> guideModeButton { 20.0f, 1010.0f, 44.0f, 44.0f };
inline const juce::Rectangle<float> inputGainSlider { 20.0f, 990.0f, 60.0f, 44.0f }; // never shown

// The switch rows: the mode row in thirds, the other two in halves.
inline const juce::Rectangle<float> modeRow { 54.0f, 668.0f, 392.0f, 50.0f };
inline const juce::Rectangle<float> focusGuideRow { 54.0f, 789.0f, 392.0f, 50.0f };
inline const juce::Rectangle<float> utilityRow { 54.0f, 914.0f, 392.0f, 50.0f };

// Peak readouts above the meters.
inline const juce::Rectangle<float> inputReadout { 10.0f, 220.0f, 70.0f, 24.0f };
inline const juce::Rectangle<float> outputReadout { 414.0f, 220.0f, 70.0f, 24.0f };

//==============================================================================
// Meters. Each is a group of two bars, "L" and "R" captions above them; a bar is a clip cap, a
// gap and the lit track. Widths and the group's left edge scale horizontally, heights
// vertically, the channel gap, cap and cap gap with the smaller of the two scales.
inline constexpr float inputMeterX = 34.0f, outputMeterX = 444.0f;
inline constexpr float meterGroupWidth = 22.0f, meterChannelGap = 8.0f;
inline constexpr float meterCaptionTop = 278.0f, meterCaptionHeight = 12.0f;
inline constexpr float meterBarTop = 292.0f, meterBarHeight = 162.0f;
inline constexpr float meterCapHeight = 10.0f, meterCapGap = 5.0f;

// The wells the faceplate sinks around the bars, and its printed dB scale beside them: 0 dB level
// with the top of the lit track, -60 dB at the bars' foot.
inline const juce::Rectangle<float> inputMeterWell { 29.0f, 270.0f, 31.0f, 193.0f };
inline const juce::Rectangle<float> outputMeterWell { 440.0f, 270.0f, 31.0f, 193.0f };
inline constexpr float meterScaleTop = 307.5f, meterScaleBottom = meterBarTop + meterBarHeight;

// Where the layout puts the meters' accessible readouts, and the fallback panel its bars.
inline const juce::Rectangle<float> inputMeterArea { 43.0f, 225.0f, 42.0f, 280.0f };
inline const juce::Rectangle<float> outputMeterArea { 415.0f, 225.0f, 42.0f, 280.0f };

//==============================================================================
// Focus dial. The centre is a design point, drawn half a unit right of and below the plain
// product (EditorGeometry's designPoint); the ring layer is drawn one unit lower than the other
// layers, so on its own image the centre is one unit higher.
inline const juce::Point<float> dialCentre { 249.75f, 353.75f };
inline constexpr float ringLayerDrop = 1.0f;

inline const juce::Rectangle<float> focusSlider { 87.0f, 181.0f, 326.0f, 326.0f };
inline const juce::Rectangle<float> focusValueBox { 170.0f, 310.0f, 160.0f, 80.0f };

// Shown inside the dial, under its value, while only the difference is heard.
inline const juce::Rectangle<float> deltaBadge { 190.0f, 396.0f, 120.0f, 32.0f };

// The product wordmark at the top, which also opens the panel's menu.
inline const juce::Rectangle<float> menuButton { 130.0f, 14.0f, 240.0f, 62.0f };

// Radii, from the middle out: the matte centre the value is printed on, the turned collar, the
// scale's face, the guide ring (and its glow, which neither the face nor the ring may cover), the
// turning ring and the recess it sits in.
inline constexpr float dialCentreRadius = 104.0f, dialCollarRadius = 128.0f, dialFaceRadius = 161.0f;
inline constexpr float guideRingRadius = 168.0f, guideRingWidth = 4.0f, guideRingGlowWidth = 8.0f;
inline constexpr float ringInnerRadius = 173.5f, ringOuterRadius = 185.5f;
inline constexpr float dialRecessRadius = 188.5f;

//==============================================================================
// Angles, in radians clockwise from 12 o'clock unless said otherwise.

// The ring's pointer travels this far either side of 12 o'clock; the scale and the guide ring
// span the same travel.
inline constexpr float pointerTravelDegrees = 134.0f;

// The ring layer's turn for a focus fraction t: t * ringTurnSweep + ringTurnFrom - ringTurnOrigin,
// i.e. 268 degrees from 136 degrees past 3 o'clock, less the 270 degrees from 3 o'clock on to 12,
// where the artwork has its pointer.
inline constexpr float ringTurnSweep = 4.677482604980469f, ringTurnFrom = 2.373647689819336f,
                       ringTurnOrigin = 4.71238899230957f;

// The guide ring's arc: from -134 degrees over 268, with one degree left out at each end of a
// segment.
inline constexpr float guideArcStart = 3.944444179534912f, guideArcSweep = 4.6774821281433105f;
inline constexpr float guideSegmentInset = 0.01745329f;

// The fallback panel's focus slider turns from fallbackDialStart to fallbackDialEnd; its guide
// ring, the legend that explains the colours and the guide switch's badge span the same arc.
inline constexpr float fallbackDialStart = juce::MathConstants<float>::pi * 1.18f;
inline constexpr float fallbackDialEnd = juce::MathConstants<float>::pi * 2.82f;
inline constexpr float fallbackDialSweep = fallbackDialEnd - fallbackDialStart;

// Where the legend and the badge split their three colours: yellow, green, red.
inline constexpr float guideLegendLow = 0.28f, guideLegendHigh = 0.72f;
} // namespace panel
} // namespace quellion::editor
