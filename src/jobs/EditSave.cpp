// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/EditSave.h"

#include "jobs/JobList.h"
#include "profiles/ExtraTargets.h"
#include "texts/TextFormats.h"
#include "profiles/AVProfile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <regex>

namespace {

// Days from 1899-12-30 (day 0 of a date-time value) to 2000-01-01.
constexpr double kDay2000 = 36526;

// True only for a non-empty run of decimal digits, so ReadWhole refuses an empty text, a sign or a
// blank, and ReadDecimal refuses ".5" (empty whole part) and "128." (empty fraction).
bool AllDigits(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// "Auto" or a whole number (up to nine digits).
bool ReadWhole(const std::string& text, int32_t& value)
{
    if (text == "Auto") {
        value = 0;
        return true;
    }
    // At most nine digits keeps atoi inside int32_t, since 999999999 is below 2147483647; leading
    // zeros pass, so "0128" reads as 128.
    if (!AllDigits(text) || text.size() > 9)
        return false;
    value = std::atoi(text.c_str());
    return true;
}

// "Auto", or digits with at most one "." and digits after it, read with "." whatever the locale.
bool ReadDecimal(const std::string& text, double& value)
{
    if (text == "Auto") {
        value = 0;
        return true;
    }
    // Only the first dot splits the text; "1.2.3" leaves "2.3" as the fraction, which then fails
    // the digit check.
    size_t dot = text.find('.');
    std::string whole = text.substr(0, dot);
    std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    if (!AllDigits(whole) || whole.size() > 9 || (dot != std::string::npos && !AllDigits(fraction)))
        return false;
    // The fraction is added digit by digit rather than through strtod, so a locale with a decimal
    // comma cannot change the result: "128.25" gives 128 + 2 x 0.1 + 5 x 0.01.
    value = std::atoi(whole.c_str());
    double scale = 1;
    for (char c : fraction) {
        scale /= 10;
        value += (c - '0') * scale;
    }
    return true;
}

std::string UpperCase(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// The fresh working profile of an audio save keeps what the video dialog wrote into the one before it.
void KeepPictureChoices(TAVCustomVideoProfile& fresh, const TAVCustomVideoProfile& before)
{
    // Only the encoder, video bit rate, container and constant-quality setting carry over; every
    // other field stays as the catalogue profile gave it.
    fresh.VideoEncoder = before.VideoEncoder;
    fresh.VideoBitrate = before.VideoBitrate;
    fresh.Format = before.Format;
    SetConstantQuality(fresh.Options, ConstantQuality(before.Options));
}

}  // namespace

bool ParseFrameTime(const std::string& text, TFrameTime& time)
{
    // The pattern is built once; blanks around it are allowed, hours take one to four digits and
    // the other fields one or two.
    static const std::regex form(R"(\s*(\d{1,4}):(\d{1,2}):(\d{1,2})\.(\d{1,2})\s*)");
    std::smatch m;
    if (!std::regex_match(text, m, form))
        return false;
    // std::stoi cannot throw here because the pattern admits only digits; "0:75:00.01" is refused
    // by the 59 check.
    int minutes = std::stoi(m[2]), seconds = std::stoi(m[3]);
    if (minutes > 59 || seconds > 59)
        return false;
    // "01:02:03.04" gives 3723 seconds and picture 4; the picture is not range-checked here, so a
    // field of 00 yields 0 until ClampFrameTime raises it to 1.
    time.Seconds = std::stoll(m[1]) * 3600 + minutes * 60 + seconds;
    time.Frame = std::stoi(m[4]);
    return true;
}

std::string FrameTimeText(const TFrameTime& time)
{
    // Precision 2 pads each part to at least two digits, and hours above 99 print in full; 3723 s
    // with picture 4 gives "01:02:03.04".
    return Format("%.2lld:%.2d:%.2d.%.2d", static_cast<long long>(time.Seconds / 3600),
                  static_cast<int>(time.Seconds / 60 % 60), static_cast<int>(time.Seconds % 60), time.Frame);
}

int FramesPerSecondField(double frameRate)
{
    if (!(frameRate > 0))
        return 1;
    // The negated test above also sends NaN to 1. The small subtraction keeps whole rates from
    // rounding up: 25 gives 25, 29.97 gives 30. The clamp keeps the field to two digits.
    return std::clamp(static_cast<int>(std::ceil(frameRate - 1e-6)), 1, 99);
}

TFrameTime ClampFrameTime(TFrameTime time, int64_t lengthMs, double frameRate)
{
    time.Seconds = std::max<int64_t>(time.Seconds, 0);
    time.Frame = std::clamp(time.Frame, 1, FramesPerSecondField(frameRate));
    TFrameTime length{lengthMs / 1000, FrameField(lengthMs, frameRate)};
    if (time.Seconds > length.Seconds || (time.Seconds == length.Seconds && time.Frame > length.Frame))
        return length;
    return time;
}

int64_t FrameTimeMs(const TFrameTime& time, double frameRate)
{
    // Picture 1 starts the second: 10 s with picture 13 at 25 fps gives 10000 + trunc(12 x 1000 /
    // 25) = 10480 ms.
    return time.Seconds * 1000 + static_cast<int64_t>((time.Frame - 1) * 1000 / frameRate);
}

TFrameTime PickerFrameTime(const TTimePicker& picker)
{
    TFrameTime t;
    t.Seconds = picker.TimeMs / 1000;
    if (picker.Frame > 0) {
        t.Frame = picker.Frame;
        return t;
    }
    // The picture number travels as the day counted from 2000-01-01.
    using namespace std::chrono;
    int y = 0;
    unsigned mo = 0, d = 0;
    // A picture number set directly wins over the date; an unreadable or impossible date leaves
    // Frame at its default of 1.
    if (std::sscanf(picker.Date.c_str(), "%d-%u-%u", &y, &mo, &d) == 3) {
        year_month_day ymd{year{y}, month{mo}, day{d}};
        if (ymd.ok()) {
            // 2000-01-01 is day 0 and so picture 1, and 2000-01-13 gives picture 13; dates before
            // 2000 end at 1, and dates after day 98 end at 99.
            auto days = (sys_days{ymd} - sys_days{2000y / January / 1}).count();
            t.Frame = static_cast<int>(std::clamp<long long>(days + 1, 1, 99));
        }
    }
    return t;
}

double FrameTimeDateTime(const TFrameTime& time)
{
    // This is the inverse of PickerFrameTime's date: picture 13 at 3723 s gives 36526 + 12 + 3723
    // / 86400, about 36538.043. Only the time of day enters the fraction.
    return kDay2000 + (time.Frame - 1) + static_cast<double>(time.Seconds % 86400) / 86400.0;
}

int ClampCrop(int value, int opposite, int size)
{
    value = std::max(value, 0);
    // With a size of 720 and 10 on the opposite side, the value tops out at 690; when the size is
    // below opposite + 20, the result is 0.
    return std::max(0, std::min(value, size - (opposite + 20)));
}

TEditSaveResult SaveAudioEdit(TJobList& list, int row, const TAudioForm& form)
{
    // Both texts are checked before the job is touched, so a refused save returns with Message set
    // and nothing written.
    TEditSaveResult result;
    int32_t sampleRate = 0;
    double bitRate = 0;
    if (!ReadWhole(form.SampleRate.Text, sampleRate)) {
        result.Message = Quoted(form.SampleRate.Text) + " is not a valid sample rate";
        return result;
    }
    if (!ReadDecimal(form.AudioBitRate.Text, bitRate)) {
        result.Message = Quoted(form.AudioBitRate.Text) + " is not a valid bit rate";
        return result;
    }

    TOneFile& job = list.GetOneFile(row);
    // A copy of the whole job is taken before any write and put back when the output step fails.
    const TOneFile before = job;
    job.AdjustVolume = form.AdjustVolume ? 1 : 0;
    job.Volume = std::clamp(form.Volume, 0, 255);
    job.Opcje.AudioDisabled = form.DisableAudio ? 1 : 0;
    const int streams = std::min(job.Source.AudioCount, kMaxProbeStreams);
    // The stream is clamped into the probed range: with 3 streams, a selection of 5 becomes 2.
    // With none, it is -1 and no channel choice is stored.
    job.AudioStream = streams > 0 ? std::clamp(form.AudioStreams.Selected, 0, streams - 1) : -1;
    if (job.AudioStream >= 0)
        job.Source.Audio[size_t(job.AudioStream)].Channels = std::max(form.Channel.Selected, 0);

    // SetOutputOption puts a fresh catalogue profile in place and picks the output name; it
    // returns false on a cancelled save dialog. Message stays empty then, which tells a cancel
    // apart from a refusal.
    if (!list.SetOutputOption(row, job.IsDVD ? "DVD" : job.FileName, job.ConvertTo) || !job.Opcje.Profile) {
        job = before;  // the user cancelled the save dialog: nothing changes
        return result;
    }
    TAVCustomVideoProfile& profile = *job.Opcje.Profile;
    if (before.Opcje.Profile)
        KeepPictureChoices(profile, *before.Opcje.Profile);
    profile.SampleRate = sampleRate;
    // An index outside the encoder enumeration keeps the fresh profile's encoder.
    if (form.AudioEncoder.Selected >= 0 && form.AudioEncoder.Selected <= static_cast<int>(kLastAudioEncoder))
        profile.AudioEncoder = static_cast<TCustomAudioEncoder>(form.AudioEncoder.Selected);
    profile.AudioBitrate = bitRate;
    SetLoudnessTarget(profile.Options, form.Loudness);
    result.Saved = true;
    return result;
}

TEditSaveResult SaveVideoEdit(TOneFile& job, const TVideoForm& form, double frameRate)
{
    TEditSaveResult result;
    // Non-positive or NaN rates fall back to 25, so FrameTimeMs never divides by zero.
    if (!(frameRate > 0))
        frameRate = 25.0;
    int32_t bitRate = 0, tolerance = 0;
    if (!ReadWhole(form.VideoBitRate.Text, bitRate)) {
        result.Message = Quoted(form.VideoBitRate.Text) + " is not a valid bit rate";
        return result;
    }
    if (!ReadWhole(form.BitRateTolerance.Text, tolerance)) {
        result.Message = Quoted(form.BitRateTolerance.Text) + " is not a valid bit rate tolerance";
        return result;
    }
    // The pattern is "WxH", optionally followed by " - " and a label, e.g. "1280x720 - HD"; both
    // sides must be at least 2, and "Auto" skips the check.
    static const std::regex sizeForm(R"((\d{1,5})x(\d{1,5})( - .*)?)");
    std::smatch size;
    if (form.FrameSize.Text != "Auto" &&
        (!std::regex_match(form.FrameSize.Text, size, sizeForm) || std::stoi(size[1]) < 2 || std::stoi(size[2]) < 2)) {
        result.Message = Quoted(form.FrameSize.Text) + " is not a valid frame size";
        return result;
    }
    const TFrameTime start{form.TimeStartEdit.TimeMs / 1000, form.TimeStartEdit.Frame};
    const TFrameTime stop{form.TimeEndEdit.TimeMs / 1000, form.TimeEndEdit.Frame};
    const int64_t startMs = FrameTimeMs(start, frameRate), stopMs = FrameTimeMs(stop, frameRate);
    // This is only checked when trimming, and equal times are refused too. All checks run before
    // the first write.
    if (form.Trim && stopMs <= startMs) {
        result.Message = "The end time must be later than the start time";
        return result;
    }

    TVideoEdit& e = job.VideoEdit;
    e.HFlip = form.HFlip ? 1 : 0;
    e.VFlip = form.VFlip ? 1 : 0;
    job.Opcje.VideoDisabled = form.DisableVideo ? 1 : 0;
    const TFFProbe& v = job.Source.Video[0];
    // Left is clamped against the typed right, then right against the clamped left (likewise top
    // and bottom). With a width of 720 and 400 typed on each side, the result is 300 and 400,
    // leaving 20 pixels.
    e.CropLeft = ClampCrop(form.CropLeft, form.CropRight, UprightWidth(v));
    e.CropRight = ClampCrop(form.CropRight, e.CropLeft, UprightWidth(v));
    e.CropTop = ClampCrop(form.CropTop, form.CropBottom, UprightHeight(v));
    e.CropBottom = ClampCrop(form.CropBottom, e.CropTop, UprightHeight(v));
    e.Trim = form.Trim ? 1 : 0;
    e.TrimStart = startMs;
    e.TrimStop = stopMs;
    e.TrimStartTime = FrameTimeDateTime(start);
    e.TrimStopTime = FrameTimeDateTime(stop);
    // Choice indexes are held to their list ranges: norm 0..2, frame rate 0..7, aspect 0..4.
    e.Norm = std::clamp(form.Norm, 0, 2);
    e.FrameSize = form.FrameSize.Text;
    e.FrameRate = std::clamp(form.FPS.Selected, 0, 7);
    e.AspectRatio = std::clamp(form.AspectRatio.Selected, 0, 4);
    // Any angle becomes 0..359: -90 gives 270, and 450 gives 90.
    e.Rotation = ((form.Rotate % 360) + 360) % 360;

    if (TAVCustomVideoProfile* profile = job.Opcje.Profile.get()) {
        for (int i = 0; i <= static_cast<int>(kLastVideoEncoder); ++i)
            if (VideoEncoderNameOf(static_cast<TCustomVideoEncoder>(i)) == form.VideoEncoder.Text)
                profile->VideoEncoder = static_cast<TCustomVideoEncoder>(i);
        profile->VideoBitrate = bitRate;
        const TQualityScale scale = QualityScaleOf(profile->VideoEncoder);
        // Constant quality is stored only for encoders with a scale, clamped between Best and
        // Smallest; otherwise -1 is stored. An encoder name that matches nothing above keeps the
        // current encoder.
        SetConstantQuality(profile->Options, form.ConstantQuality && scale.Exists()
                                                 ? std::clamp(form.Quality, scale.Best, scale.Smallest)
                                                 : -1);
        // Names are compared in upper case, so "mkv" picks the format named "MKV" and "auto" picks
        // F_NONE; no match keeps the current container.
        const std::string container = UpperCase(form.VideoPreset.Text);
        for (int i = 0; i <= static_cast<int>(kLastAVFormat); ++i)
            if (container == UpperCase(ContainerName(static_cast<TCustomAVFormat>(i))))
                profile->Format = static_cast<TCustomAVFormat>(i);
    }
    // Tolerance and preset are written even without a working profile; a negative preset index
    // becomes 0.
    e.BitrateTolerance = tolerance;
    e.Preset = std::max(form.VideoPreset.Selected, 0);
    result.Saved = true;
    return result;
}
