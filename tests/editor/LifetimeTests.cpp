// Opening and closing the editor while the processor runs and the host automates: the editor
// must come and go cleanly with another thread processing audio and another setting parameters.
// Run under the sanitizers (./run sanitize) this is also the use-after-free and leak check.

#include "EditorTestSupport.h"

#include <atomic>
#include <thread>

using namespace quellion::test;

namespace
{
/** Keeps calling processBlock on noise, as a host's audio thread would. */
class AudioThread
{
public:
    explicit AudioThread (QuellionAudioProcessor& p) : processor (p), thread ([this] { run(); }) {}
    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    int blocks() const { return processed.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (7);

        while (running)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * 0.5f);

            processor.processBlock (buffer, midi);
            ++processed;
        }
    }

    QuellionAudioProcessor& processor;
    std::atomic<bool> running { true };
    std::atomic<int> processed { 0 };
    std::thread thread;
};

/** Sets every parameter to random values from its own thread, as host automation does. */
class AutomationThread
{
public:
    explicit AutomationThread (QuellionAudioProcessor& p) : processor (p), thread ([this] { run(); }) {}
    ~AutomationThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    int changes() const { return changed.load(); }

private:
    void run()
    {
        juce::Random random (11);
        const auto parameters = processor.getParameters();

        while (running)
        {
            for (auto* parameter : parameters)
            {
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (random.nextFloat());
                parameter->endChangeGesture();
                ++changed;
            }
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    }

    QuellionAudioProcessor& processor;
    std::atomic<bool> running { true };
    std::atomic<int> changed { 0 };
    std::thread thread;
};
} // namespace

TEST (EditorLifetime, OpensAndClosesWhileAudioRunsAndTheHostAutomates)
{
    auto processor = makePrepared (2, 48000.0, 512);
    AudioThread audio (*processor);
    AutomationThread automation (*processor);

    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        ASSERT_NE (dynamic_cast<QuellionAudioProcessorEditor*> (editor.get()), nullptr);
        EXPECT_EQ (processor->getActiveEditor(), editor.get());
        editor->setVisible (true);

        // Let the real timer run a few ticks and the attachments take the automation in; every
        // few rounds also click around and paint, so that the controls are busy when they go.
        pumpFor (round % 4 == 0 ? 120 : 15);
        if (round % 5 == 0)
        {
            auto& quellionEditor = static_cast<QuellionAudioProcessorEditor&> (*editor);
            EXPECT_EQ (clickEditorAt (quellionEditor, Access::guideModeButton (quellionEditor).getBounds().getCentre()),
                       &Access::guideModeButton (quellionEditor));
            EXPECT_EQ (clickEditorAt (quellionEditor, pixelOf (quellionEditor, 380, 693)), &Access::strongButton (quellionEditor));
            Access::tick (quellionEditor, 3);
            juce::ignoreUnused (editor->createComponentSnapshot (editor->getLocalBounds()));
        }

        closeEditor (*processor, editor);
        EXPECT_EQ (processor->getActiveEditor(), nullptr);
        pumpFor (round % 3 == 0 ? 10 : 0);
    }

    // The other threads really ran alongside.
    automation.stop();
    audio.stop();
    EXPECT_GT (audio.blocks(), 40);
    EXPECT_GT (automation.changes(), 40);

    // Messages that were posted to the closed editors' attachments find nothing left behind.
    pumpFor (50);
}

TEST (EditorLifetime, OpensOnAProcessorThatWasNeverPreparedOrWasReleased)
{
    {
        QuellionAudioProcessor never;
        QuellionAudioProcessorEditor editor (never);
        Access::tick (editor, 40);
        EXPECT_EQ (Access::inputMeterLeft (editor), 0.0f);
    }
    {
        auto released = makePrepared();
        released->releaseResources();
        std::unique_ptr<juce::AudioProcessorEditor> editor (released->createEditorIfNeeded());
        pumpFor (40);
        closeEditor (*released, editor);
    }
}

TEST (EditorLifetime, ReopeningWithinTheImageCacheLifetimeSharesTheImages)
{
    QuellionAudioProcessor processor;
    auto first = std::make_unique<QuellionAudioProcessorEditor> (processor);
    const auto faceplate = Access::faceplateImage (*first);
    ASSERT_TRUE (faceplate.isValid());
    EXPECT_EQ (faceplate.getWidth(), 1000);
    EXPECT_EQ (faceplate.getHeight(), 2140);
    first.reset();

    QuellionAudioProcessorEditor second (processor);
    EXPECT_EQ (Access::faceplateImage (second).getPixelData(), faceplate.getPixelData());
}

// Closing and reopening a window: the new editor draws from the pictures the closed one had
// already scaled, and draws the same picture.
TEST (EditorLifetime, ReopeningSoonAfterClosingReusesTheScaledPictures)
{
    QuellionAudioProcessor processor;
    auto first = std::make_unique<QuellionAudioProcessorEditor> (processor);
    const auto firstPicture = first->createComponentSnapshot (first->getLocalBounds());
    const int decodes = Access::panelPainter (*first).getStatistics().artworkDecodes;
    ASSERT_GT (decodes, 0);
    first.reset();

    QuellionAudioProcessorEditor second (processor);
    EXPECT_TRUE (Access::panelPainter (second).hasBuiltPanel()) << "ready before its first paint";
    const auto secondPicture = second.createComponentSnapshot (second.getLocalBounds());
    EXPECT_EQ (Access::panelPainter (second).getStatistics().artworkDecodes, decodes) << "nothing decoded again";

    const juce::Image::BitmapData a (firstPicture, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (secondPicture, juce::Image::BitmapData::readOnly);
    int differing = 0;
    for (int y = 0; y < firstPicture.getHeight(); ++y)
        for (int x = 0; x < firstPicture.getWidth(); ++x)
            differing += a.getPixelColour (x, y) != b.getPixelColour (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
}

TEST (EditorLifetime, AnEditorWithOtherArtworkOrOpenedLaterStartsAfresh)
{
    QuellionAudioProcessor processor;
    const auto openPaintAndClose = [&] { QuellionAudioProcessorEditor (processor).createComponentSnapshot ({ 0, 0, 288, 615 }); };

    // Without its faceplate an editor draws the fallback panel: the closed editor's pictures
    // are not for it.
    openPaintAndClose();
    {
        auto fallback = EditorTestAccess::makeWithoutFaceplate (processor);
        EXPECT_EQ (Access::panelPainter (*fallback).getStatistics().artworkDecodes, 0);
        EXPECT_FALSE (Access::panelPainter (*fallback).hasBuiltPanel());
    }

    // A few seconds after the close, the pictures are let go.
    openPaintAndClose();
    pumpFor (5500);
    QuellionAudioProcessorEditor later (processor);
    EXPECT_EQ (Access::panelPainter (later).getStatistics().artworkDecodes, 0);
    EXPECT_FALSE (Access::panelPainter (later).hasBuiltPanel());
}
