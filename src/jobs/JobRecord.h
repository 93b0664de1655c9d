// SPDX-License-Identifier: GPL-3.0-or-later
// One conversion job: its source, what the probe found in it, its output choice and every per-job edit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TAVCustomVideoProfile;

// One probed stream. An audio entry uses the first group of fields, a video entry the second; texts a
// stream does not fill hold "-".
struct TFFProbe {
    // audio
    int32_t CodecID = 0;
    std::string CodecName = "-";
    int32_t Channels = 0;
    std::string ChannelsText = "-";
    int32_t SampleRate = 0;
    std::string SampleRateText = "-";
    int32_t BitRate = 0;  // bit/s, 0 when unknown (video entries too)
    std::string BitRateText = "-";
    int64_t Duration = 0;  // milliseconds
    std::string DurationText = "-";
    std::string Language;
    // video
    std::string VideoEncoder = "-";
    std::string FrameRateText = "-";
    double CodecFrameRate = 0;
    std::string VideoBitRateText = "-";
    std::string FrameSizeText = "-";
    std::string AspectText = "-";
    double Aspect = 0;          // display aspect: width x pixel aspect / height
    int64_t VideoDuration = 0;  // milliseconds
    std::string VideoDurationText = "-";
    int32_t Width = 0;  // as stored in the file
    int32_t Height = 0;
    int32_t Rotation = 0;  // degrees the picture is turned clockwise to be shown upright (0, 90, 180, 270)
    // every entry
    int32_t StreamIndex = 0;
};

// The picture's size as players show it: width and height swapped by a quarter turn.
inline bool TurnedSideways(const TFFProbe& video)
{
    return video.Rotation == 90 || video.Rotation == 270;
}
inline int32_t UprightWidth(const TFFProbe& video)
{
    return TurnedSideways(video) ? video.Height : video.Width;
}
inline int32_t UprightHeight(const TFFProbe& video)
{
    return TurnedSideways(video) ? video.Width : video.Height;
}

constexpr int kMaxProbeStreams = 21;

// The streams of one kind, indexed 0 .. kMaxProbeStreams - 1 like a fixed array of that size, but holding
// only the entries that were written: reading one that never was gives an unset entry (texts "-"), and
// writing one makes it (and those before it). References to entries stay valid while more are made.
class TProbeStreams {
public:
    TProbeStreams() = default;
    TProbeStreams(const TProbeStreams& other) { *this = other; }
    TProbeStreams(TProbeStreams&&) noexcept = default;
    TProbeStreams& operator=(const TProbeStreams& other);
    TProbeStreams& operator=(TProbeStreams&&) noexcept = default;

    TFFProbe& operator[](size_t index);
    const TFFProbe& operator[](size_t index) const;
    // How many entries were made (never more than kMaxProbeStreams).
    size_t Made() const { return FEntries.size(); }

private:
    std::vector<std::unique_ptr<TFFProbe>> FEntries;
};

// What one probed input contains.
struct TProbeInfo {
    int64_t Duration = 0;  // milliseconds
    std::string DurationText;
    int64_t FileSize = 0;  // bytes; 0 for a "stream:" input
    int32_t VideoCount = 0;
    int32_t AudioCount = 0;
    int32_t SubtitleCount = 0;
    TProbeStreams Audio;
    TProbeStreams Video;
    TProbeStreams Subtitle;
    // Cover pictures (album art) are no video streams; the first one is described like a video entry.
    int32_t CoverCount = 0;
    TFFProbe Cover;
    // DVD jobs
    std::string DVDPath;
    int32_t DVDTitle = 0;
    int32_t DVDFromChapter = 0;
    int32_t DVDToChapter = 0;
    int32_t DVDAudioID = 0;
    int32_t DVDSubtitleID = 0;
    double DVDSeconds = 0;
};

// Output settings of a job.
struct TOpcje {
    std::shared_ptr<TAVCustomVideoProfile> Profile;  // the job's own working copy
    std::string OutputFile;
    uint8_t Started = 0;
    uint8_t OutputChosen = 0;
    uint8_t AudioDisabled = 0;
    uint8_t VideoDisabled = 0;
    std::string VideoFilters;
};

// Picture settings written by the video dialog.
struct TVideoEdit {
    int32_t Norm = 0;                // 0 "Auto", 1 "PAL", 2 "NTSC"
    std::string FrameSize = "Auto";  // "Auto" or "WxH[ - label]"
    int32_t FrameRate = 0;           // index into "Auto,14.99,20,23.97,24,25,29.97,30"
    int32_t AspectRatio = 0;         // index into "Auto,4:3,16:9,37:20,47:20"
    int32_t BitrateTolerance = 0;    // 0 = Auto
    uint8_t HFlip = 0;
    uint8_t VFlip = 0;
    int32_t CropLeft = 0;
    int32_t CropRight = 0;
    int32_t CropTop = 0;
    int32_t CropBottom = 0;
    uint8_t Trim = 0;
    int64_t TrimStart = 0;     // milliseconds
    int64_t TrimStop = 0;      // milliseconds
    double TrimStartTime = 0;  // date-time values of the dialog's time pickers (days)
    double TrimStopTime = 0;
    int32_t Preset = 0;
    int32_t Rotation = 0;  // whole degrees, 0 = none
    bool operator==(const TVideoEdit&) const = default;
};

constexpr int32_t kListKeyNew = 999;
constexpr int32_t kListKeyDone = 888;

// TOneFile::JoinPart: kept for the job record's layout. A join without encoding now runs once over all
// its clips (one run, as a join with encoding), so no job is a numbered part of one; it stays kJoinNoPart.
constexpr int32_t kJoinNoPart = 0;

// Where a job stands. A job that was converting when the program ended is interrupted when the list is
// read again; a failed or interrupted job can be run again as it is.
enum class TJobState { Waiting, Converting, Done, Stopped, Failed, Interrupted };
constexpr int kJobStateCount = 6;

// The state's name in saved job lists and in movelta-cli's results ("waiting", "converting" ...).
const char* JobStateName(TJobState state);
// The state of a name; false for a name that is none.
bool JobStateFromName(const std::string& name, TJobState& state);

struct TOneFile {
    uint8_t Used = 1;
    std::string FileName;
    int64_t Duration = 0;  // milliseconds
    uint8_t SubtitleOn = 0;
    std::string SubtitleFile;
    int64_t FileSize = 0;
    std::string ConvertTo;
    int32_t Progress = 0;
    uint8_t Converting = 0;
    uint8_t StoppedByUser = 0;
    int32_t ListKey = kListKeyNew;
    TOpcje Opcje;
    TVideoEdit VideoEdit;
    uint8_t AdjustVolume = 0;
    int32_t Volume = 255;
    int32_t AudioStream = 0;
    TProbeInfo Source;
    TProbeInfo Converted;
    uint8_t IsDVD = 0;
    uint8_t IsAudioCD = 0;
    int64_t TrackStart = 0;  // microseconds
    int64_t TrackEnd = 0;
    int64_t TrackLength = 0;
    std::string CDDrive;  // the drive (device or image) of an audio-CD job
    int32_t JoinPart = kJoinNoPart;
    int32_t JoinCurrent = 0;
    double JoinedSeconds = 0;
    int64_t JoinDuration = 0;              // milliseconds
    TJobState State = TJobState::Waiting;  // a failed job is never done, whatever Progress shows
    std::string Reason;                    // why its last conversion failed
    std::string Notice;                    // a completed conversion's note: where its source was damaged
};
