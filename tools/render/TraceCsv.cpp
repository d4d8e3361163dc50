/*
 * Writes the per-block trace as CSV. traceColumns builds the column names once, traceHeader joins
 * them into the header line, and traceRow writes one block's values in the same order. The column
 * list and the sequence of add calls must be changed together, or values will sit under the wrong
 * heading.
 */
#include "TraceCsv.h"

#include "NumberText.h"

namespace quellion::render
{
const std::vector<std::string>& traceColumns()
{
    // The lambda runs once, on the first call, and every later call returns the same list.
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> names { "block", "start_frame", "frames", "end_time_s", "focus", "followed_focus", "guide_low", "guide_high",
                                         "guide_amount", "auto_gain_db" };
        // Each band gets a gain column and then a frequency column, both named from its base
        // frequency and in low-to-high order.
        for (const auto k : bands::lowToHigh)
            names.push_back ("gain_" + std::to_string (bands::baseHertz (k)) + "_db");
        for (const auto k : bands::lowToHigh)
            names.push_back ("freq_" + std::to_string (bands::baseHertz (k)) + "_hz");
        for (const auto* name : { "input_level_left", "input_level_right", "output_level_left", "output_level_right" })
            names.emplace_back (name);
        return names;
    }();
    return columns;
}

std::string traceHeader()
{
    std::string line;
    for (const auto& name : traceColumns())
        line += (line.empty() ? "" : ",") + name;
    return line + "\n";
}

std::string traceRow (std::int64_t blockIndex, const BlockTrace& trace, double sampleRate)
{
    std::string line;
    line.reserve (320);
    const auto add = [&line] (const std::string& text) {
        line += text;
        line += ',';
    };

    add (std::to_string (blockIndex));
    add (std::to_string (trace.startFrame));
    add (std::to_string (trace.frames));
    // The block's end time in seconds: start 44100, frames 512 and rate 44100 give 44612 / 44100,
    // written as 1.011610.
    add (fixedText ((double) (trace.startFrame + trace.frames) / sampleRate, 6));
    add (shortestText (trace.focusPercent));
    add (shortestText (trace.followedFocusPercent));
    add (shortestText (trace.guideLow));
    add (shortestText (trace.guideHigh));
    add (shortestText (trace.guideAmount));
    add (shortestText (trace.engine.autoGainDb));
    for (const auto k : bands::lowToHigh)
        add (shortestText (trace.engine.dynamicGainsDb[k]));
    for (const auto k : bands::lowToHigh)
        add (shortestText (trace.engine.dynamicFrequencies[k]));
    add (shortestText (trace.inputLevelLeft));
    add (shortestText (trace.inputLevelRight));
    add (shortestText (trace.outputLevelLeft));
    add (shortestText (trace.outputLevelRight));

    // Every add appends a comma, so the last one is replaced by the line end.
    line.back() = '\n';
    return line;
}
} // namespace quellion::render
