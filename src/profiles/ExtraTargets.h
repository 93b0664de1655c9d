// SPDX-License-Identifier: GPL-3.0-or-later
// Targets offered after the built-in catalogue: today's efficient video formats, music formats that keep
// tags, cover and channel layout, and H.264 files made to fit a size. Each is a profile of the same model,
// in categories of its own after the catalogue's, so the catalogue's entries and order stay as they are.
#pragma once

#include "profiles/AVProfile.h"

#include <string>

inline constexpr const char* kEfficientVideoCategory = "Efficient video";
inline constexpr const char* kMusicCategory = "Music";
inline constexpr const char* kFitSizeCategory = "Fit a size";

// Appends the three categories and their profiles to the list.
void LoadExtraTargets(TAVProfileList& List);
// The catalogue followed by the extra targets: what the program offers before the user's own targets.
void LoadOfferedTargets(TAVProfileList& List);

// The option line of a "Fit a size" target: the output's largest size in MB (1 MB = 1048576 bytes),
// e.g. "FitSize=25". It is no option of FFmpeg's: the batch reads it and takes it out.
inline constexpr const char* kFitSizeOption = "FitSize";
// The size in bytes the options ask the output to fit, 0 when they ask none.
int64_t FitSizeBytes(const TStringList& Options);

// The option line that levels the sound's loudness to a target in LUFS, e.g. "Loudness=-16". It is no
// option of FFmpeg's either: the batch measures the sound first and then applies the level.
inline constexpr const char* kLoudnessOption = "Loudness";
// The loudness targets offered: broadcast, podcasts, streaming.
inline constexpr int kLoudnessTargets[] = {-23, -16, -14};
// The target of the options in LUFS, 0 when they level nothing.
int LoudnessTarget(const TStringList& Options);
// Sets (Lufs < 0) or removes (0) the loudness line, keeping the other lines.
void SetLoudnessTarget(TStringList& Options, int Lufs);
