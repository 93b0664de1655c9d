// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/EditForms.h"

#include "jobs/OutputNaming.h"
#include "profiles/ExtraTargets.h"
#include "texts/TextFormats.h"
#include "profiles/AVProfile.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace {

// Empty pieces are kept: "a,,b" gives "a", "", "b" and "a," gives "a", "".
std::vector<std::string> SplitCommas(const std::string& list)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(',', start);
        parts.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

// A number as text with "." as decimal separator and no needless digits ("7.4", "128").
std::string NumberText(double value)
{
    char buffer[64];
    // std::to_chars gives the shortest text that reads back exactly, e.g. 128.0 becomes "128".
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Indexed by the TCustomAVFormat value; entry 0 is shown as "Auto" by ContainerName.
const char* const kContainerNames[] = {
    "NONE", "RM",  "MP4", "ASF", "AVI",  "3GP", "3GP2", "FLV",  "MOV",  "PSP", "IPOD",
    "SVCD", "VCD", "VOB", "DVD", "WEBM", "AC3", "MKV",  "OPUS", "FLAC", "WAV",
};

// Time of day in milliseconds and the date of a date-time value (days since 1899-12-30).
TTimePicker PickerOf(double dateTime)
{
    using namespace std::chrono;
    TTimePicker p;
    double days = std::floor(dateTime);
    // The fraction of a day becomes milliseconds, e.g. 0.5 gives 43200000 (noon).
    p.TimeMs = std::llround((dateTime - days) * 86400000.0);
    // Day 0 is 1899-12-30, so a value of 36526 gives 2000-01-01.
    year_month_day ymd{sys_days{1899y / December / 30} + std::chrono::days{static_cast<int>(days)}};
    p.Date = Format("%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                    static_cast<unsigned>(ymd.day()));
    return p;
}

}  // namespace

std::string ContainerName(TCustomAVFormat format)
{
    int i = static_cast<int>(format);
    // A value outside the table gives an empty name.
    if (i < 0 || i >= static_cast<int>(std::size(kContainerNames)))
        return "";
    return i == 0 ? "Auto" : kContainerNames[i];
}

TChoiceBox SelectChoice(const std::string& list, const std::string& value)
{
    TChoiceBox box;
    std::vector<std::string> full;
    // Items show each entry up to its first '|', while matching uses the whole entry; the first
    // empty entry ends the list, so a trailing comma is harmless.
    for (const std::string& entry : SplitCommas(list)) {
        if (entry.empty())
            break;
        full.push_back(entry);
        box.Items.push_back(entry.substr(0, entry.find('|')));
    }
    int found = -1;
    for (size_t i = 0; i < full.size(); ++i)
        if (full[i] == value) {
            found = static_cast<int>(i);
            break;
        }
    // With no usable value, the default index comes from the digits after the list's last '|':
    // "A,B,C|2" selects C; text that is not all digits keeps 0.
    if (value.empty() || value == "0" || found < 0) {
        box.Selected = 0;
        size_t bar = list.rfind('|');
        if (bar != std::string::npos && bar + 1 < list.size()) {
            std::string tail = list.substr(bar + 1);
            if (std::all_of(tail.begin(), tail.end(), [](unsigned char c) { return std::isdigit(c); })) {
                int index = std::atoi(tail.c_str());
                // A default past the end of the items keeps 0.
                if (index < static_cast<int>(box.Items.size()))
                    box.Selected = index;
            }
        }
    } else {
        box.Selected = found;
    }
    // An empty list gives -1 with no text.
    if (box.Items.empty())
        box.Selected = -1;
    else
        box.Text = box.Items[static_cast<size_t>(box.Selected)];
    return box;
}

std::string Token(const std::string& list, int n)
{
    std::vector<std::string> parts = SplitCommas(list);
    // An index outside the list gives "", which SelectChoice treats as no value.
    return n >= 0 && n < static_cast<int>(parts.size()) ? parts[static_cast<size_t>(n)] : "";
}

int FrameField(int64_t ms, double frameRate)
{
    // The frame within the current second, counted from 1: 1500 ms at 25 fps gives 500 / 40 =
    // 12.5, so frame 13.
    return static_cast<int>((ms % 1000) / (1000.0 / frameRate)) + 1;
}

std::string FrameFormat(int64_t ms, double frameRate)
{
    int64_t seconds = ms / 1000;
    // E.g. 3725500 ms at 25 fps gives "01:02:05.13".
    return Format("%.2lld:%.2d:%.2d.%.2d", static_cast<long long>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                  static_cast<int>(seconds % 60), FrameField(ms, frameRate));
}

TEditForms WczytajDoFormy(const TOneFile& job)
{
    TEditForms forms;
    const TAVCustomVideoProfile* profile = job.Opcje.Profile.get();
    // Without a profile the forms come back with Loaded false.
    if (!profile)
        return forms;
    forms.Loaded = true;
    const TStringList& options = profile->Options;

    TAudioForm& a = forms.Audio;
    a.AdjustVolume = job.AdjustVolume != 0;
    a.Volume = job.Volume;
    a.DisableAudio = job.Opcje.AudioDisabled != 0;
    a.SampleRate = SelectChoice(ProfileChoiceList(options, kChoiceSampleRate), std::to_string(profile->SampleRate));
    a.Loudness = LoudnessTarget(options);
    a.AudioEncoder =
        SelectChoice("AAC,WMAV2,AC3,MP2,MP3,PCM_S16LE,RA1,AMR_NB,VORBIS,OPUS,FLAC,ALAC", profile->AudioEncoderName());
    // The stream index is clamped into the probe arrays before indexing them.
    int stream = std::clamp(job.AudioStream, 0, kMaxProbeStreams - 1);
    // The source's channel count picks a word by position, e.g. 2 gives "stereo".
    a.Channel = SelectChoice(ProfileChoiceList(options, kChoiceAudioChannels),
                             Token("Auto,mono,stereo,2.1,4,5,5.1,7,7.1", job.Source.Audio[stream].Channels));
    a.AudioBitRate = SelectChoice(ProfileChoiceList(options, kChoiceAudioBitRate),
                                  profile->AudioBitrate == 0 ? "Auto" : NumberText(profile->AudioBitrate));
    if (job.Source.AudioCount > 0) {
        std::string languages;
        // Languages are joined with a trailing comma, which SelectChoice reads as the end of the
        // list.
        for (int i = 0; i < std::min(job.Source.AudioCount, kMaxProbeStreams); ++i)
            languages += job.Source.Audio[i].Language + ",";
        // The job's stream index picks its language as the selected entry.
        a.AudioStreams = SelectChoice(languages, Token(languages, job.AudioStream));
    }
    a.AudioStreamsEnabled = job.Source.AudioCount > 0;

    TVideoForm& v = forms.Video;
    const TVideoEdit& e = job.VideoEdit;
    v.VFlip = e.VFlip != 0;
    v.HFlip = e.HFlip != 0;
    v.CropRight = e.CropRight;
    v.CropLeft = e.CropLeft;
    v.CropTop = e.CropTop;
    v.CropBottom = e.CropBottom;
    v.Trim = e.Trim != 0;
    v.TimeStartEdit = PickerOf(e.TrimStartTime);
    v.TimeEndEdit = PickerOf(e.TrimStopTime);

    forms.TotalMs = job.Duration;
    const TFFProbe& video = job.Source.Video[0];
    // "-" marks an unknown rate; only a whole-string positive number replaces the default
    // SourceFrameRate.
    if (video.FrameRateText != "-") {
        char* end = nullptr;
        double rate = std::strtod(video.FrameRateText.c_str(), &end);
        if (end != video.FrameRateText.c_str() && *end == '\0' && rate > 0)
            forms.SourceFrameRate = rate;
    }
    // Crops apply to the picture as players show it (a phone video upright).
    forms.SourceWidth = UprightWidth(video);
    forms.SourceHeight = UprightHeight(video);

    std::string length = FrameFormat(forms.TotalMs, forms.SourceFrameRate);
    v.LTime = "00:00:00.00/" + length;
    // A zero start time is shown with the date 2000-01-01.
    if (v.TimeStartEdit.TimeMs == 0)
        v.TimeStartEdit.Date = "2000-01-01";
    // An unset end becomes the source length: 3725500 ms at 25 fps gives 3725000 ms, frame 13 and
    // date "2000-01-13".
    if (v.TimeEndEdit.TimeMs == 0) {
        int frame = FrameField(forms.TotalMs, forms.SourceFrameRate);
        v.TimeEndEdit.TimeMs = forms.TotalMs / 1000 * 1000;
        v.TimeEndEdit.Frame = frame;
        v.TimeEndEdit.Date = Format("2000-01-%.2d", frame);
    }
    v.LNewDuration = length;
    v.PositionEnabled = forms.TotalMs > 0;

    v.DisableVideo = job.Opcje.VideoDisabled != 0;
    v.LFileName = FileNameOnly(job.FileName);
    v.Norm = e.Norm;
    v.Rotate = e.Rotation;
    v.FrameSize = SelectChoice(ProfileChoiceList(options, kChoiceVideoFrameSize), e.FrameSize);
    const std::string fps = "Auto,14.99,20,23.97,24,25,29.97,30";
    v.FPS = SelectChoice(fps, Token(fps, e.FrameRate));
    const std::string aspect = "Auto,4:3,16:9,37:20,47:20";
    v.AspectRatio = SelectChoice(aspect, Token(aspect, e.AspectRatio));
    v.VideoEncoder = SelectChoice(ProfileChoiceList(options, kChoiceVideoEncoder), profile->VideoEncoderName());
    v.VideoBitRate = SelectChoice("Auto,400,600,1200,2000,4000,6000,8000", std::to_string(profile->VideoBitrate));
    // A bitrate missing from the list leaves "Auto" selected but shows the number, e.g. "1500".
    if (v.VideoBitRate.Text == "Auto" && profile->VideoBitrate > 0)
        v.VideoBitRate.Text = std::to_string(profile->VideoBitrate);
    v.BitRateTolerance = SelectChoice("Auto,1000,2000,5000,10000,40000", std::to_string(e.BitrateTolerance));
    if (v.BitRateTolerance.Text == "Auto" && e.BitrateTolerance > 0)
        v.BitRateTolerance.Text = std::to_string(e.BitrateTolerance);
    const TQualityScale scale = QualityScaleOf(profile->VideoEncoder);
    const int quality = ConstantQuality(options);
    // Constant quality is on only when the encoder has a quality scale and the options hold a
    // quality; otherwise the scale's usual value is shown.
    v.ConstantQuality = scale.Exists() && quality >= 0;
    v.Quality = quality >= 0 ? quality : scale.Usual;
    // The profile's container is selected by its name; an empty name from ContainerName finds no
    // match and falls back to the first entry.
    v.VideoPreset = SelectChoice("Auto,MKV,MP4,AVI,WEBM,RM,ASF,3GP,3GP2,FLV,MOV,PSP,IPOD,SVCD,VCD,VOB,DVD,AC3",
                                 ContainerName(profile->Format));
    return forms;
}

int64_t EstimatedOutputBytes(int64_t lengthMs, int videoKbps, int audioKbps, bool constantQuality, int64_t fitSizeBytes)
{
    // A size to fit takes precedence over any estimate.
    if (fitSizeBytes > 0)
        return fitSizeBytes;
    // Constant quality or an unknown length gives -1, meaning no estimate.
    if (constantQuality || lengthMs <= 0)
        return -1;
    // kbit/s times ms gives bits, and / 8 gives bytes: 1000 + 128 kbit/s for 60000 ms gives
    // 8460000 bytes; negative rates count as 0.
    return (int64_t(std::max(videoKbps, 0)) + std::max(audioKbps, 0)) * lengthMs / 8;
}
