// SPDX-License-Identifier: GPL-3.0-or-later
// Filling the conversion engine's options for one job: input and output, the picture edits as filter
// text, frame size and rate, the job's profile, volume, aspect, bit rates, channels, trim and stream maps.
#pragma once

#include <string>

class TAVConverter;
struct TOneFile;

// The job's picture edits (crop, flips, rotation) as filter text, e.g. "crop=690:576:10:0,vflip,rotate=1.57".
std::string JobVideoFilters(const TOneFile& job);
// The volume filter text for a volume of 0..255 (255 = unchanged level).
std::string VolumeFilter(int volume);
// The container an extracted audio stream is copied into, by its FFmpeg codec id.
std::string ExtractOutputFormat(int codecId);

// Fills the engine for the job; updates the job's VideoFilters and its working profile's frame rate and
// size. The job must have a working profile.
void FillEngineForJob(TAVConverter& engine, TOneFile& job);
