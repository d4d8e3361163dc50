// Turns JUCE's own assertions into test failures. Builds that log assertions (the sanitizer
// build sets JUCE_LOG_ASSERTIONS) report each one through the current logger; a look-and-feel
// deleted while still in use, for one, shows up here rather than as a line in a log.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
class FailOnJuceAssertion final : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        if (message.contains ("JUCE Assertion failure"))
            ADD_FAILURE() << message;
    }
};

class JuceAssertionEnvironment final : public testing::Environment
{
public:
    void SetUp() override { juce::Logger::setCurrentLogger (&logger); }
    void TearDown() override { juce::Logger::setCurrentLogger (nullptr); }

private:
    FailOnJuceAssertion logger;
};

[[maybe_unused]] testing::Environment* const environment = testing::AddGlobalTestEnvironment (new JuceAssertionEnvironment);
} // namespace
