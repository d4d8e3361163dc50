// Saved states, mutated: the input is the XML text inside a state, and it is handed over in the
// framework's binary wrapping with a correct header, so that the mutations land in the parameter
// tree, the compare slots and the editor size rather than in the header. Seeded with real states.

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    quellion::fuzz::startFramework();

    if (size > (1 << 20))
        return 0;

    // The framework's layout: a magic number, the text's length, the text, a terminating zero.
    juce::MemoryBlock state;
    const auto magic = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) size);
    state.append (&magic, sizeof magic);
    state.append (&length, sizeof length);
    state.append (data, size);
    state.append ("", 1);

    QuellionAudioProcessor processor;
    processor.setStateInformation (state.getData(), (int) state.getSize());
    quellion::fuzz::checkRestored (processor);
    return 0;
}
