// SPDX-License-Identifier: GPL-3.0-or-later
// Filling the conversion engine's options for one job: input and output, the picture edits as filter
// text, frame size and rate, the job's profile, volume, aspect, bit rates, channels, trim and stream maps.
#pragma once

#include <string>

class TAVConverter;
class TAVConvertOptions;
struct TOneFile;

// Puts back the options the engine had before its first job (initial): every value of the options,
// including the size limit, the forced frame rate and the run-time settings; whether the engine runs
// synchronously stays as it is. Each job is filled from there, so nothing of an earlier job is left.
void ResetToInitialOptions(TAVConvertOptions& options, const TAVConvertOptions& initial);

// The job's picture edits (crop, flips, rotation) as filter text, e.g. "crop=690:576:10:0,vflip,rotate=1.57".
std::string JobVideoFilters(const TOneFile& job);
struct TFrameSize {
    int Width = 0;
    int Height = 0;
};
// The size a picture of width x height keeps on a target without a size of its own: a picture larger
// than 1920 on its longer side is brought down to 1280 on that side with its aspect kept; both sides
// even, as 4:2:0 encoders need (853x479 gives 852x478). 0 x 0 for an unknown size.
TFrameSize KeptFrameSize(int width, int height);
// The job's picture as the encoder would get it unscaled: the source's picture upright (a phone video
// turned by its display rotation), less the job's crop.
TFrameSize JobPictureSize(const TOneFile& job);
// The volume filter text for a volume of 0..255 (255 = unchanged level).
std::string VolumeFilter(int volume);
// The container an extracted audio stream is copied into: the one the output file's extension names
// (".aac" ADTS, ".m4a", ".mp3", ".ac3", ".opus", ".ogg", ".flac", ".wma" ASF, ".wav", ".mka" ...) when
// it can hold the sound of that FFmpeg codec id; empty when it cannot or the extension names none.
std::string ExtractOutputFormat(int codecId, const std::string& outputFile);

// Fills the engine for the job; updates the job's VideoFilters and its working profile's frame rate and
// (from a size chosen in its edits) frame size. A target without a size of its own gets the kept size of
// the job's picture. The job must have a working profile.
void FillEngineForJob(TAVConverter& engine, TOneFile& job);
