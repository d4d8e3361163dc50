// Any bytes a host might hand setStateInformation: a fresh processor restores what it can and
// must come out whole (FuzzSupport.h, checkRestored).

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    quellion::fuzz::startFramework();

    QuellionAudioProcessor processor;
    processor.setStateInformation (data, (int) std::min<std::size_t> (size, 1 << 24));
    quellion::fuzz::checkRestored (processor);
    return 0;
}
