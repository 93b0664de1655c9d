// SPDX-License-Identifier: GPL-3.0-or-later
// movelta-cli convert: the files (or a DVD title, or the tracks of an audio CD) become checked jobs as in
// the desktop program, the options are applied to every job, and the batch runs. Exit status 0 when every
// job completed; 130, 143 or 129 after Ctrl+C, SIGTERM or SIGHUP (the running job stops with a valid
// file, the batch ends); 2 for options that name nothing valid, and for an output that exists (unless
// --overwrite) or is one of the sources; else 1. With --print-options nothing is converted or written:
// each job is filled as for its conversion and printed as one line of JSON (EngineOptionsJson.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

struct TConvertRequest {
    std::vector<std::string> Files;
    std::string To;
    std::string Action = "convert";
    std::string Output;
    bool Overwrite = false;  // an existing output file may be replaced
    std::string Trim, Crop, Size, Fps, Aspect;
    std::optional<int> Rotate, AudioStream, Volume, WatermarkOpacity;
    std::optional<int> Loudness;
    std::string
        SaveTarget;  // the first job's settings kept as an own target of this name  // LUFS: the sound levelled to it in two passes
    bool HFlip = false, VFlip = false, NoAudio = false, NoVideo = false, NoSubtitles = false;
    std::string Subtitles;
    std::optional<std::string> Watermark;
    bool NoWatermark = false;
    // A DVD title as the job (instead of files).
    std::string Dvd;
    int Title = 1;
    std::string Chapters;  // "A-B"
    int DvdAudio = 0;
    // An audio CD as the jobs, one per track (instead of files).
    std::string Cd;         // a drive or a .cue/.toc image
    std::string Tracks;     // "1,3-5"; empty: every audio track
    std::string OutputDir;  // where the tracks' files go; empty: the current folder
    // Nothing is converted: each job's engine settings and overlay are written as one line of JSON.
    bool PrintOptions = false;
    // How many jobs convert at once: a number from 1 or "auto" (sound-only jobs as many as the cores,
    // jobs with picture one at a time). A join or an addition of audio is one job.
    std::string Jobs = "1";
};

int RunConvert(const TConvertRequest& request);
