// What hosts do at once, each on its own thread: the audio thread processes blocks (and applies
// the parameter changes a wrapper hands it with each block), another thread automates every
// parameter, a third saves and restores the state, while the message thread opens the editor,
// lets its timer tick and paint, uses compare and the editor size, and closes it again; then the
// same with two instances side by side. Under ThreadSanitizer (./run sanitize thread) this is the
// data-race check of the processor's and the editor's threading; in the normal build it checks
// that everything stays finite and in range while it happens.

#include "EditorTestAccess.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace quellion::test
{
/** Installs an X error handler the way a host does (tests/editor/XDisplay.cpp). */
void installHostXErrorHandler();
} // namespace quellion::test

using namespace quellion::test;

namespace
{
void pumpFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        pumpFor (5);
    }

    return true;
}

bool haveDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

/** A thread that runs one step again and again until stopped, counting the steps. */
class Worker
{
public:
    explicit Worker (std::function<void()> stepToRepeat)
        : step (std::move (stepToRepeat)), thread ([this] {
              while (running.load (std::memory_order_acquire))
              {
                  step();
                  steps.fetch_add (1, std::memory_order_relaxed);
              }
          })
    {
    }

    ~Worker() { stop(); }

    void stop()
    {
        running.store (false, std::memory_order_release);
        if (thread.joinable())
            thread.join();
    }

    int count() const { return steps.load (std::memory_order_relaxed); }

private:
    std::function<void()> step;
    std::atomic<bool> running { true };
    std::atomic<int> steps { 0 };
    std::thread thread;
};

/** Saved states a host would hand back: several settings, one with both compare slots in use and
    one with an editor size kept in the session. Made before the threads start. */
std::vector<juce::MemoryBlock> savedStates()
{
    std::vector<juce::MemoryBlock> states;
    QuellionAudioProcessor p;
    states.push_back (saveState (p));

    setRaw (p, ParamIDs::focus, 80.0f);
    setRaw (p, ParamIDs::mode, 2.0f);
    setRaw (p, ParamIDs::inputGain, 6.0f);
    p.setSessionEditorScale (1.5f);
    states.push_back (saveState (p));

    p.selectCompareSlot (QuellionAudioProcessor::CompareSlot::B);
    setRaw (p, ParamIDs::focus, 10.0f);
    setRaw (p, ParamIDs::outputMode, 1.0f);
    setRaw (p, ParamIDs::focusFollowing, 1.0f);
    setRaw (p, ParamIDs::ecoMode, 1.0f);
    states.push_back (saveState (p));
    return states;
}

/** One plug-in instance as a host drives it from three threads of its own. */
class HostSession
{
public:
    explicit HostSession (int seed)
        : processor (makePrepared (2, 48000.0, maxBlock)), states (savedStates()),
          audioRandom (seed), automationRandom (seed + 1), stateRandom (seed + 2),
          audio ([this] { processOneBlock(); }),
          automation ([this] { automateEveryParameter(); }),
          stateCalls ([this] { saveOrRestore(); })
    {
    }

    ~HostSession() { stop(); }

    void stop()
    {
        audio.stop();
        automation.stop();
        stateCalls.stop();
    }

    bool ranEnough() const { return audio.count() >= 50 && automation.count() >= 10 && stateCalls.count() >= 10; }

    QuellionAudioProcessor& plugin() { return *processor; }
    int blocks() const { return audio.count(); }
    int sweeps() const { return automation.count(); }
    int stateRoundTrips() const { return stateCalls.count(); }
    int nonFiniteBlocks() const { return nonFinite.load(); }
    int emptyStates() const { return emptySaves.load(); }

    static constexpr int maxBlock = 512;

private:
    // The audio thread: blocks of changing length on noise, some of them loud, with the changes
    // a wrapper applies at the start of a block (the raw value, then the listeners).
    void processOneBlock()
    {
        const auto n = 1 + audioRandom.nextInt (maxBlock);
        buffer.setSize (2, n, false, false, true);

        const auto level = audioRandom.nextInt (8) == 0 ? 8.0f : 0.5f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, (audioRandom.nextFloat() * 2.0f - 1.0f) * level);

        if (audioRandom.nextInt (4) == 0)
        {
            const auto& parameters = processor->getParameters();
            auto* parameter = parameters[audioRandom.nextInt (parameters.size())];
            const auto value = audioRandom.nextFloat();
            parameter->setValue (value);
            parameter->sendValueChangedMessageToListeners (value);
        }

        processor->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                {
                    nonFinite.fetch_add (1);
                    break;
                }

        // Faster than real time, but leaving the message thread its share of the cores, as a
        // host's audio thread does between callbacks.
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    // The automation thread: every parameter, with gestures, as a host's automation lane plays.
    void automateEveryParameter()
    {
        for (auto* parameter : processor->getParameters())
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (automationRandom.nextFloat());
            parameter->endChangeGesture();
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    // The host's state thread: saves, and restores either what it just saved or a saved session.
    void saveOrRestore()
    {
        const auto saved = saveState (*processor);
        if (saved.getSize() == 0)
            emptySaves.fetch_add (1);

        if (stateRandom.nextBool())
            restoreState (*processor, saved);
        else
            restoreState (*processor, states[(size_t) stateRandom.nextInt ((int) states.size())]);

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    std::unique_ptr<QuellionAudioProcessor> processor;
    const std::vector<juce::MemoryBlock> states;
    juce::AudioBuffer<float> buffer { 2, maxBlock };
    juce::MidiBuffer midi;
    juce::Random audioRandom, automationRandom, stateRandom;
    std::atomic<int> nonFinite { 0 }, emptySaves { 0 };

    // Last, so that they start once everything they use exists and stop before it goes.
    Worker audio, automation, stateCalls;
};

/** The published readouts, read as the editor reads them, within their documented ranges. */
void expectReadoutsInRange (const QuellionAudioProcessor& p)
{
    for (const auto* level : { &p.inputLevelLeft, &p.inputLevelRight, &p.outputLevelLeft, &p.outputLevelRight,
                               &p.guideLow, &p.guideHigh, &p.guideAmount })
    {
        const auto value = level->load();
        EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << value;
    }

    const auto followed = p.followedFocusPercent.load();
    EXPECT_TRUE (followed >= 0.0f && followed <= 100.0f) << followed;
}

void expectParametersInRange (QuellionAudioProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        const auto value = parameter->getValue();
        EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << parameter->getName (32) << " " << value;
    }
}

/** The message thread's part for one round on one instance: open the editor (as a window on the
    display when there is one), let its real timer tick and the window paint, paint it into an
    image too, use compare and the editor size as the menu does, and close it. */
class EditorRounds
{
public:
    explicit EditorRounds (QuellionAudioProcessor& p) : processor (p) {}

    void open()
    {
        if (editor != nullptr)
            return;

        editor.reset (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->setVisible (true);

        if (haveDisplay())
        {
            installHostXErrorHandler();
            editor->setTopLeftPosition (20 + 320 * (windowIndex++ % 2), 20);
            editor->addToDesktop (0);
        }
    }

    void exercise (int round)
    {
        ASSERT_NE (editor, nullptr);
        editor->repaint();
        if (round % 2 == 0)
            juce::ignoreUnused (editor->createComponentSnapshot (editor->getLocalBounds()));

        switch (round % 4)
        {
            case 0: processor.selectCompareSlot (round % 8 == 0 ? QuellionAudioProcessor::CompareSlot::B
                                                                : QuellionAudioProcessor::CompareSlot::A); break;
            case 1: processor.copyToOtherCompareSlot(); break;
            case 2: processor.setSessionEditorScale (round % 3 == 0 ? 1.25f : 1.0f); break;
            default: processor.resetToDefaults(); break;
        }

        if (auto* quellionEditor = dynamic_cast<QuellionAudioProcessorEditor*> (editor.get()))
            EditorTestAccess::tick (*quellionEditor, 2);

        expectReadoutsInRange (processor);
    }

    void close()
    {
        if (editor == nullptr)
            return;

        if (editor->isOnDesktop())
            editor->removeFromDesktop();

        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    ~EditorRounds() { close(); }

private:
    QuellionAudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    int windowIndex = 0;
};

void runSideBySide (int instances, int rounds)
{
    std::vector<std::unique_ptr<HostSession>> sessions;
    std::vector<std::unique_ptr<EditorRounds>> editors;

    for (int i = 0; i < instances; ++i)
    {
        sessions.push_back (std::make_unique<HostSession> (100 * (i + 1)));
        editors.push_back (std::make_unique<EditorRounds> (sessions.back()->plugin()));
    }

    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE (round);

        for (auto& e : editors)
            e->open();

        // The real timer ticks and the windows paint while the other threads run.
        pumpFor (round % 3 == 0 ? 60 : 20);

        for (auto& e : editors)
            e->exercise (round);

        pumpFor (10);

        // Where a slow build spends its time (ThreadSanitizer runs take minutes).
        if (std::getenv ("QUELLION_TRACE_ROUNDS") != nullptr)
            for (auto& s : sessions)
                std::fprintf (stderr, "round %d at %u ms: %d blocks, %d sweeps, %d state calls\n", round,
                              juce::Time::getMillisecondCounter(), s->blocks(), s->sweeps(), s->stateRoundTrips());

        // Closed every round, or left open across two rounds, as users do.
        if (round % 2 == 0)
            for (auto& e : editors)
                e->close();
    }

    // Slow builds (the sanitizers) get time for every thread to have done its share.
    EXPECT_TRUE (pumpUntil ([&] {
        for (auto& s : sessions)
            if (! s->ranEnough())
                return false;
        return true;
    }, 120000));

    for (auto& e : editors)
        e->close();

    for (auto& s : sessions)
    {
        s->stop();
        EXPECT_EQ (s->nonFiniteBlocks(), 0);
        EXPECT_EQ (s->emptyStates(), 0);
        expectParametersInRange (s->plugin());
        expectReadoutsInRange (s->plugin());

        // What is left is a consistent session: it saves, and restores to the same.
        const auto saved = saveState (s->plugin());
        restoreState (s->plugin(), saved);
        EXPECT_EQ (saveState (s->plugin()), saved);
    }

    // Messages posted to closed editors and to the attachments find nothing left behind.
    pumpFor (50);
}
} // namespace

TEST (HostThreads, OneInstanceProcessesAutomatesSavesAndPaintsAtOnce)
{
    runSideBySide (1, 8);
}

TEST (HostThreads, TwoInstancesSideBySide)
{
    runSideBySide (2, 6);
}
