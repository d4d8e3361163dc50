#pragma once

// What a render tells its user: the text summary of each file, the clipping note with its advice,
// and the whole run as one JSON document for scripts and batch logs.

#include "RenderJob.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quellion::render
{
/** "449 samples clipped in the 24-bit output: left 449, up to +2.21 dBFS; right none"; empty
    when nothing clipped. */
std::string clipText (const Job& job, const JobResult& result);

/** What to do about clipping: float output, or how much less input gain. Empty when nothing
    clipped. */
std::string clipAdvice (const Job& job, const JobResult& result);

/** The lines printed for a rendered file. */
std::string summaryText (const Job& job, const JobResult& result);

/** An input the run left alone on purpose, and why. */
struct SkippedFile
{
    std::filesystem::path path;
    std::string reason;
};

/** One input of a run: its job and result once it ran, or why it never became a job. */
struct FileOutcome
{
    std::filesystem::path input;
    const Job* job = nullptr;
    const JobResult* result = nullptr;
    std::filesystem::path problemFile;
    std::string problem;
};

/** The whole run as one JSON document, with a line end. */
std::string runJson (const std::vector<FileOutcome>& files, const std::vector<SkippedFile>& skipped, int exitCode, bool interrupted,
                     const std::string& version);

/** A JSON string literal, quotes included; bytes that are not UTF-8 become U+FFFD. */
std::string jsonString (const std::string& text);
} // namespace quellion::render
