// The renderer's state-file reader on any file contents: whatever it accepts is a state the
// processor restores, and restoring it leaves the processor whole.

#include "FuzzSupport.h"
#include "StateFile.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    quellion::fuzz::startFramework();

    const std::vector<std::uint8_t> bytes (data, data + size);
    const auto state = quellion::render::processorStateFrom (bytes);

    if (! state)
        return 0;

    quellion::fuzz::check (quellion::render::isProcessorState (*state), "the reader accepted bytes that are no processor state");

    QuellionAudioProcessor processor;
    processor.setStateInformation (state->data(), (int) state->size());
    quellion::fuzz::checkRestored (processor);

    const auto captured = quellion::render::captureState (processor);
    quellion::fuzz::check (quellion::render::processorStateFrom (captured) == captured, "a captured state does not read back as itself");
    return 0;
}
