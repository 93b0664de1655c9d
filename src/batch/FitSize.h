// SPDX-License-Identifier: GPL-3.0-or-later
// Making a job's output fit a size: the video bit rate of a two-pass H.264 job from the job's length
// after trims, with the sound's share and a margin for the container and the encoder's aim taken off
// first; or, when what is left is below a watchable rate, the smallest size that works.
#pragma once

#include <cstdint>
#include <string>

// The lowest video rate a "Fit a size" job is made at; below it the job is refused.
inline constexpr int64_t kWatchableVideoBitrate = 200000;
// The share of the size kept back for the container and for the encoder missing its aim.
inline constexpr double kFitSizeMargin = 0.06;

struct TFitSizePlan {
    bool Fits = false;
    int64_t VideoBitrate = 0;   // bit/s, when it fits
    int64_t SmallestBytes = 0;  // when it does not: the smallest size that works, in whole MB of 1048576 bytes
};

// The plan for a job of lengthMs whose sound is encoded at audioBitrate bit/s (0: no sound) that must fit
// targetBytes. An unknown length (0 or less) fits at the watchable rate.
TFitSizePlan PlanFitSize(int64_t targetBytes, int64_t lengthMs, int64_t audioBitrate);
// "8 MB", "0.5 MB": a size in MB of 1048576 bytes, without decimals that are zero.
std::string MegabytesText(int64_t bytes);
// The file the encoder keeps its first pass's statistics in for the job writing output: beside the
// system's temporary files, one per output, so jobs never read another's.
std::string PassLogFile(const std::string& output);
// Removes the statistics files of a pass log (the encoder may write several beside it).
void RemovePassLog(const std::string& passLog);
