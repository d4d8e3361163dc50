/*
 * Draws one line per active job and a closing line for the whole run on stderr, reading the atomic
 * counters of the JobProgress deque it holds by reference while the jobs keep updating it. Each
 * draw starts with clear, which moves the cursor up over the lines the previous draw wrote and
 * erases them, so the display is replaced in place. linesShown is the only state carried between
 * calls and tells clear how far to go back. Finished and failed jobs get no line of their own but
 * count fully toward the overall bar.
 */
#include "ProgressDisplay.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

namespace quellion::render
{
namespace
{
// Falls back to 80 columns when the size query fails or reports fewer than 40 columns.
int terminalWidth()
{
    winsize size {};
    if (ioctl (STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 40)
        return size.ws_col;
    return 80;
}

std::string bar (double fraction, int width)
{
    fraction = std::clamp (fraction, 0.0, 1.0);
    // Rounds to the nearest cell: fraction 0.25 at width 30 gives 7.5 + 0.5, so 8 '#' and 22 '.'.
    const auto filled = (int) (fraction * width + 0.5);
    return "[" + std::string ((size_t) filled, '#') + std::string ((size_t) (width - filled), '.') + "]";
}

std::string percent (double fraction)
{
    // Truncates rather than rounds, so 99.9% shows as 99% and 100% appears only when the fraction
    // is exactly 1.
    return std::to_string ((int) (std::clamp (fraction, 0.0, 1.0) * 100.0)) + "%";
}

std::string fitted (const std::string& text, size_t width)
{
    if (text.size() <= width)
        return text + std::string (width - text.size(), ' ');
    // Keeps the end of a long text: a 50-character label at width 12 becomes "..." followed by its
    // last 9 characters.
    return "..." + text.substr (text.size() - (width - 3));
}
} // namespace

ProgressDisplay::ProgressDisplay (const std::deque<JobProgress>& jobs, const std::vector<std::string>& jobLabels)
    : progress (jobs), labels (jobLabels)
{
}

bool ProgressDisplay::terminalWanted()
{
    if (! isatty (STDERR_FILENO))
        return false;
    const auto* term = std::getenv ("TERM");
    // An unset TERM counts as capable; only "dumb" is refused.
    return term == nullptr || std::strcmp (term, "dumb") != 0;
}

void ProgressDisplay::draw()
{
    clear();

    const auto width = terminalWidth();
    // At 80 columns the label takes 26 and the bar 80 - 26 - 20 = 34; at 120 columns the label is
    // capped at 40 and the bar gets 60.
    const auto labelWidth = (size_t) std::clamp (width / 3, 12, 40);
    const auto barWidth = std::max (10, width - (int) labelWidth - 20);

    std::string text;
    int lines = 0;
    double completed = 0.0;
    int finished = 0;

    for (size_t i = 0; i < progress.size(); ++i)
    {
        const auto stage = progress[i].stage.load();
        const auto total = progress[i].framesTotal.load();
        const auto done = progress[i].framesDone.load();
        const auto fraction = total > 0 ? (double) done / (double) total : 0.0;

        if (stage == JobStage::finished || stage == JobStage::failed)
        {
            completed += 1.0;
            ++finished;
            continue;
        }
        if (stage == JobStage::waiting)
            continue;

        // Plotting comes after the output is written, so it counts as a whole file and draws a
        // full bar.
        completed += stage == JobStage::plotting ? 1.0 : fraction;
        const auto status = stage == JobStage::plotting ? std::string ("plotting") : percent (fraction);
        text += "  " + fitted (labels[i], labelWidth) + " " + bar (stage == JobStage::plotting ? 1.0 : fraction, barWidth) + " " + status + "\n";
        ++lines;
    }

    // Four jobs with one finished and one at 50% give (1 + 0.5) / 4, shown as 37%.
    const auto overall = progress.empty() ? 1.0 : completed / (double) progress.size();
    text += "  " + fitted ("all " + std::to_string (finished) + "/" + std::to_string (progress.size()) + " files", labelWidth) + " "
            + bar (overall, barWidth) + " " + percent (overall) + "\n";
    ++lines;

    std::fputs (text.c_str(), stderr);
    std::fflush (stderr);
    linesShown = lines;
}

void ProgressDisplay::clear()
{
    if (linesShown > 0)
    {
        // Up to the first line drawn, then erase everything below.
        std::fprintf (stderr, "\033[%dF\033[J", linesShown);
        std::fflush (stderr);
        // Reset so a second clear without a draw between does not move the cursor up over
        // unrelated text.
        linesShown = 0;
    }
}
} // namespace quellion::render
