#pragma once

// Saved plug-in states on disk. A state file holds what the processor's getStateInformation
// writes, exactly as a host stores it; a VST3 host's copy (the same bytes with the wrapper's
// trailer), the container a JUCE-based host keeps for a hosted VST3, and the parameter tree as
// plain XML text are read too.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QuellionAudioProcessor;

namespace quellion::render
{
/** True when the bytes are a state the processor restores (its parameter tree inside). */
bool isProcessorState (const std::vector<std::uint8_t>& bytes);

/** The processor state inside any of the forms above, or nothing. */
std::optional<std::vector<std::uint8_t>> processorStateFrom (const std::vector<std::uint8_t>& fileBytes);

/** Reads a state file; on failure returns nothing and sets problem to a short phrase. */
std::optional<std::vector<std::uint8_t>> loadStateFile (const std::filesystem::path& path, std::string& problem);

/** What the processor's getStateInformation writes now. */
std::vector<std::uint8_t> captureState (QuellionAudioProcessor& processor);
} // namespace quellion::render
