/*
 * Finds the processor's saved state in bytes read from disk, and captures the state the processor
 * holds now. loadStateFile checks the path, reads the whole file and passes the bytes to
 * processorStateFrom. That function returns the bytes unchanged when isProcessorState accepts
 * them. Otherwise it unwraps a VST3 container, or rebuilds parameter XML text in binary form.
 * Every path that returns bytes ends either in an isProcessorState check or in fromParameterXml.
 */
#include "StateFile.h"

#include "PluginProcessor.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

namespace quellion::render
{
namespace
{
// Files larger than 16 MiB are refused before anything is read, so a wrong path cannot load a huge
// file into memory.
constexpr std::uintmax_t largestStateFile = 16 * 1024 * 1024;

// Copies the block's bytes; an empty block gives an empty vector.
std::vector<std::uint8_t> toBytes (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

// Turns a parameter tree given as XML text into the binary block that copyXmlToBinary writes; a
// root with any tag other than PARAMETERS gives nothing.
std::optional<std::vector<std::uint8_t>> fromParameterXml (const juce::XmlElement& xml)
{
    if (! xml.hasTagName ("PARAMETERS"))
        return std::nullopt;

    // Written from the elements and attributes alone, as the processor keeps them: the framework's
    // single-line writer crashes on text between elements followed by a long attribute list.
    const auto elementsOnly = juce::ValueTree::fromXml (xml).createXml();
    if (elementsOnly == nullptr)
        return std::nullopt;
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*elementsOnly, block);
    return toBytes (block);
}
} // namespace

bool isProcessorState (const std::vector<std::uint8_t>& bytes)
{
    // Empty input is rejected before data() is passed on; otherwise the bytes count only when they
    // parse and the root is PARAMETERS.
    if (bytes.empty())
        return false;
    const auto xml = QuellionAudioProcessor::readStateXml (bytes.data(), (int) bytes.size());
    return xml != nullptr && xml->hasTagName ("PARAMETERS");
}

std::optional<std::vector<std::uint8_t>> processorStateFrom (const std::vector<std::uint8_t>& fileBytes)
{
    // The forms are tried in this order: the processor's own bytes, then XML that readStateXml
    // parses, then XML text.
    if (isProcessorState (fileBytes))
        return fileBytes;

    if (fileBytes.empty())
        return std::nullopt;

    // The container a JUCE-based host keeps for a hosted VST3: the component's own state, in
    // JUCE's base-64 form, under "IComponent".
    if (const auto xml = QuellionAudioProcessor::readStateXml (fileBytes.data(), (int) fileBytes.size()))
    {
        // From parsed XML only a VST3 container is unwrapped; any other parsed document, or a
        // container whose inner bytes fail, gives nothing rather than falling through to the text
        // form.
        if (xml->hasTagName ("VST3PluginState"))
            if (const auto* component = xml->getChildByName ("IComponent"))
            {
                juce::MemoryBlock inner;
                // Whitespace around the base-64 text is trimmed before decoding, and the decoded
                // bytes must pass isProcessorState themselves.
                if (inner.fromBase64Encoding (component->getAllSubText().trim()))
                    if (auto bytes = toBytes (inner); isProcessorState (bytes))
                        return bytes;
            }
        return std::nullopt;
    }

    // The parameter tree as XML text.
    const auto first = std::find_if (fileBytes.begin(), fileBytes.end(), [] (std::uint8_t c) { return ! std::isspace (c); });
    // XML text is recognised only when its first non-whitespace byte is '<'.
    if (first != fileBytes.end() && *first == '<')
        if (const auto xml = QuellionAudioProcessor::parseUtf8Xml (reinterpret_cast<const char*> (fileBytes.data()), (int) fileBytes.size()))
            return fromParameterXml (*xml);

    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> loadStateFile (const std::filesystem::path& path, std::string& problem)
{
    std::error_code error;
    // The error_code overload does not throw; when status fails, exists reports false and the call
    // ends with "no such file".
    const auto status = std::filesystem::status (path, error);
    if (! std::filesystem::exists (status))
    {
        problem = "no such file";
        return std::nullopt;
    }
    if (! std::filesystem::is_regular_file (status))
    {
        problem = "is not a regular file";
        return std::nullopt;
    }
    if (std::filesystem::file_size (path, error) > largestStateFile)
    {
        problem = "is far too large to be a plug-in state";
        return std::nullopt;
    }

    std::ifstream stream (path, std::ios::binary);
    if (! stream)
    {
        problem = "cannot be opened";
        return std::nullopt;
    }
    // Reads the whole file as raw bytes; only bad() counts as a read failure, since the copy
    // stopping at the end of the file is normal.
    const std::vector<std::uint8_t> bytes ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());
    if (stream.bad())
    {
        problem = "cannot be read";
        return std::nullopt;
    }
    if (bytes.empty())
    {
        problem = "is empty";
        return std::nullopt;
    }

    auto state = processorStateFrom (bytes);
    // problem is written only on failure; a successful load leaves the caller's string as it was.
    if (! state)
        problem = "is not a saved Quellion state";
    return state;
}

std::vector<std::uint8_t> captureState (QuellionAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return toBytes (block);
}
} // namespace quellion::render
