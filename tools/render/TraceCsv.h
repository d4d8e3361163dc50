#pragma once

// The per-block trace as CSV: one header line, then one row per processed block. Numbers are
// written in their shortest exact form, so every value parses back to the float the engine had.

#include "OfflineRender.h"

#include <string>
#include <vector>

namespace quellion::render
{
/** The column names, in order. Bands appear low to high (bands::lowToHigh), named by their base
    frequency: gain_320_db, ..., freq_320_hz, ... */
const std::vector<std::string>& traceColumns();

/** The header line, with its line end. */
std::string traceHeader();

/** One row for a block, with its line end. blockIndex counts from 0. */
std::string traceRow (std::int64_t blockIndex, const BlockTrace& trace, double sampleRate);
} // namespace quellion::render
