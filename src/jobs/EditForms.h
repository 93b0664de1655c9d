// SPDX-License-Identifier: GPL-3.0-or-later
// What the audio and video edit dialogs show for a job (loading a job into them), and the values the
// main window keeps for the preview and the batch: length, source frame rate and picture size.
#pragma once

#include "jobs/JobRecord.h"
#include "profiles/AVProfileTypes.h"

#include <cstdint>
#include <string>
#include <vector>

// A drop-down list: the shown entries, the selected one, and the text in its edit field.
struct TChoiceBox {
    std::vector<std::string> Items;
    int Selected = 0;
    std::string Text;
};

// Choice lists: comma-separated entries; an entry may end in "|" and text that is not shown; the whole
// list may end in "|" and an index, the default entry. The first empty entry ends the list.
// Selects the first entry whose full text equals value; an empty value, "0" or no match selects
// entry 0, or the default entry when the list names one.
TChoiceBox SelectChoice(const std::string& list, const std::string& value);
// The n-th comma-separated entry (from 0); empty beyond the end.
std::string Token(const std::string& list, int n);
// A length in milliseconds as "hh:mm:ss.ff" where ff is the picture number within the second (from 1).
std::string FrameFormat(int64_t ms, double frameRate);
// The picture number within the second used by FrameFormat.
int FrameField(int64_t ms, double frameRate);

// A time picker of the video dialog: its time of day and its date ("yyyy-mm-dd"). Frame carries the
// picture field of the end picker, which a date cannot hold above 31.
struct TTimePicker {
    int64_t TimeMs = 0;
    std::string Date;
    int Frame = 0;
};

struct TAudioForm {
    bool AdjustVolume = false;
    int Volume = 255;
    bool DisableAudio = false;
    TChoiceBox SampleRate, AudioEncoder, Channel, AudioBitRate, AudioStreams;
    bool AudioStreamsEnabled = false;
    int Loudness = 0;  // the level the sound is levelled to, in LUFS; 0 = as it is
};

struct TVideoForm {
    bool VFlip = false, HFlip = false;
    int CropLeft = 0, CropRight = 0, CropTop = 0, CropBottom = 0;
    bool Trim = false;
    TTimePicker TimeStartEdit, TimeEndEdit;
    std::string LTime;         // "00:00:00.00/" + length
    std::string LNewDuration;  // length
    bool PositionEnabled = false;
    bool DisableVideo = false;
    std::string LFileName;
    int Norm = 0;
    int Rotate = 0;
    TChoiceBox FrameSize, FPS, AspectRatio, VideoEncoder, VideoBitRate, BitRateTolerance, VideoPreset;
    // Constant quality instead of the bit rate, on the encoder's own scale (for encoders that have one).
    bool ConstantQuality = false;
    int Quality = 0;
};

// The output size a job's settings let one say in advance: the bit rates over the length (after trims),
// or the size a target must fit; -1 at constant quality, where the picture decides the size.
int64_t EstimatedOutputBytes(int64_t lengthMs, int videoKbps, int audioKbps, bool constantQuality,
                             int64_t fitSizeBytes = 0);

struct TEditForms {
    bool Loaded = false;  // false when the job has no profile: the dialogs stay as they are
    TAudioForm Audio;
    TVideoForm Video;
    int64_t TotalMs = 0;
    double SourceFrameRate = 25.0;
    int SourceWidth = 0;
    int SourceHeight = 0;
};

// The video dialog's container name of a profile format: "Auto" for F_NONE, else the name without "F_"
// ("MKV", "3GP2"); empty outside the enumeration.
std::string ContainerName(TCustomAVFormat format);

// Loading a job into the dialogs.
TEditForms WczytajDoFormy(const TOneFile& job);
