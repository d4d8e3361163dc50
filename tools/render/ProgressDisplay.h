#pragma once

// Progress bars on the terminal: one line per file being rendered and one for the whole run,
// redrawn in place. Only used when stderr is a terminal; other text is printed between a clear()
// and the next draw().

#include "RenderJob.h"

#include <deque>
#include <string>
#include <vector>

namespace quellion::render
{
class ProgressDisplay
{
public:
    ProgressDisplay (const std::deque<JobProgress>& progress, const std::vector<std::string>& labels);
    ~ProgressDisplay() { clear(); }

    /** True when stderr is a terminal that understands cursor movement. */
    static bool terminalWanted();

    void draw();
    void clear();

private:
    const std::deque<JobProgress>& progress;
    std::vector<std::string> labels;
    int linesShown = 0;
};
} // namespace quellion::render
