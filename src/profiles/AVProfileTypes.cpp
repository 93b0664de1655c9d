// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiles/AVProfileTypes.h"

#include <array>
#include <charconv>

namespace {

// Used where an out-of-range enumeration must fail loudly; NameOrEmpty below is the quiet variant
// for display names.
template <class E, size_t N>
const char* Lookup(const std::array<const char*, N>& table, E value, const char* what)
{
    int i = static_cast<int>(value);
    if (i < 0 || i >= int(N))
        throw EAVProfileError(std::string("Invalid ") + what + " value: " + std::to_string(i));
    return table[size_t(i)];
}

template <class E, size_t N>
std::string NameOrEmpty(const std::array<const char*, N>& table, E value)
{
    // Returns an empty string instead of throwing, so callers such as TAVX264Profile::ApplyProfile
    // must check for it.
    int i = static_cast<int>(value);
    return i < 0 || i >= int(N) ? std::string() : std::string(table[size_t(i)]);
}

// Indexed by the integer value of TCustomAudioEncoder; kAudioEncoderNames uses the same index, so
// both tables must keep the same length and order.
constexpr std::array<const char*, 12> kAudioCodecs = {"aac",        "wmav2",     "ac3",      "mp2",
                                                      "libmp3lame", "pcm_s16le", "real_144", "libopencore_amrnb",
                                                      "libvorbis",  "libopus",   "flac",     "alac"};
constexpr std::array<const char*, 12> kAudioEncoderNames = {"AAC", "WMAV2",  "AC3",    "MP2",  "MP3",  "PCM_S16LE",
                                                            "RA1", "AMR_NB", "VORBIS", "OPUS", "FLAC", "ALAC"};

// Indexed by the integer value of TCustomVideoEncoder, in step with kVideoEncoderNames and with
// the encoder list in kChoices.
constexpr std::array<const char*, 13> kVideoCodecs = {"h263",    "libx264",   "mpeg4",     "wmv2", "mpeg2video",
                                                      "msmpeg4", "rv20",      "libxvid",   "flv",  "libvpx",
                                                      "libx265", "libsvtav1", "libvpx-vp9"};
constexpr std::array<const char*, 13> kVideoEncoderNames = {
    "H263", "H264", "MPEG4", "WMV2", "MPEG2VIDEO", "MSMPEGV3", "RV20", "XVID", "FLV", "VP8", "HEVC", "AV1", "VP9"};

constexpr std::array<const char*, 21> kFormats = {"",    "rm",   "mp4", "asf",      "avi",  "3gp",  "3g2",
                                                  "flv", "mov",  "psp", "ipod",     "svcd", "vcd",  "vob",
                                                  "dvd", "webm", "ac3", "matroska", "opus", "flac", "wav"};

struct FrameRateRow {
    int num;
    int den;
    double value;
};
// Each row has an exact rational and a rounded double; FrameRateOf returns the rational and
// FrameRateValueOf the double.
constexpr std::array<FrameRateRow, 8> kFrameRates = {{{0, 0, 0},
                                                      {15000, 1001, 14.99},
                                                      {20, 1, 20},
                                                      {24000, 1001, 23.97},
                                                      {24, 1, 24},
                                                      {25, 1, 25},
                                                      {30000, 1001, 29.97},
                                                      {30, 1, 30}}};

constexpr std::array<const char*, 10> kPresetNames = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                                      "medium",    "slow",      "slower",   "veryslow", "placebo"};

// FrameSizeOf scans this table from the start, so {852, 480}, listed at index 23 and again at 34,
// always maps back to index 23.
constexpr std::array<TAVSize, kAVFrameSizeCount> kFrameSizes = {
    {{0, 0},      {720, 480},   {720, 576},   {352, 240},   {240, 240},   {368, 208},   {768, 576},   {480, 320},
     {128, 96},   {176, 144},   {352, 288},   {704, 576},   {1408, 1152}, {160, 120},   {320, 240},   {640, 480},
     {800, 600},  {1024, 768},  {1600, 1200}, {2048, 1536}, {1280, 1024}, {2560, 2048}, {5120, 4096}, {852, 480},
     {1366, 768}, {1600, 1024}, {1920, 1200}, {2560, 1600}, {3200, 2048}, {3840, 2400}, {6400, 4096}, {7680, 4800},
     {320, 200},  {640, 350},   {852, 480},   {1280, 720},  {1920, 1080}, {1440, 1080}}};

struct ChoiceRow {
    const char* setting;
    const char* full;
};
// Each entry is a comma-separated default list for the output-options panel; a profile can narrow
// it with its own "setting=..." line.
constexpr ChoiceRow kChoices[] = {
    {kChoiceSampleRate, "Auto,8000,11025,16000,22050,32000,44100,48000"},
    {kChoiceAudioChannels, "Auto,mono,stereo,2.1,5.1"},
    {kChoiceAudioBitRate, "Auto,7.4,12.2,32,64,96,128,192,196,256,320,512"},
    {kChoiceVideoFrameSize,
     "Auto,128x96,160x120,176x144,240x240,320x200,320x240,352x288 - cif,368x208,480x320,624x352,640x272,"
     "640x350 - ega,640x480 - vga,704x384,704x576,720x406,720x480,720x576,800x600 - svga,852x480 - HD480,"
     "1024x768 - xga,1280x720 - HD720,1280x1024,1366x768,1440x1080,1600x1200,1600x1024,1920x1080 - HD1080,"
     "1920x1200,2048x1536,2560x1600,2560x2048,3200x2048,3840x2400,5120x4096,6400x4096,7680x4800"},
    {kChoiceVideoEncoder, "H263,H264,MPEG4,WMV2,MPEG2VIDEO,MSMPEGV3,RV20,XVID,FLV,VP8,HEVC,AV1,VP9"},
};

}  // namespace

std::string AudioCodecNameOf(TCustomAudioEncoder e)
{
    return Lookup(kAudioCodecs, e, "AudioEncoder");
}
std::string VideoCodecNameOf(TCustomVideoEncoder e)
{
    return Lookup(kVideoCodecs, e, "VideoEncoder");
}

bool VideoEncoderNeedsOneThread(TCustomVideoEncoder e)
{
    using V = TCustomVideoEncoder;
    // H263, WMV2, RV20, FLV and VP8 return true; TAVCustomVideoProfile::ApplyProfile then sets
    // ThreadCount to 1.
    return e == V::H263 || e == V::WMV2 || e == V::RV20 || e == V::FLV || e == V::VP8;
}

bool VideoEncoderPlaysOnly420(TCustomVideoEncoder e)
{
    using V = TCustomVideoEncoder;
    // Returns true for every encoder except VP8, HEVC and AV1.
    return e != V::VP8 && e != V::HEVC && e != V::AV1;
}

bool AudioEncoderIsLossless(TCustomAudioEncoder e)
{
    using A = TCustomAudioEncoder;
    return e == A::FLAC || e == A::ALAC || e == A::PCM_S16LE;
}

TQualityScale QualityScaleOf(TCustomVideoEncoder e)
{
    using V = TCustomVideoEncoder;
    // Returns three numbers for H264, HEVC, AV1 and VP9; every other encoder gets a
    // default-constructed TQualityScale.
    switch (e) {
    case V::H264:
        return {0, 51, 23};
    case V::HEVC:
        return {0, 51, 28};
    case V::AV1:
        return {1, 63, 35};
    case V::VP9:
        return {0, 63, 33};
    default:
        return {};
    }
}

int ConstantQuality(const TStringList& Options)
{
    const std::string prefix = std::string(kQualityOption) + "=";
    // Only the first line with the quality prefix is examined; later lines with the same prefix
    // are ignored.
    for (const std::string& line : Options)
        if (line.compare(0, prefix.size(), prefix) == 0) {
            const std::string value = line.substr(prefix.size());
            int quality = -1;
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), quality);
            // The whole value must parse as a non-negative integer: "23" gives 23, while "23x",
            // "-1" or an empty value give -1.
            return error == std::errc() && end == value.data() + value.size() && quality >= 0 ? quality : -1;
        }
    return -1;
}

void SetConstantQuality(TStringList& Options, int Quality)
{
    const std::string prefix = std::string(kQualityOption) + "=";
    // Walks backwards so that Delete does not shift lines not yet checked; every matching line is
    // removed.
    for (int i = Options.Count() - 1; i >= 0; --i)
        if (Options[i].compare(0, prefix.size(), prefix) == 0)
            Options.Delete(i);
    // A negative Quality only removes the lines, so passing -1 clears the setting.
    if (Quality >= 0)
        Options.Add(prefix + std::to_string(Quality));
}

std::string OutputFormatOf(TCustomAVFormat f)
{
    return Lookup(kFormats, f, "Format");
}

TRational FrameRateOf(TCustomFrameRate r)
{
    // Same range check as Lookup, but the result is a rational taken from the frame-rate table.
    int i = static_cast<int>(r);
    if (i < 0 || i >= int(kFrameRates.size()))
        throw EAVProfileError("Invalid FrameRate value: " + std::to_string(i));
    return TRational(kFrameRates[size_t(i)].num, kFrameRates[size_t(i)].den);
}

double FrameRateValueOf(TCustomFrameRate r)
{
    int i = static_cast<int>(r);
    // Out-of-range values give 0.0 instead of throwing.
    return i < 0 || i >= int(kFrameRates.size()) ? 0.0 : kFrameRates[size_t(i)].value;
}

std::string AudioEncoderNameOf(TCustomAudioEncoder e)
{
    return NameOrEmpty(kAudioEncoderNames, e);
}
std::string VideoEncoderNameOf(TCustomVideoEncoder e)
{
    return NameOrEmpty(kVideoEncoderNames, e);
}
std::string PresetNameOf(TPreset p)
{
    return NameOrEmpty(kPresetNames, p);
}

TAVSize FrameSizeDimensions(TAVFrameSize fs)
{
    int i = static_cast<int>(fs);
    // An out-of-range value gives {0, 0}, the same as the table's first row.
    return i < 0 || i >= kAVFrameSizeCount ? TAVSize{0, 0} : kFrameSizes[size_t(i)];
}

TAVFrameSize FrameSizeOf(int Width, int Height)
{
    for (int i = 0; i < kAVFrameSizeCount; ++i)
        if (kFrameSizes[size_t(i)].Width == Width && kFrameSizes[size_t(i)].Height == Height)
            return static_cast<TAVFrameSize>(i);
    // A size not in the table, such as 1000x500, gives fsOriginal.
    return TAVFrameSize::fsOriginal;
}

std::string FullChoiceList(const std::string& Setting)
{
    for (const ChoiceRow& row : kChoices)
        if (Setting == row.setting)
            return row.full;
    // An unknown setting gives an empty list.
    return {};
}

std::string ProfileChoiceList(const TStringList& Options, const std::string& Setting)
{
    // Including "=" in the prefix keeps a setting from matching a longer name that starts with it.
    const std::string prefix = Setting + "=";
    for (const std::string& line : Options)
        if (line.compare(0, prefix.size(), prefix) == 0)
            return line.substr(prefix.size());
    // A profile without its own line for the setting falls back to the full default list.
    return FullChoiceList(Setting);
}

std::string FrameSizeChoiceValue(const std::string& Choice)
{
    size_t p = Choice.find(" - ");
    // Strips the label after " - ": "352x288 - cif" gives "352x288", while "Auto" and "1280x1024"
    // come back unchanged.
    return p == std::string::npos ? Choice : Choice.substr(0, p);
}
