#pragma once

#include "FontCompat.h"
#include "PluginProcessor.h"
#include "editor/AccessibleReadout.h"
#include "editor/PanelPainter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <optional>

namespace quellion::editor
{
/** One point of the guide mode overlay: the control it explains, where it sits and where its
    callout card goes, both in design-canvas units. */
struct GuideOverlayPoint
{
    juce::String title;
    juce::String text;
    juce::Point<float> anchor;
    juce::Rectangle<float> callout;
};

/** The eight guide points, in the order of the editor's hover zones. Built anew on every call. */
std::array<GuideOverlayPoint, 8> getGuideOverlayPoints();

/** Montserrat Regular or SemiBold at the given height; JUCE's default typeface (bold for the
    semi-bold request) if the embedded face cannot be loaded. */
fontcompat::FontSpec guideOverlayFont (float height, bool semiBold);

/** The font guideOverlayFont hands out once it has picked a typeface, which may be null. */
fontcompat::FontSpec guideOverlayFontFor (juce::Typeface::Ptr typeface, float height, bool semiBold);
} // namespace quellion::editor

//==============================================================================
/** Draws the focus dial when the faceplate artwork is missing: the knob picture (or a dark
    gradient face), 15 scale ticks, a cyan pointer, the value and the labels 0, 0.5 and 1. */
class FocusKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit FocusKnobLookAndFeel (juce::Image knobPicture);
    ~FocusKnobLookAndFeel() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    juce::Image knobImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusKnobLookAndFeel)
};

//==============================================================================
class QuellionAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::TooltipClient,
                                     private juce::Timer
{
public:
    explicit QuellionAudioProcessorEditor (QuellionAudioProcessor&);
    ~QuellionAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The panel's menu: a right-click outside the controls, Shift+F10, or a click on the wordmark.
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    juce::String getTooltip() override;

    /** The editor's size as a scale of the 288 x 615 panel. */
    float getEditorScale() const { return editorScale; }

    /** Resizes the editor; the session keeps the size, and new editors open at it. */
    void setEditorScale (float scale);

private:
    // Tests read the editor's state and drive its timer tick by tick through this class.
    friend class EditorTestAccess;

    /** Which set of artwork the editor loads. Only tests ask for the faceplate to be left out, to
        see the fallback panel that a faceplate failing to decode would give. */
    enum class ArtworkSet
    {
        complete,
        withoutFaceplate
    };

    QuellionAudioProcessorEditor (QuellionAudioProcessor&, ArtworkSet);

    void timerCallback() override;

    void setupSlider (juce::Slider&);
    void setupComboBox (juce::ComboBox&);
    void setupToggleButton (juce::ToggleButton&, const juce::String& text);

    /** Titles, descriptions, walk order and ignored helpers for screen readers. */
    void setupAccessibility();

    /** Checks the mode radio button that matches the combo box's selection. */
    void syncModeButtons();

    static constexpr int modeRadioGroup = 1;
    // What paint draws, read from the members; and where the painter gets the full-size artwork.
    quellion::editor::PanelState panelState() const;
    juce::Image fullSizeArtwork (quellion::editor::Artwork) const;

    // Drops what the last closed editor left for a reopen, instead of a few seconds later.
    static void forgetClosedEditorPictures();

    // Step 7 of the timer: the whole editor when its still picture changed, otherwise only the
    // areas of the parts that moved since the last frame.
    void repaintWhatChanged();
    std::optional<quellion::editor::PanelState> lastRepaintedState;

    void showPanelMenu (juce::Rectangle<int> nearArea);
    void applyEditorScale (float scale);
    void saveUserPreset();
    void loadUserPreset();
    void loadUserPresetFile (const juce::File&);
    void showProblem (const juce::String& title, const juce::String& message);

    void toggleBackplate();
    void toggleGuideMode();
    void guideZoneStateChanged (int zoneIndex);
    void stepGuideOverlay();

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    QuellionAudioProcessor& audioProcessor;

    juce::Slider focusSlider;
    juce::Slider inputGainSlider;
    juce::ComboBox modeBox;
    juce::ComboBox outputModeBox;
    juce::TextButton softButton;
    juce::TextButton balancedButton;
    juce::TextButton strongButton;
    juce::TextButton backplateButton;
    juce::TextButton guideModeButton;
    std::array<juce::TextButton, 8> guideHoverZones;
    juce::ToggleButton autoGainToggle;
    juce::ToggleButton ecoModeToggle;
    juce::ToggleButton focusGuideToggle;
    juce::ToggleButton focusFollowToggle;
    juce::TextButton menuButton;
    quellion::editor::AccessibleReadout inputMeterReadout { "Input", [this] { return quellion::editor::peakReadoutText (inputPeakDb); } };
    quellion::editor::AccessibleReadout outputMeterReadout { "Output", [this] { return quellion::editor::peakReadoutText (outputPeakDb); } };
    quellion::editor::AccessibleReadout modeReadout { "Mode", [this] { return modeBox.getText(); } };

    // The two full-size pictures the editor itself holds: the knob for the fallback dial, and the
    // faceplate, whose presence decides how the controls look. The painter decodes every other
    // layer when it needs it.
    juce::Image knobImage;
    juce::Image faceplateImage;

    // Draws the panel from copies of the artwork made at the size it is shown; once it has them,
    // the timer lets the full-size faceplate go.
    const bool faceplateLeftOut;
    quellion::editor::PanelPainter panelPainter;

    std::unique_ptr<FocusKnobLookAndFeel> focusKnobLookAndFeel;

    std::unique_ptr<SliderAttachment> focusAttachment;
    std::unique_ptr<SliderAttachment> inputGainAttachment;
    std::unique_ptr<ComboBoxAttachment> modeAttachment;
    std::unique_ptr<ComboBoxAttachment> outputModeAttachment;
    std::unique_ptr<ButtonAttachment> autoGainAttachment;
    std::unique_ptr<ButtonAttachment> ecoModeAttachment;
    std::unique_ptr<ButtonAttachment> focusGuideAttachment;
    std::unique_ptr<ButtonAttachment> focusFollowingAttachment;

    float inputMeterLeft = 0.0f;
    float inputMeterRight = 0.0f;
    float outputMeterLeft = 0.0f;
    float outputMeterRight = 0.0f;
    float inputPeakDb = -60.0f;
    float outputPeakDb = -60.0f;
    int inputPeakHoldTicks = 0;
    int outputPeakHoldTicks = 0;
    float displayedGuideLow = 0.15f;
    float displayedGuideHigh = 0.7f;
    float displayedGuideAmount = 0.0f;
    bool backplateOpen = false;
    bool guideModeOpen = false;
    float guideOverlayAlpha = 0.0f;
    int hoveredGuidePoint = -1;
    int lastReadoutSerial = 0;
    int ticksSinceReadout = 0;
    juce::Rectangle<int> inputMeterBounds;
    juce::Rectangle<int> outputMeterBounds;
    juce::Rectangle<int> focusGuideRowBounds;

    float editorScale = 1.0f;
    // One tooltip window for every open editor of the process, so two instances never show a tip twice.
    juce::SharedResourcePointer<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<juce::FileChooser> presetChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuellionAudioProcessorEditor)
};
