#include "PluginEditor.h"

#include "ExactlyEqual.h"

#include "editor/EditorGeometry.h"
#include "editor/PanelMenu.h"
#include "editor/RepaintAreas.h"
#include "session/EditorSizes.h"
#include "session/UserFiles.h"

#include <BinaryData.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>

using namespace quellion::editor;

namespace
{
//==============================================================================
// Timer constants.
constexpr int timerHz = 30;
constexpr int freshTicksAfterReadout = 2;    // readouts count as fresh for two ticks after a change
constexpr float meterRiseFraction = 0.45f;
constexpr float meterFallFactor = 0.9f;
constexpr float meterSilenceLevel = 0.0005f;
constexpr float peakJumpDb = 0.35f;
constexpr int peakHoldTicks = 15;             // half a second at 30 Hz
constexpr float peakGlideFraction = 0.1f;
constexpr float guideGlideFraction = 0.3f;
constexpr float overlayFadeFraction = 0.24f;
constexpr float overlaySnapDistance = 0.001f;
constexpr float overlayZonesFromAlpha = 0.35f;
constexpr float hoverZoneHalfSize = 18.0f;   // design units: zones are 36 x 36 around their point

/** One published readout, read once. A value that is not a finite number reads as 0, so that
    one bad value cannot stick in the smoothed display. */
float readPublished (const std::atomic<float>& readout)
{
    const float value = readout.load();
    return std::isfinite (value) ? value : 0.0f;
}

/** One displayed meter level following its published level: a quick rise while the readouts
    are fresh and the level is audible, otherwise a steady fall. */
void followMeter (float& displayed, float published, bool fresh)
{
    if (fresh && published > meterSilenceLevel && displayed < published)
        displayed = displayed + (published - displayed) * meterRiseFraction;
    else
        displayed = displayed * meterFallFactor;

    displayed = juce::jlimit (0.0f, 1.0f, displayed);
}

/** One held peak readout in dB from the larger of a side's two levels: a jump of more than
    0.35 dB shows at once and holds for 15 ticks, everything else glides. */
void followPeak (float left, float right, float& peakDb, int& holdTicks)
{
    const float level = std::max (left, right);
    const float levelDb = level < 0.0f ? -60.0f : std::min (level, 1.0f) * 60.0f - 60.0f;

    if (levelDb > peakDb + peakJumpDb)
    {
        peakDb = levelDb;
        holdTicks = peakHoldTicks;
    }
    else if (holdTicks > 0)
    {
        --holdTicks;
    }
    else
    {
        peakDb = peakDb + (levelDb - peakDb) * peakGlideFraction;
    }
}

void glideToward (float& value, float target, float fraction)
{
    value = value + (target - value) * fraction;
}

/** The point at angle (radians, clockwise from 12 o'clock) and radius around a centre. */
juce::Point<float> pointOnDial (juce::Point<float> centre, float angle, float radius)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}
} // namespace

//==============================================================================
namespace quellion::editor
{
std::array<GuideOverlayPoint, 8> getGuideOverlayPoints()
{
    return { {
        { "Backplate",
          "Opens the backplate panel with product information and the Kestrune website.",
          { 39.0f, 34.0f }, { 38.0f, 148.0f, 424.0f, 188.0f } },
        { "Input / Output Meters",
          "Show input and output peak level. Readouts hold briefly so fast changes stay readable.",
          { 58.0f, 318.0f }, { 38.0f, 368.0f, 424.0f, 214.0f } },
        { "Ring Dial",
          "Sets how much dynamic focus processing is applied, from subtle support to stronger source focus.",
          { 250.0f, 354.0f }, { 38.0f, 506.0f, 424.0f, 206.0f } },
        { "Modes",
          "Soft, Balanced and Strong change the intensity and contour of the focus engine.",
          { 250.0f, 693.0f }, { 38.0f, 500.0f, 424.0f, 200.0f } },
        { "Focus Guide",
          "The 3-coloured ring around the dial shows a recommended Focus range for the current audio.",
          { 146.0f, 814.0f }, { 38.0f, 606.0f, 424.0f, 210.0f } },
        { "Focus Follow",
          "Lets Focus adapt as the source changes. Move the dial at any time to set a new starting point; "
          "Follow keeps tracking from there.",
          { 354.0f, 814.0f }, { 26.0f, 538.0f, 448.0f, 250.0f } },
        { "Auto Gain",
          "Matches processed level back toward input level, helping you judge the effect by tone instead of loudness.",
          { 150.0f, 940.0f }, { 38.0f, 704.0f, 424.0f, 220.0f } },
        { "Eco Mode",
          "Reserved for efficiency behaviour while keeping the current audio path transparent.",
          { 350.0f, 940.0f }, { 38.0f, 704.0f, 424.0f, 202.0f } },
    } };
}

fontcompat::FontSpec guideOverlayFontFor (juce::Typeface::Ptr typeface, float height, bool semiBold)
{
    if (typeface != nullptr)
        return fontcompat::fromTypeface (typeface, height);

    return fontcompat::withStyle (height, semiBold ? juce::Font::bold : juce::Font::plain);
}

fontcompat::FontSpec guideOverlayFont (float height, bool semiBold)
{
    // Created on first use and kept for the life of the process: never per paint.
    static const juce::Typeface::Ptr montserratRegularTypeface =
        juce::Typeface::createSystemTypefaceFor (BinaryData::MontserratRegular_ttf, (size_t) BinaryData::MontserratRegular_ttfSize);
    static const juce::Typeface::Ptr montserratSemiBoldTypeface =
        juce::Typeface::createSystemTypefaceFor (BinaryData::MontserratSemiBold_ttf, (size_t) BinaryData::MontserratSemiBold_ttfSize);

    return guideOverlayFontFor (semiBold ? montserratSemiBoldTypeface : montserratRegularTypeface, height, semiBold);
}
} // namespace quellion::editor

//==============================================================================
FocusKnobLookAndFeel::FocusKnobLookAndFeel (juce::Image knobPicture)
    : knobImage (std::move (knobPicture))
{
}

FocusKnobLookAndFeel::~FocusKnobLookAndFeel() = default;

void FocusKnobLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                             float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    constexpr float inset = 3.0f;

    // The largest square that fits inside the bounds less the inset, centred in them.
    const float insetWidth = std::max (0.0f, (float) width - 2.0f * inset);
    const float insetHeight = std::max (0.0f, (float) height - 2.0f * inset);
    const float d = std::min (insetWidth, insetHeight);
    const float left = (float) x + inset + ((float) width - 2.0f * inset - d) / 2.0f;
    const float top = (float) y + inset + ((float) height - 2.0f * inset - d) / 2.0f;
    const juce::Point<float> centre { left + d / 2.0f, top + d / 2.0f };
    const float radius = 0.41f * d;

    if (knobImage.isValid())
    {
        g.setOpacity (0.96f);
        g.drawImageWithin (knobImage, (int) left, (int) top, (int) d, (int) d,
                           juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
        g.setOpacity (1.0f);
    }
    else
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (24, 26, 27), centre.x, top,
                                                 juce::Colour (6, 7, 8), centre.x, top + d, false));
        g.fillEllipse (left, top, d, d);
    }

    const float sweep = rotaryEndAngle - rotaryStartAngle;

    for (int i = 0; i <= 14; ++i)
    {
        const bool major = i % 7 == 0;
        const float angle = rotaryStartAngle + ((float) i / 14.0f) * sweep;
        const float inner = major ? 0.79f * 0.86f * radius : 0.79f * radius;
        const auto from = pointOnDial (centre, angle, inner);
        const auto to = pointOnDial (centre, angle, 0.92f * radius);

        g.setColour (juce::Colours::white.withAlpha (major ? 0.88f : 0.62f));
        g.drawLine (from.x, from.y, to.x, to.y, major ? 2.4f : 1.3f);
    }

    {
        const float angle = rotaryStartAngle + sliderPos * sweep;
        const auto from = pointOnDial (centre, angle, 0.55f * radius);
        const auto to = pointOnDial (centre, angle, 0.79f * radius);

        g.setColour (colourCyan.withAlpha (0.95f));
        g.drawLine (from.x, from.y, to.x, to.y, 3.0f);
    }

    // The value rounds halves away from zero, as the panel's own focus readout does.
    g.setColour (juce::Colours::white.withAlpha (0.92f));
    g.setFont (fontcompat::withStyle (0.22f * d, juce::Font::bold));
    g.drawText (juce::String ((juce::int64) std::llround (slider.getValue())),
                juce::Rectangle<float> (left, top + 0.325f * d, d, 0.35f * d),
                juce::Justification::centred, true);

    const auto labelBox = [] (float boxX, float boxY, float boxW, float boxH)
    {
        return juce::Rectangle<float> (boxX, boxY, std::max (0.0f, boxW), std::max (0.0f, boxH));
    };

    g.setColour (juce::Colours::white.withAlpha (0.82f));
    g.setFont (fontcompat::withStyle (0.085f * d, juce::Font::plain));
    g.drawText ("0", labelBox (left + 0.18f * d, top + 0.67f * d, 0.30f * d, 0.33f * d), juce::Justification::centred, true);
    g.drawText ("0.5", labelBox (left, top + 0.22f * d, d, 0.23f * d), juce::Justification::centred, true);
    g.drawText ("1", labelBox (left + 0.52f * d, top + 0.67f * d, 0.30f * d, 0.33f * d), juce::Justification::centred, true);
}

//==============================================================================
namespace
{
// The painter of the editor closed last, with its pictures scaled for the screen, kept for a few
// seconds: closing and reopening a plug-in window (of this instance or another) then costs no
// decoding and scaling of the artwork. Message thread only; let go at shutdown at the latest.
class RecentlyClosedPainter : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    ~RecentlyClosedPainter() override { clearSingletonInstance(); }

    static void park (PanelPainter&& painter, bool withFaceplate)
    {
        if (auto* parking = getInstance())
        {
            painter.setLoader (nullptr);
            parking->painter.emplace (std::move (painter));
            parking->withFaceplate = withFaceplate;
            parking->startTimer (keptForMs);
        }
    }

    // The parked painter if it drew the same artwork, otherwise a new one.
    static PanelPainter takeOrMake (bool withFaceplate)
    {
        if (auto* parking = getInstanceWithoutCreating(); parking != nullptr && parking->painter.has_value()
                                                          && parking->withFaceplate == withFaceplate)
        {
            PanelPainter painter (std::move (*parking->painter));
            parking->painter.reset();
            parking->stopTimer();
            return painter;
        }

        return PanelPainter (nullptr);
    }

    static void forget()
    {
        if (auto* parking = getInstanceWithoutCreating())
            parking->timerCallback();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (RecentlyClosedPainter)

private:
    static constexpr int keptForMs = 5000;

    void timerCallback() override
    {
        stopTimer();
        painter.reset();
    }

    std::optional<PanelPainter> painter;
    bool withFaceplate = true;
};

JUCE_IMPLEMENT_SINGLETON (RecentlyClosedPainter)
} // namespace

//==============================================================================
QuellionAudioProcessorEditor::QuellionAudioProcessorEditor (QuellionAudioProcessor& p)
    : QuellionAudioProcessorEditor (p, ArtworkSet::complete)
{
}

QuellionAudioProcessorEditor::QuellionAudioProcessorEditor (QuellionAudioProcessor& p, ArtworkSet artwork)
    : AudioProcessorEditor (&p),
      audioProcessor (p),
      faceplateLeftOut (artwork == ArtworkSet::withoutFaceplate),
      panelPainter (RecentlyClosedPainter::takeOrMake (artwork == ArtworkSet::complete))
{
    panelPainter.setLoader ([this] (quellion::editor::Artwork a) { return fullSizeArtwork (a); });

    // Only the pictures the editor itself needs are decoded here. The other layers, each a full
    // 1000 x 2140 canvas, are decoded one at a time when the painter first scales them
    // (fullSizeArtwork), so an opening editor never holds all of them at once.
    const auto load = [] (const char* data, int size) { return juce::ImageCache::getFromMemory (data, size); };
    knobImage = load (BinaryData::quellion_knob_png, BinaryData::quellion_knob_pngSize);
    if (artwork == ArtworkSet::complete)
        faceplateImage = load (BinaryData::ql_faceplate2_075_png, BinaryData::ql_faceplate2_075_pngSize);

    // Over the faceplate the controls are invisible hit areas; without it they draw themselves.
    const float controlAlpha = faceplateImage.isValid() ? 0.0f : 1.0f;
    focusKnobLookAndFeel = std::make_unique<FocusKnobLookAndFeel> (knobImage);

    setupSlider (focusSlider);
    focusSlider.setLookAndFeel (focusKnobLookAndFeel.get());
    focusSlider.setRange (0.0, 100.0, 0.01);
    focusSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    focusSlider.setAlpha (controlAlpha);
    addAndMakeVisible (focusSlider);

    // Input gain is a host-only parameter: the slider exists to keep its attachment, never shown.
    setupSlider (inputGainSlider);
    inputGainSlider.setRange (-24.0, 24.0, 0.01);
    inputGainSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    inputGainSlider.setVisible (false);
    addChildComponent (inputGainSlider);

    modeBox.addItem ("Soft", 1);
    modeBox.addItem ("Balanced", 2);
    modeBox.addItem ("Strong", 3);
    setupComboBox (modeBox);
    modeBox.setAlpha (controlAlpha);
    addAndMakeVisible (modeBox);

    // The mode buttons cover the combo box's row and change the mode only through the box and
    // its attachment, so the box and the buttons never disagree.
    const std::array<std::pair<juce::TextButton*, int>, 3> modeButtons { { { &softButton, 1 },
                                                                           { &balancedButton, 2 },
                                                                           { &strongButton, 3 } } };
    for (auto [button, itemId] : modeButtons)
    {
        button->setAlpha (controlAlpha);
        button->setWantsKeyboardFocus (false);
        button->onClick = [this, id = itemId] { modeBox.setSelectedId (id, juce::sendNotification); };
        addAndMakeVisible (*button);
    }

    backplateButton.setAlpha (0.0f);
    backplateButton.setWantsKeyboardFocus (false);
    backplateButton.onClick = [this] { toggleBackplate(); };
    addAndMakeVisible (backplateButton);

    guideModeButton.setAlpha (0.0f);
    guideModeButton.setWantsKeyboardFocus (false);
    guideModeButton.onClick = [this] { toggleGuideMode(); };
    addAndMakeVisible (guideModeButton);

    // The wordmark opens the panel's menu; it is also how a screen reader reaches the menu.
    menuButton.setAlpha (0.0f);
    menuButton.setWantsKeyboardFocus (false);
    menuButton.setTriggeredOnMouseDown (true);
    menuButton.onClick = [this] { showPanelMenu (menuButton.getBounds()); };
    addAndMakeVisible (menuButton);

    for (int i = 0; i < (int) guideHoverZones.size(); ++i)
    {
        auto& zone = guideHoverZones[(size_t) i];
        zone.setAlpha (0.0f);
        zone.setWantsKeyboardFocus (false);
        zone.onStateChange = [this, i] { guideZoneStateChanged (i); };
        addChildComponent (zone);
    }

    outputModeBox.addItem ("Processed", 1);
    outputModeBox.addItem ("Delta", 2);
    setupComboBox (outputModeBox);
    outputModeBox.setEnabled (false);
    outputModeBox.setAlpha (controlAlpha);
    addAndMakeVisible (outputModeBox);

    setupToggleButton (autoGainToggle, "AUTO GAIN");
    setupToggleButton (ecoModeToggle, "ECO MODE");
    setupToggleButton (focusGuideToggle, "ON");
    setupToggleButton (focusFollowToggle, "FOLLOW");
    for (auto* toggle : { &autoGainToggle, &ecoModeToggle, &focusGuideToggle, &focusFollowToggle })
        addAndMakeVisible (*toggle);
    for (auto* toggle : { &autoGainToggle, &ecoModeToggle, &focusGuideToggle, &focusFollowToggle })
        toggle->setAlpha (controlAlpha);

    auto& state = audioProcessor.parameters;
    focusAttachment = std::make_unique<SliderAttachment> (state, ParamIDs::focus, focusSlider);
    inputGainAttachment = std::make_unique<SliderAttachment> (state, ParamIDs::inputGain, inputGainSlider);
    modeAttachment = std::make_unique<ComboBoxAttachment> (state, ParamIDs::mode, modeBox);
    outputModeAttachment = std::make_unique<ComboBoxAttachment> (state, ParamIDs::outputMode, outputModeBox);
    autoGainAttachment = std::make_unique<ButtonAttachment> (state, ParamIDs::autoGain, autoGainToggle);
    ecoModeAttachment = std::make_unique<ButtonAttachment> (state, ParamIDs::ecoMode, ecoModeToggle);
    focusGuideAttachment = std::make_unique<ButtonAttachment> (state, ParamIDs::focusGuide, focusGuideToggle);
    focusFollowingAttachment = std::make_unique<ButtonAttachment> (state, ParamIDs::focusFollowing, focusFollowToggle);

    addAndMakeVisible (inputMeterReadout);
    addAndMakeVisible (outputMeterReadout);
    addAndMakeVisible (modeReadout);
    setupAccessibility();

    // Hover zones above every control, and "G" above the zones.
    for (auto& zone : guideHoverZones)
        zone.toFront (false);
    guideModeButton.toFront (false);

    // The panel covers the whole editor, so nothing behind it needs painting. It opens at the
    // size the session keeps, or else at the size the user last chose.
    setOpaque (true);
    setWantsKeyboardFocus (true);
    const auto sessionScale = audioProcessor.getSessionEditorScale();
    applyEditorScale (sessionScale > 0.0f ? sessionScale : quellion::session::readDefaultEditorScale());
    startTimerHz (timerHz);
}

QuellionAudioProcessorEditor::~QuellionAudioProcessorEditor()
{
    // The look-and-feel goes before the slider does; the slider must not point at it by then.
    focusSlider.setLookAndFeel (nullptr);

    RecentlyClosedPainter::park (std::move (panelPainter), ! faceplateLeftOut);
}

//==============================================================================
void QuellionAudioProcessorEditor::setupSlider (juce::Slider& slider)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setRotaryParameters (panel::fallbackDialStart, panel::fallbackDialEnd, true);
    slider.setColour (juce::Slider::rotarySliderFillColourId, colourCyan);
    slider.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::white.withAlpha (0.08f));
    slider.setColour (juce::Slider::thumbColourId, colourCyan);
}

void QuellionAudioProcessorEditor::setupComboBox (juce::ComboBox& box)
{
    box.setJustificationType (juce::Justification::centred);
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colour (18, 19, 20));
    box.setColour (juce::ComboBox::outlineColourId, juce::Colours::white.withAlpha (0.18f));
    box.setColour (juce::ComboBox::textColourId, juce::Colours::white.withAlpha (0.86f));
    box.setColour (juce::ComboBox::arrowColourId, colourCyan.withAlpha (0.75f));
    box.setColour (juce::PopupMenu::backgroundColourId, panelDark);
    box.setColour (juce::PopupMenu::textColourId, juce::Colours::white);
    box.setColour (juce::PopupMenu::highlightedBackgroundColourId, colourCyan.withAlpha (0.22f));
}

void QuellionAudioProcessorEditor::setupToggleButton (juce::ToggleButton& button, const juce::String& text)
{
    button.setButtonText (text);
    button.setColour (juce::ToggleButton::textColourId, juce::Colours::white.withAlpha (0.82f));
    button.setColour (juce::ToggleButton::tickColourId, colourCyan);
    button.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colours::white.withAlpha (0.16f));
}

//==============================================================================
void QuellionAudioProcessorEditor::mouseDown (const juce::MouseEvent& event)
{
    // Only clicks outside the controls reach the editor itself.
    if (event.mods.isPopupMenu())
        showPanelMenu (juce::Rectangle<int> (event.getPosition(), event.getPosition()).expanded (1));
}

bool QuellionAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // Shift+F10 opens the context menu, as it does everywhere else.
    if (key.getKeyCode() == juce::KeyPress::F10Key && key.getModifiers().isShiftDown())
    {
        showPanelMenu (menuButton.getBounds());
        return true;
    }

    return false;
}

juce::String QuellionAudioProcessorEditor::getTooltip()
{
    return "Right-click the panel for Listen (Processed or Delta), Size, Presets, A/B and Reset";
}

void QuellionAudioProcessorEditor::showPanelMenu (juce::Rectangle<int> nearArea)
{
    const juce::Component::SafePointer<QuellionAudioProcessorEditor> editor (this);

    quellion::editor::PanelMenuActions actions;
    actions.currentScale = [editor] { return editor != nullptr ? editor->getEditorScale() : 1.0f; };
    actions.setScale = [editor] (float scale) { if (editor != nullptr) editor->setEditorScale (scale); };
    actions.savePreset = [editor] { if (editor != nullptr) editor->saveUserPreset(); };
    actions.loadPreset = [editor] { if (editor != nullptr) editor->loadUserPreset(); };
    actions.loadPresetFile = [editor] (const juce::File& file) { if (editor != nullptr) editor->loadUserPresetFile (file); };

    // Shown asynchronously: a plug-in must never run a modal loop inside its host.
    quellion::editor::buildPanelMenu (audioProcessor, actions)
        .showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (this)
                            .withTargetScreenArea (localAreaToGlobal (nearArea))
                            .withStandardItemHeight (juce::roundToInt (22.0f * juce::jmax (1.0f, editorScale))));
}

void QuellionAudioProcessorEditor::setEditorScale (float scale)
{
    applyEditorScale (scale);
    audioProcessor.setSessionEditorScale (editorScale);
    quellion::session::writeDefaultEditorScale (editorScale);
}

void QuellionAudioProcessorEditor::applyEditorScale (float scale)
{
    // The host's own display scale (VST3 content scaling) is applied on top of this by the
    // framework, as a transform; the size here stays in the panel's logical pixels.
    editorScale = quellion::session::nearestEditorScale (scale);
    setSize (juce::roundToInt ((float) panel::editorWidth * editorScale), juce::roundToInt ((float) panel::editorHeight * editorScale));
}

void QuellionAudioProcessorEditor::showProblem (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (title)
                                      .withMessage (message)
                                      .withButton ("OK")
                                      .withAssociatedComponent (this),
                                  nullptr);
}

void QuellionAudioProcessorEditor::saveUserPreset()
{
    const auto folder = quellion::session::userPresetFolder();
    folder.createDirectory();

    presetChooser = std::make_unique<juce::FileChooser> ("Save Preset", folder.getChildFile (juce::String ("Preset") + quellion::session::userPresetExtension),
                                                         juce::String ("*") + quellion::session::userPresetExtension);
    const auto chooserFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                     | juce::FileBrowserComponent::warnAboutOverwriting;

    presetChooser->launchAsync (chooserFlags, [this] (const juce::FileChooser& chooser)
    {
        const auto chosen = chooser.getResult();

        if (chosen == juce::File())
            return;

        const auto file = chosen.withFileExtension (quellion::session::userPresetExtension);

        if (! quellion::session::writeUserPreset (file, quellion::session::captureSetting (audioProcessor.parameters)))
            showProblem ("Preset not saved", "Quellion could not write " + file.getFullPathName() + ".");
    });
}

void QuellionAudioProcessorEditor::loadUserPreset()
{
    presetChooser = std::make_unique<juce::FileChooser> ("Load Preset", quellion::session::userPresetFolder(),
                                                         juce::String ("*") + quellion::session::userPresetExtension);

    presetChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                [this] (const juce::FileChooser& chooser)
    {
        if (chooser.getResult() != juce::File())
            loadUserPresetFile (chooser.getResult());
    });
}

void QuellionAudioProcessorEditor::loadUserPresetFile (const juce::File& file)
{
    if (const auto setting = quellion::session::readUserPreset (file))
        quellion::session::applySetting (audioProcessor.parameters, *setting);
    else
        showProblem ("Preset not loaded", file.getFileName() + " is not a Quellion preset; nothing was changed.");
}

void QuellionAudioProcessorEditor::toggleBackplate()
{
    const bool wasOpen = backplateOpen;
    backplateOpen = ! backplateOpen;

    // Guide mode closes under the backplate; its fade-out and hover reset follow on the timer.
    if (! wasOpen)
        guideModeOpen = false;

    repaint();
}

void QuellionAudioProcessorEditor::toggleGuideMode()
{
    if (backplateOpen)
        return;

    const bool wasOpen = guideModeOpen;
    guideModeOpen = ! guideModeOpen;

    if (wasOpen)
        hoveredGuidePoint = -1;

    repaint();
}

void QuellionAudioProcessorEditor::guideZoneStateChanged (int zoneIndex)
{
    if (guideModeOpen && guideHoverZones[(size_t) zoneIndex].isMouseOver (false))
        hoveredGuidePoint = zoneIndex;
    else if (hoveredGuidePoint == zoneIndex) // a zone clears only its own hover
        hoveredGuidePoint = -1;

    repaint();
}

void QuellionAudioProcessorEditor::stepGuideOverlay()
{
    const float target = guideModeOpen && ! backplateOpen ? 1.0f : 0.0f;
    glideToward (guideOverlayAlpha, target, overlayFadeFraction);
    if (std::abs (target - guideOverlayAlpha) < overlaySnapDistance)
        guideOverlayAlpha = target;

    if (guideModeOpen && guideOverlayAlpha > overlayZonesFromAlpha)
    {
        int hovered = -1;

        for (int i = 0; i < (int) guideHoverZones.size(); ++i)
        {
            auto& zone = guideHoverZones[(size_t) i];
            zone.setVisible (true);
            zone.toFront (false);

            if (zone.isMouseOver (false))
                hovered = i;
        }

        if (hovered >= 0 || hoveredGuidePoint >= 0)
            hoveredGuidePoint = hovered;
    }
    else
    {
        for (auto& zone : guideHoverZones)
            zone.setVisible (false);

        hoveredGuidePoint = -1;
    }
}

//==============================================================================
void QuellionAudioProcessorEditor::timerCallback()
{
    // The painter has drawn the panel from its own scaled copies: the full-size faceplate can go
    // (juce::ImageCache lets go of it five seconds later).
    if (faceplateImage.isValid() && panelPainter.hasBuiltPanel())
        faceplateImage = {};

    // 1. Freshness: the readouts are live on the tick that sees the counter move and two more.
    bool fresh = false;
    const int serial = audioProcessor.readoutSerial.load();

    if (serial != lastReadoutSerial)
    {
        lastReadoutSerial = serial;
        ticksSinceReadout = 0;
        fresh = true;
    }
    else
    {
        fresh = ticksSinceReadout < freshTicksAfterReadout;
        if (ticksSinceReadout < std::numeric_limits<int>::max())
            ++ticksSinceReadout;
    }

    // 2. Meters.
    const float inLeft = readPublished (audioProcessor.inputLevelLeft);
    const float inRight = readPublished (audioProcessor.inputLevelRight);
    const float outLeft = readPublished (audioProcessor.outputLevelLeft);
    const float outRight = readPublished (audioProcessor.outputLevelRight);

    followMeter (inputMeterLeft, inLeft, fresh);
    followMeter (inputMeterRight, inRight, fresh);
    followMeter (outputMeterLeft, outLeft, fresh);
    followMeter (outputMeterRight, outRight, fresh);

    // 3. Held peak readouts, straight from the published levels.
    followPeak (inLeft, inRight, inputPeakDb, inputPeakHoldTicks);
    followPeak (outLeft, outRight, outputPeakDb, outputPeakHoldTicks);

    // 4. Guide ring: follows the published range while fresh, fades out when stale.
    if (fresh)
    {
        glideToward (displayedGuideLow, readPublished (audioProcessor.guideLow), guideGlideFraction);
        glideToward (displayedGuideHigh, readPublished (audioProcessor.guideHigh), guideGlideFraction);
        glideToward (displayedGuideAmount, readPublished (audioProcessor.guideAmount), guideGlideFraction);
    }
    else
    {
        glideToward (displayedGuideAmount, 0.0f, guideGlideFraction);
    }

    // 5. The dial shows the followed focus (or the parameter) but never fights the user's hand.
    //    Display only: dontSendNotification keeps the parameter where the user set it.
    if (fresh && ! focusSlider.isMouseButtonDown (false))
    {
        const float value = focusFollowToggle.getToggleState()
                                ? readPublished (audioProcessor.followedFocusPercent)
                                : audioProcessor.parameters.getRawParameterValue (ParamIDs::focus)->load();
        focusSlider.setValue (value, juce::dontSendNotification);
    }

    // 6. Guide mode overlay.
    stepGuideOverlay();

    // 7. "G" stays clickable above the hover zones.
    guideModeButton.toFront (false);

    // A session restored while the editor is open brings its own size.
    const auto sessionScale = audioProcessor.getSessionEditorScale();
    if (sessionScale > 0.0f && ! exactlyEqual (sessionScale, editorScale))
        applyEditorScale (sessionScale);

    repaintWhatChanged();
}

void QuellionAudioProcessorEditor::repaintWhatChanged()
{
    const auto now = panelState();

    for (const auto& area : areasToRepaint (lastRepaintedState, now, getLocalBounds(), ! panelPainter.hasFaceplate()))
        repaint (area);

    lastRepaintedState = now;
}

//==============================================================================
void QuellionAudioProcessorEditor::paint (juce::Graphics& g)
{
    panelPainter.paint (g, getLocalBounds(), panelState());
}

quellion::editor::PanelState QuellionAudioProcessorEditor::panelState() const
{
    quellion::editor::PanelState state;
    state.focusValue = (float) focusSlider.getValue();
    state.modeId = modeBox.getSelectedId();
    state.focusGuideOn = focusGuideToggle.getToggleState();
    state.focusFollowOn = focusFollowToggle.getToggleState();
    state.autoGainOn = autoGainToggle.getToggleState();
    state.ecoModeOn = ecoModeToggle.getToggleState();
    state.deltaListening = audioProcessor.getCurrentOutputMode() == QuellionAudioProcessor::OutputMode::Delta;
    state.inputMeterLeft = inputMeterLeft;
    state.inputMeterRight = inputMeterRight;
    state.outputMeterLeft = outputMeterLeft;
    state.outputMeterRight = outputMeterRight;
    state.inputPeakDb = inputPeakDb;
    state.outputPeakDb = outputPeakDb;
    state.guideLow = displayedGuideLow;
    state.guideHigh = displayedGuideHigh;
    state.guideAmount = displayedGuideAmount;
    state.backplateOpen = backplateOpen;
    state.guideModeOpen = guideModeOpen;
    state.guideOverlayAlpha = guideOverlayAlpha;
    state.hoveredGuidePoint = hoveredGuidePoint;
    state.pulseClockMs = juce::Time::getMillisecondCounterHiRes();
    state.inputMeterBounds = inputMeterBounds;
    state.outputMeterBounds = outputMeterBounds;
    state.focusGuideRowBounds = focusGuideRowBounds;
    state.focusSliderBounds = focusSlider.getBounds();
    return state;
}

void QuellionAudioProcessorEditor::forgetClosedEditorPictures() { RecentlyClosedPainter::forget(); }

juce::Image QuellionAudioProcessorEditor::fullSizeArtwork (quellion::editor::Artwork which) const
{
    using A = quellion::editor::Artwork;

    if (which == A::faceplate)
    {
        if (faceplateLeftOut)
            return {};
        if (faceplateImage.isValid())
            return faceplateImage;
    }

    if (which == A::knob && knobImage.isValid())
        return knobImage;

    // Decoded outside the image cache, so the copy goes as soon as the painter has scaled it.
    return quellion::editor::decodeEmbeddedArtwork (which);
}

void QuellionAudioProcessorEditor::resized()
{
    const auto bounds = getLocalBounds();
    inputMeterBounds = layoutRect (bounds, panel::inputMeterArea);
    outputMeterBounds = layoutRect (bounds, panel::outputMeterArea);
    inputMeterReadout.setBounds (inputMeterBounds);
    outputMeterReadout.setBounds (outputMeterBounds);

    const auto modeRow = layoutRect (bounds, panel::modeRow);
    const auto focusGuideRow = layoutRect (bounds, panel::focusGuideRow);
    const auto utilityRow = layoutRect (bounds, panel::utilityRow);

    modeReadout.setBounds (modeRow);
    focusSlider.setBounds (layoutRect (bounds, panel::focusSlider));
    inputGainSlider.setBounds (layoutRect (bounds, panel::inputGainSlider));
    backplateButton.setBounds (layoutRect (bounds, panel::backplateButton));
    menuButton.setBounds (layoutRect (bounds, panel::menuButton));
    guideModeButton.setBounds (layoutRect (bounds, panel::guideModeButton));
    modeBox.setBounds (modeRow);
    outputModeBox.setBounds (focusGuideRow);

    // Each hover zone is a 36 x 36 unit square centred on its guide point.
    const auto points = getGuideOverlayPoints();
    for (size_t i = 0; i < guideHoverZones.size(); ++i)
    {
        const auto anchor = points[i].anchor;
        guideHoverZones[i].setBounds (layoutRect (bounds, anchor.x - hoverZoneHalfSize, anchor.y - hoverZoneHalfSize,
                                           2.0f * hoverZoneHalfSize, 2.0f * hoverZoneHalfSize));
    }

    // The mode row in three slices, the last one taking what integer division leaves over.
    {
        const int third = modeRow.getWidth() / 3;
        auto rest = modeRow;
        softButton.setBounds (rest.removeFromLeft (std::min (rest.getWidth(), third)));
        balancedButton.setBounds (rest.removeFromLeft (std::min (rest.getWidth(), third)));
        strongButton.setBounds (rest);
    }

    // The two switch rows in halves.
    const auto splitRow = [] (juce::Rectangle<int> row, juce::Component& leftPart, juce::Component& rightPart)
    {
        leftPart.setBounds (row.removeFromLeft (std::min (row.getWidth(), row.getWidth() / 2)));
        rightPart.setBounds (row);
    };
    splitRow (focusGuideRow, focusGuideToggle, focusFollowToggle);
    splitRow (utilityRow, autoGainToggle, ecoModeToggle);

    focusGuideRowBounds = focusGuideRow;

    for (auto& zone : guideHoverZones)
        zone.toFront (false);
    guideModeButton.toFront (false);
}
