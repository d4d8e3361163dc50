#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE objects such as the parameter state start timers and post messages, which needs the
// message manager to exist on the thread that runs the tests.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
