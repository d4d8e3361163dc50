#pragma once

// Shared pieces of the editor tests: an editor on a fresh processor with its timer stopped (the
// tests tick it by hand), mouse events synthesised on the real child components, and a window
// on the X display for the few behaviours that read JUCE's real mouse sources.

#include "EditorTestAccess.h"
#include "ProcessorTestSupport.h"
#include "XDisplay.h"
#include "editor/EditorGeometry.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace quellion::test
{
using Access = EditorTestAccess;
using Editor = QuellionAudioProcessorEditor;

// Closes an editor the way a plug-in wrapper does: the processor is told first, then the editor
// goes. (JUCE 8 no longer forgets a deleted editor by itself.)
inline void closeEditor (juce::AudioProcessor& processor, std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    if (editor != nullptr)
        processor.editorBeingDeleted (editor.get());
    editor.reset();
}

/** Runs the message loop until the condition holds or the time is up; returns the condition. */
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

inline void pumpFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** A mouse event from the main mouse source, at a position local to the component. */
inline juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<float> position, int clicks = 1,
                                      bool dragged = false, juce::Point<float> downPosition = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, dragged ? downPosition : position, now, clicks, dragged);
}

/** Presses and releases the left button over whichever child of the editor lies at a point of
    the editor, the way JUCE's hit test would pick it. Returns the component that got the click. */
inline juce::Component* clickEditorAt (Editor& editor, juce::Point<int> point)
{
    auto* target = editor.getComponentAt (point);

    if (target == nullptr || target == &editor)
        return target;

    const auto local = target->getLocalPoint (&editor, point).toFloat();
    target->mouseDown (mouseEventAt (*target, local));
    target->mouseUp (mouseEventAt (*target, local));
    return target;
}

inline juce::Point<float> centreOf (const juce::Component& c)
{
    return c.getLocalBounds().toFloat().getCentre();
}

/** The pixel of the editor that a design-canvas point falls on. */
inline juce::Point<int> pixelOf (const Editor& editor, float x, float y)
{
    return quellion::editor::designPoint (editor.getLocalBounds(), x, y).toInt();
}

/** A fresh processor (never prepared: the tests publish its readouts by hand) and its editor. */
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override { open(); }
    void TearDown() override { editor.reset(); }

    /** Builds the editor, with or without the faceplate, and stops its timer so that every tick
        in a test is one the test asked for. It is made visible, as a host's window would, so that
        JUCE's hit test finds its children. */
    void open (bool withFaceplate = true)
    {
        editor.reset();
        editor = withFaceplate ? std::make_unique<Editor> (*processor) : Access::makeWithoutFaceplate (*processor);
        Access::timer (*editor).stopTimer();
        editor->setVisible (true);
    }

    /** Advances the readout counter, as one processed block does. */
    void publishBlock() { processor->readoutSerial.fetch_add (1); }

    void tick (int count = 1) { Access::tick (*editor, count); }

    std::unique_ptr<QuellionAudioProcessor> processor = std::make_unique<QuellionAudioProcessor>();
    std::unique_ptr<Editor> editor;
};

//==============================================================================
/** True when an X display is available; the window tests skip themselves without one
    (`./run test` always provides one through Xvfb). */
inline bool haveDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

/** The editor as a real top-level window on the display, for the behaviours that read JUCE's
    real mouse sources (hover, and whether a button is held on the dial). */
class EditorWindowFixture : public EditorFixture
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            GTEST_SKIP() << "needs an X display (run under xvfb-run, as ./run test does)";

        installHostXErrorHandler();
        EditorFixture::SetUp();
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_NE (editor->getPeer(), nullptr);

        // Let the window map, then park the pointer outside it.
        pumpFor (200);
        moveMouseTo ({ 1000, 900 });
        pumpFor (50);
    }

    void TearDown() override
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
        EditorFixture::TearDown();
    }

    /** Moves the real pointer of the display (the window sees an ordinary motion event). */
    static void moveMouseTo (juce::Point<int> screenPosition)
    {
        ASSERT_TRUE (warpPointer (screenPosition.x, screenPosition.y));
    }

    /** Moves the pointer over a point of the editor and waits until JUCE has seen it there. */
    bool hoverEditorAt (juce::Point<int> point, const std::function<bool()>& until, int timeoutMs = 5000)
    {
        const auto screen = editor->localPointToGlobal (point);
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! until())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            // Nudging the pointer away and back makes sure the display reports a motion.
            moveMouseTo (screen.translated (1, 0));
            pumpFor (10);
            moveMouseTo (screen);
            pumpFor (30);
        }

        return true;
    }

    /** Sends a mouse event through the window's peer, as the windowing system would. */
    void sendPeerMouse (juce::Point<int> editorPoint, bool buttonDown)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto mods = buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, editorPoint.toFloat(), mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }
};
} // namespace quellion::test
