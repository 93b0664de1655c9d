// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/JobEngineFill.h"

#include "engine/AVConverter.h"
#include "jobs/EditForms.h"
#include "jobs/OutputChoice.h"
#include "jobs/JobRecord.h"
#include "texts/TextFormats.h"
#include "profiles/AVProfile.h"

#include <algorithm>
#include <filesystem>
#include <cctype>
#include <cmath>
#include <limits>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

constexpr const char* kAspectList = "Auto,4:3,16:9,37:20,47:20";
// A picture kept at the source's size that is larger than this on its longer side ...
constexpr int kLargestKeptSide = 1920;
// ... is brought down to this on that side.
constexpr int kReducedSide = 1280;

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "%.2f" with a point as the decimal separator whatever the locale.
std::string PointFixed(double v, int decimals)
{
    std::string s = Format("%.*f", decimals, v);
    std::replace(s.begin(), s.end(), ',', '.');
    return s;
}

void ClearTexts(TAVConvertOptions& o)
{
    o.AudioOptions().AudioCodecName.clear();
    o.AudioOptions().AudioLanguage.clear();
    o.VideoOptions().VideoCodecName.clear();
    o.VideoOptions().VideoLanguage.clear();
    o.VideoOptions().VideoRcOverrideString.clear();
    o.SubtitleOptions().SubtitleLanguage.clear();
    o.SubtitleOptions().SubtitleCodecName.clear();
    o.FilterOptions().VideoFilters.clear();
    o.FilterOptions().AudioFilters.clear();
    o.FilterOptions().VideoBitstreamFilters.clear();
    o.FilterOptions().AudioBitstreamFilters.clear();
    o.OutputFormat.clear();
}

const TFFProbe& ChosenAudio(const TOneFile& job)
{
    int i = std::clamp(job.AudioStream, 0, kMaxProbeStreams - 1);
    return job.Source.Audio[size_t(i)];
}

}  // namespace

void ResetToInitialOptions(TAVConvertOptions& o, const TAVConvertOptions& initial)
{
    o.Assign(initial);
    o.LimitFileSize = initial.LimitFileSize;
    o.VideoOptions().ForceFPS = initial.VideoOptions().ForceFPS;
    o.ProgramID = initial.ProgramID;
    o.RateEmu = initial.RateEmu;
    o.SwsFlags = initial.SwsFlags;
    o.MaxDataFrames = initial.MaxDataFrames;
    o.CopyInitialNonkeyframes = initial.CopyInitialNonkeyframes;
    o.InputTSOffset = initial.InputTSOffset;
    o.InputTSScale = initial.InputTSScale;
    o.ForceSeek = initial.ForceSeek;
}

std::string JobVideoFilters(const TOneFile& job)
{
    const TVideoEdit& e = job.VideoEdit;
    std::string f;
    auto add = [&f](const std::string& entry) { f += (f.empty() ? "" : ",") + entry; };
    if (e.CropLeft > 0 || e.CropRight > 0 || e.CropTop > 0 || e.CropBottom > 0) {
        // The engine turns a rotated source upright before these edits.
        const TFFProbe& v = job.Source.Video[0];
        add(Format("crop=%d:%d:%d:%d", UprightWidth(v) - e.CropLeft - e.CropRight,
                   UprightHeight(v) - e.CropTop - e.CropBottom, e.CropLeft, e.CropTop));
    }
    if (e.VFlip)
        add("vflip");
    if (e.HFlip)
        add("hflip");
    if (e.Rotation != 0)
        add("rotate=" + PointFixed(e.Rotation * M_PI / 180, 2));
    return f;
}

TFrameSize KeptFrameSize(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {0, 0};
    const int longer = std::max(width, height);
    if (longer > kLargestKeptSide) {
        const double scale = double(kReducedSide) / longer;
        width = static_cast<int>(std::lround(width * scale));
        height = static_cast<int>(std::lround(height * scale));
    }
    auto even = [](int side) { return std::max(2, side - side % 2); };
    return {even(width), even(height)};
}

TFrameSize JobPictureSize(const TOneFile& job)
{
    const TFFProbe& v = job.Source.Video[0];
    const TVideoEdit& e = job.VideoEdit;
    return {UprightWidth(v) - std::max(0, e.CropLeft) - std::max(0, e.CropRight),
            UprightHeight(v) - std::max(0, e.CropTop) - std::max(0, e.CropBottom)};
}

std::string VolumeFilter(int volume)
{
    return "volume=" + PointFixed(volume / 255.0, 1);
}

std::string ExtractOutputFormat(int codecId, const std::string& outputFile)
{
    // Containers made for one kind of sound name the kinds they hold; the others are asked of FFmpeg.
    struct TContainer {
        const char* Extension;
        const char* Format;
        std::vector<AVCodecID> Holds;
    };
    static const TContainer kContainers[] = {
        {".aac", "adts", {AV_CODEC_ID_AAC}},
        {".m4a", "ipod", {}},
        {".mp4", "mp4", {}},
        {".mp3", "mp3", {AV_CODEC_ID_MP3}},
        {".ac3", "ac3", {AV_CODEC_ID_AC3}},
        {".opus", "opus", {AV_CODEC_ID_OPUS}},
        {".ogg", "ogg", {AV_CODEC_ID_OPUS, AV_CODEC_ID_VORBIS, AV_CODEC_ID_FLAC, AV_CODEC_ID_SPEEX}},
        {".oga", "ogg", {AV_CODEC_ID_OPUS, AV_CODEC_ID_VORBIS, AV_CODEC_ID_FLAC, AV_CODEC_ID_SPEEX}},
        {".flac", "flac", {AV_CODEC_ID_FLAC}},
        {".amr", "amr", {AV_CODEC_ID_AMR_NB, AV_CODEC_ID_AMR_WB}},
        {".wma", "asf", {}},
        {".wav", "wav", {}},
        {".mka", "matroska", {}},
        {".rm", "rm", {}},
    };
    const std::string ext = Lower(std::filesystem::path(outputFile).extension().string());
    const AVCodecID codec = AVCodecID(codecId);
    for (const TContainer& c : kContainers) {
        if (ext != c.Extension)
            continue;
        const bool holds = c.Holds.empty() ? avformat_query_codec(av_guess_format(c.Format, nullptr, nullptr), codec,
                                                                  FF_COMPLIANCE_NORMAL) == 1
                                           : std::find(c.Holds.begin(), c.Holds.end(), codec) != c.Holds.end();
        return holds ? c.Format : "";
    }
    return {};
}

namespace {

void SetInputAndOutput(TAVConverter& engine, const TOneFile& job)
{
    TAVConvertOptions& o = engine.ConvertOptions();
    ClearTexts(o);
    o.InputFormats.Clear();
    engine.InputFiles.Clear();
    engine.InputFiles.Add(job.FileName);
    engine.OutputFiles.Clear();
    engine.OutputFiles.Add(job.Opcje.OutputFile);
}

// The frame rate of the job's edits (the list's order is the profile's). "Auto" keeps the rate of the chosen
// target, so device presets (NTSC DVD, 3GPP ...) keep theirs unless the user picked another.
void ApplyEditedFrameRate(TAVCustomVideoProfile& profile, const TOneFile& job)
{
    if (job.VideoEdit.FrameRate > 0)
        profile.FrameRate = static_cast<TCustomFrameRate>(std::clamp(job.VideoEdit.FrameRate, 0, 7));
}

// A frame size chosen in the job's edits ("640x360 - 16:9") becomes the profile's.
void ApplyEditedFrameSize(TAVCustomVideoProfile& profile, const TOneFile& job)
{
    std::string size = job.VideoEdit.FrameSize;
    if (job.Source.VideoCount <= 0 || size == "Auto")
        return;
    size_t blank = size.find(' ');
    if (blank != std::string::npos && blank > 0)
        size = size.substr(0, blank);
    size_t x = size.find('x');
    if (x != std::string::npos) {
        profile.FrameWidth = std::atoi(size.substr(0, x).c_str());
        profile.FrameHeight = std::atoi(size.substr(x + 1).c_str());
    }
}

void ResetPerJobOptions(TAVConvertOptions& o)
{
    o.OutputOptions.Clear();
    o.StreamMaps.Clear();
    o.AudioOptions().AudioDisable = false;
    o.VideoOptions().VideoDisable = false;
    o.FilterOptions().VideoFilters.clear();
    o.FilterOptions().AudioFilters.clear();
    o.AudioOptions().AudioStreamCopy = false;
    o.VideoOptions().VideoStreamCopy = false;
}

// A target without a size of its own gets the job's picture size, so no earlier job's size is left in the
// engine; a size of the target's own or of the job's edits stays as it is.
void SetKeptFrameSize(TAVConvertOptions& o, const TAVCustomVideoProfile& profile, const TOneFile& job)
{
    if (job.Source.VideoCount <= 0 || (profile.FrameWidth > 0 && profile.FrameHeight > 0))
        return;
    const TFrameSize picture = JobPictureSize(job);
    const TFrameSize kept = KeptFrameSize(picture.Width, picture.Height);
    o.VideoOptions().FrameWidth = kept.Width;
    o.VideoOptions().FrameHeight = kept.Height;
}

// The profile's choice lists among its option lines are no options for the engine.
void RemoveChoiceLines(TAVConvertOptions& o)
{
    for (int i = o.OutputOptions.Count() - 1; i >= 0; --i) {
        const std::string& line = o.OutputOptions[i];
        for (const char* name : {"SampleRate=", "AudioChannels=", "AudioBitRate=", "VideoFrameSize=", "VideoEncoder=",
                                 "FitSize=", "Loudness="})
            if (line.find(name) != std::string::npos) {
                o.OutputOptions.Delete(i);
                break;
            }
    }
}

// The entry of the aspect list at the index, or "" past its end.
std::string AspectEntry(int index)
{
    const std::string list = kAspectList;
    size_t start = 0;
    for (int n = 0;; ++n) {
        size_t comma = list.find(',', start);
        if (n == index)
            return list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (comma == std::string::npos)
            return {};
        start = comma + 1;
    }
}

void SetAspectAndVideoBitrate(TAVConvertOptions& o, const TOneFile& job)
{
    if (job.Source.VideoCount <= 0)
        return;
    const std::string aspect = AspectEntry(job.VideoEdit.AspectRatio);
    size_t colon = aspect.find(':');
    if (Lower(aspect) != "auto" && colon != std::string::npos) {
        float a = std::strtof(aspect.substr(0, colon).c_str(), nullptr);
        float b = std::strtof(aspect.substr(colon + 1).c_str(), nullptr);
        o.VideoOptions().FrameAspectRatio = b != 0 ? a / b : 0;
    } else {
        o.VideoOptions().FrameAspectRatio = 0;
    }
    // A target of constant quality has no bit rate: the encoder's quality scale decides the size.
    const TAVCustomVideoProfile& profile = *job.Opcje.Profile;
    const bool constantQuality = ConstantQuality(profile.Options) >= 0 && QualityScaleOf(profile.VideoEncoder).Exists();
    if (constantQuality) {
        o.VideoOptions().Bitrate = 0;
        o.SetAdvancedOption("b", "0");  // the encoder's default rate would cap the quality
    } else if (o.VideoOptions().Bitrate == 0) {
        o.VideoOptions().Bitrate = job.Source.Video[0].Width * 2000;
    }
    // "Disable Video" of the video dialog: converted without picture.
    if (job.Opcje.VideoDisabled)
        o.VideoOptions().VideoDisable = true;
}

void SetAudioSettings(TAVConvertOptions& o, const TAVCustomVideoProfile& profile, const TOneFile& job)
{
    if (job.Source.AudioCount <= 0)
        return;
    TAudioOptions& a = o.AudioOptions();
    a.AudioDisable = job.Opcje.AudioDisabled != 0;
    if (a.Bitrate == 0)
        a.Bitrate = 128000;
    // A lossless target keeps the source's rate: resampling would be the only change made to the sound.
    if (a.AudioSampleRate == 0 && AudioEncoderIsLossless(profile.AudioEncoder))
        a.AudioSampleRate = ChosenAudio(job).SampleRate;
    if (a.AudioSampleRate == 0)
        a.AudioSampleRate = 44100;
    a.AudioChannels = 0;
    int channels = ChosenAudio(job).Channels;
    if (profile.Options.IndexOf("AudioChannels=Auto,mono") >= 0)
        a.AudioChannels = 1;
    else if (profile.Options.IndexOf("AudioChannels=Auto,mono,stereo") >= 0 && channels != 1)
        a.AudioChannels = 2;
    else if (channels == 1 || channels == 2 || channels == 3)
        a.AudioChannels = channels;
    else if (channels == 4)
        a.AudioChannels = 6;
}

// The start goes back to 0 for an untrimmed job (a trimmed or audio-CD job before it moved it).
void SetTrim(TAVConvertOptions& o, const TOneFile& job)
{
    o.RecordingTime = std::numeric_limits<int64_t>::max();
    o.StartTime = 0;
    if (job.VideoEdit.Trim) {
        o.StartTime = job.VideoEdit.TrimStart * 1000;
        o.RecordingTime = (job.VideoEdit.TrimStop - job.VideoEdit.TrimStart) * 1000;
    }
}

// The chosen audio stream, and no picture for a sound-only target.
void SetStreamMaps(TAVConvertOptions& o, const TOneFile& job)
{
    if (!o.AudioOptions().AudioDisable && job.AudioStream > 0) {
        o.StreamMaps.Add("0:0");
        o.StreamMaps.Add("0:" + std::to_string(job.AudioStream + 1));
    }
    if (IsSoundOnlyJob(job)) {
        o.VideoOptions().VideoDisable = true;
        o.StreamMaps.Clear();
        if (job.AudioStream > 0)
            o.StreamMaps.Add("0:" + std::to_string(job.AudioStream + 1));
    }
}

}  // namespace

void FillEngineForJob(TAVConverter& engine, TOneFile& job)
{
    TAVConvertOptions& o = engine.ConvertOptions();
    TAVCustomVideoProfile& profile = *job.Opcje.Profile;

    SetInputAndOutput(engine, job);
    job.Opcje.VideoFilters = JobVideoFilters(job);
    ApplyEditedFrameRate(profile, job);
    ApplyEditedFrameSize(profile, job);
    ResetPerJobOptions(o);
    if (profile.Extension() != "extract")
        profile.ApplyProfile(o);
    SetKeptFrameSize(o, profile, job);
    if (job.AdjustVolume)
        o.FilterOptions().AudioFilters = VolumeFilter(job.Volume);
    RemoveChoiceLines(o);
    SetAspectAndVideoBitrate(o, job);
    SetAudioSettings(o, profile, job);
    SetTrim(o, job);
    SetStreamMaps(o, job);
    o.FilterOptions().VideoFilters = job.Opcje.VideoFilters;
    job.JoinPart = 0;
}
