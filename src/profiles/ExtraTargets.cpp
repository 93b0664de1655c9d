// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiles/ExtraTargets.h"

#include "profiles/ProfileCatalogue.h"

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <memory>

namespace {

using A = TCustomAudioEncoder;
using V = TCustomVideoEncoder;
using F = TCustomAVFormat;

// One row of the extra-target table, turned into a profile by MakeProfile. For a sound-only row
// (video false) the encoder field is not read, so those rows carry H263 only to fill the slot.
struct Target {
    const char* name;
    const char* description;
    const char* extension;
    const char* category;
    bool video;
    A audio;
    int sampleRate;  // 0 = the source's (lossless targets) or the batch's default
    // 0 in the video and lossless rows; copied unchanged into AudioBitrate.
    double audioKbps;
    F format;
    V encoder;
    // Appended in order to the profile's Options; they may include lines that are no encoder
    // option, such as "FitSize=8", which the batch reads itself.
    std::initializer_list<const char*> options;
};

// Constant quality: the encoder's own CRF scale, no bit rate (VP9 would otherwise cap the quality at
// FFmpeg's default 200 kbit/s), presets that keep a 1080p job in reasonable time.
// clang-format off
const Target kTargets[] = {
    {"mp4_hevc", "MP4 H.265/HEVC", ".mp4", kEfficientVideoCategory, true, A::AAC, 0, 0, F::F_MP4, V::HEVC, {"crf=28", "b=0", "preset=fast"}},
    {"mkv_av1", "MKV AV1", ".mkv", kEfficientVideoCategory, true, A::OPUS, 48000, 0, F::F_MKV, V::AV1, {"crf=35", "b=0", "preset=8"}},
    {"webm_vp9", "WebM VP9", ".webm", kEfficientVideoCategory, true, A::OPUS, 48000, 0, F::F_WEBM, V::VP9, {"crf=33", "b=0", "row-mt=1", "deadline=good", "cpu-used=4"}},
    {"mp4_h264_cq", "MP4 H.264 constant quality", ".mp4", kEfficientVideoCategory, true, A::AAC, 0, 0, F::F_MP4, V::H264, {"crf=23", "b=0"}},
    {"music_flac", "FLAC", ".flac", kMusicCategory, false, A::FLAC, 0, 0, F::F_FLAC, V::H263, {}},
    {"music_alac", "ALAC", ".m4a", kMusicCategory, false, A::ALAC, 0, 0, F::F_IPOD, V::H263, {}},
    {"music_opus", "Opus", ".opus", kMusicCategory, false, A::OPUS, 48000, 160, F::F_OPUS, V::H263, {}},
    {"music_aac", "AAC (M4A)", ".m4a", kMusicCategory, false, A::AAC, 0, 256, F::F_IPOD, V::H263, {}},
    {"music_wav", "WAV (PCM)", ".wav", kMusicCategory, false, A::PCM_S16LE, 0, 0, F::F_WAV, V::H263, {}},
    {"fit_8mb", "H.264 MP4 to fit 8 MB", ".mp4", kFitSizeCategory, true, A::AAC, 0, 96, F::F_MP4, V::H264, {"FitSize=8"}},
    {"fit_25mb", "H.264 MP4 to fit 25 MB", ".mp4", kFitSizeCategory, true, A::AAC, 0, 128, F::F_MP4, V::H264, {"FitSize=25"}},
    {"fit_50mb", "H.264 MP4 to fit 50 MB", ".mp4", kFitSizeCategory, true, A::AAC, 0, 128, F::F_MP4, V::H264, {"FitSize=50"}},
};
// clang-format on

std::unique_ptr<TAVCustomAudioProfile> MakeProfile(const Target& t)
{
    std::unique_ptr<TAVCustomAudioProfile> p;
    // A video row becomes a TAVCustomVideoProfile held through the audio base pointer, so the
    // fields shared by both kinds are set by the same lines below.
    if (t.video) {
        auto video = std::make_unique<TAVCustomVideoProfile>();
        video->VideoEncoder = t.encoder;
        video->Pass = 0;
        p = std::move(video);
    } else {
        p = std::make_unique<TAVCustomAudioProfile>();
    }
    p->Name = t.name;
    p->Description = t.description;
    p->SetExtension(t.extension);
    p->Category = t.category;
    p->AudioEncoder = t.audio;
    p->SampleRate = t.sampleRate;
    // Every extra target is stereo; the table has no channel column.
    p->AudioChannels = TCustomAudioChannels::stereo2;
    p->AudioBitrate = t.audioKbps;
    p->Format = t.format;
    for (const char* line : t.options)
        p->Options.Add(line);
    return p;
}

}  // namespace

void LoadExtraTargets(TAVProfileList& List)
{
    // The three categories are added before any of their profiles, in this order, after whatever
    // categories List already holds.
    for (const char* category : {kEfficientVideoCategory, kMusicCategory, kFitSizeCategory})
        List.Categories.Add(category);
    for (const Target& t : kTargets)
        List.AddProfile(MakeProfile(t).release());
}

void LoadOfferedTargets(TAVProfileList& List)
{
    // The catalogue goes first so its categories and profiles keep their positions and the extra
    // targets follow them.
    LoadProfileCatalogue(List);
    LoadExtraTargets(List);
}

int LoudnessTarget(const TStringList& Options)
{
    // Only the first line starting exactly with "Loudness=" (case-sensitive) is read; later ones
    // are ignored.
    const std::string prefix = std::string(kLoudnessOption) + "=";
    for (const std::string& line : Options)
        if (line.compare(0, prefix.size(), prefix) == 0) {
            int lufs = 0;
            // The parse result is not checked: text that is no number leaves lufs at 0, and
            // "-16dB" reads as -16 because parsing stops at the first non-digit.
            std::from_chars(line.data() + prefix.size(), line.data() + line.size(), lufs);
            // Only -70..-1 count as a target: "Loudness=-16" gives -16, while "Loudness=5" or
            // "Loudness=-90" gives 0, the same as no line.
            return lufs < 0 && lufs >= -70 ? lufs : 0;
        }
    return 0;
}

void SetLoudnessTarget(TStringList& Options, int Lufs)
{
    const std::string prefix = std::string(kLoudnessOption) + "=";
    // Walks backwards so Delete(i) does not shift lines still to be checked; every matching line
    // goes, not only the first.
    for (int i = Options.Count() - 1; i >= 0; --i)
        if (Options[i].compare(0, prefix.size(), prefix) == 0)
            Options.Delete(i);
    // Lufs of 0 or above only removes; SetLoudnessTarget(o, -14) leaves exactly one
    // "Loudness=-14".
    if (Lufs < 0)
        Options.Add(prefix + std::to_string(Lufs));
}

int64_t FitSizeBytes(const TStringList& Options)
{
    const std::string prefix = std::string(kFitSizeOption) + "=";
    for (const std::string& line : Options)
        if (line.compare(0, prefix.size(), prefix) == 0) {
            // The size may be fractional: "FitSize=8" gives 8388608 bytes, "FitSize=7.5" gives
            // llround(7.5 * 1048576) = 7864320.
            double megabytes = 0;
            const char* first = line.data() + prefix.size();
            std::from_chars(first, line.data() + line.size(), megabytes);
            // A zero, negative or unreadable size gives 0, meaning no size to fit.
            return megabytes > 0 ? static_cast<int64_t>(std::llround(megabytes * 1048576.0)) : 0;
        }
    return 0;
}
