// SPDX-License-Identifier: GPL-3.0-or-later
// Levelling a job's loudness in two passes: the first measures the sound with FFmpeg's loudnorm filter
// (its report comes as a JSON block in the log), the second applies the level with the measured values,
// linearly where the true peak allows, keeping the true peak at most -1 dBTP.
#pragma once

#include <string>

// The true peak the levelled sound is aimed at: half a decibel below the -1 dBTP it must stay under, for
// what a lossy encoder adds to the peaks.
inline constexpr double kLoudnessTruePeak = -1.5;
inline constexpr double kLoudnessRange = 11.0;

struct TLoudnessMeasure {
    bool Valid = false;
    double Integrated = 0;  // LUFS
    double TruePeak = 0;    // dBTP
    double Range = 0;       // LU
    double Threshold = 0;   // LUFS
    double Offset = 0;      // LU
};

// The filter of the measuring pass for a target in LUFS.
std::string LoudnessMeasureFilter(int targetLufs);
// The values of loudnorm's report in the log text of the measuring pass; not Valid when there is none
// or the sound is silent.
TLoudnessMeasure ParseLoudnessReport(const std::string& log);
// The filter of the second pass, back at sampleRate (loudnorm works at 192 kHz).
std::string LoudnessApplyFilter(int targetLufs, const TLoudnessMeasure& measured, int sampleRate);
