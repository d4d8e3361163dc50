#pragma once

// Plain records the engine shares with its callers: what the focus map holds per analysis band,
// and the constants of one processing mode.

/** The engine's per-band picture of the last processed block. */
struct FocusMapBand
{
    float level = 0.0f;
    float transient = 0.0f;
    float buildup = 0.0f;
};

/** The six constants that make up one processing mode. */
struct ModeConfig
{
    float lowMidCutDb = 0.0f;
    float presenceBoostDb = 0.0f;
    float highBoostDb = 0.0f;
    float midCutDb = 0.0f;
    float buildupThreshold = 0.0f;
    float brightnessTarget = 0.0f;
};
