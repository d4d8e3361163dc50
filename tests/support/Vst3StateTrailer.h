#pragma once

// What the framework's VST3 wrapper appends to the processor's own state bytes when a host
// saves the component state: its private data (the bypass flag) as a value tree, its size and
// a marker. Tests and the fuzz seeds use it to build state files as VST3 hosts keep them.

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace quellion::test
{
/** Returns bytes with the wrapper's trailer appended. Works for any byte vector (char or uint8_t). */
template <class Bytes>
Bytes withVst3Trailer (Bytes bytes)
{
    juce::MemoryOutputStream extra;
    extra.writeInt64 (0);
    juce::ValueTree privateData ("JUCEPrivateData");
    privateData.setProperty ("Bypass", false, nullptr);
    privateData.writeToStream (extra);
    extra.writeInt64 ((juce::int64) extra.getDataSize() - 8);
    extra << "JUCEPrivateData";

    const auto* data = static_cast<const typename Bytes::value_type*> (extra.getData());
    bytes.insert (bytes.end(), data, data + extra.getDataSize());
    return bytes;
}
} // namespace quellion::test
