// SPDX-License-Identifier: GPL-3.0-or-later
// The enumerations a profile is made of, in their stored order, and the tables that turn them into
// the engine's codec, container and frame-rate values.
#pragma once

#include "engine/AVConvertOptions.h"

#include <stdexcept>
#include <string>

enum class TCustomAudioEncoder : int { AAC, WMAV2, AC3, MP2, MP3, PCM_S16LE, RA1, AMR_NB, VORBIS, OPUS, FLAC, ALAC };
inline constexpr TCustomAudioEncoder kLastAudioEncoder = TCustomAudioEncoder::ALAC;
enum class TCustomVideoEncoder : int {
    H263,
    H264,
    MPEG4,
    WMV2,
    MPEG2VIDEO,
    MSMPEGV3,
    RV20,
    XVID,
    FLV,
    VP8,
    HEVC,
    AV1,
    VP9
};
inline constexpr TCustomVideoEncoder kLastVideoEncoder = TCustomVideoEncoder::VP9;
enum class TCustomAVFormat : int {
    F_NONE,
    F_RM,
    F_MP4,
    F_ASF,
    F_AVI,
    F_3GP,
    F_3GP2,
    F_FLV,
    F_MOV,
    F_PSP,
    F_IPOD,
    F_SVCD,
    F_VCD,
    F_VOB,
    F_DVD,
    F_WEBM,
    F_AC3,
    F_MKV,
    F_OPUS,
    F_FLAC,
    F_WAV
};
inline constexpr TCustomAVFormat kLastAVFormat = TCustomAVFormat::F_WAV;
enum class TCustomFrameRate : int { rOriginal, r1499, r20, r2397, r24, r25, r2997, r30 };
enum class TCustomAudioChannels : int { mono1, stereo2 };
enum class TAVAspectRatio : int { AR_NONE, AR4_3 };
enum class TAVTarget : int { pal, ntsc, film };
enum class TAVImageType : int { bitmap, jpeg, png, gif, tiff };
enum class TPreset : int { ultrafast, superfast, veryfast, faster, fast, medium, slow, slower, veryslow, placebo };

enum class TAVFrameSize : int {
    fsOriginal,
    fsNtsc,
    fsPal,
    fsQntsc,
    fsIPaq,
    fsPsp,
    fsSpal,
    fsIPhone,
    fsSqcif,
    fsQcif,
    fsCif,
    fs4cif,
    fs16cif,
    fsQqvga,
    fsQvga,
    fsVga,
    fsSvga,
    fsXga,
    fsUxga,
    fsQxga,
    fsSxga,
    fsQsxga,
    fsHsxga,
    fsWvga,
    fsWxga,
    fsWsxga,
    fsWuxga,
    fsWoxga,
    fsWqsxga,
    fsWquxga,
    fsWhsxga,
    fsWhuxga,
    fsCga,
    fsEga,
    fsHd480,
    fsHd720,
    fsHd1080,
    fsMceHd
};
inline constexpr int kAVFrameSizeCount = 38;

// A profile value outside its enumeration (only a damaged INI file can produce one).
class EAVProfileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Engine values of the enumerations; each throws EAVProfileError for a value outside its type.
std::string AudioCodecNameOf(TCustomAudioEncoder e);  // "aac", "libmp3lame" ...
std::string VideoCodecNameOf(TCustomVideoEncoder e);  // "libx264", "mpeg4" ...
bool VideoEncoderNeedsOneThread(TCustomVideoEncoder e);
// Whether the encoder's targets (phones, players, browsers, discs) play only 8-bit 4:2:0 pictures, so a
// 10-bit or 4:2:2 source must be converted to it (H.264 would otherwise keep High 10 or High 4:2:2).
// VP8 (which can carry transparency), HEVC and AV1 (whose players take 10-bit) keep the encoder's choice.
bool VideoEncoderPlaysOnly420(TCustomVideoEncoder e);
// Whether the encoder keeps every sample as it is (FLAC, ALAC, PCM): such a target keeps the source's
// sample rate when it names none.
bool AudioEncoderIsLossless(TCustomAudioEncoder e);

// The constant-quality scale of an encoder (its "crf" option): the best quality at Best, the smallest
// file at Smallest, and the encoder's usual value. Encoders without one have Best == Smallest == 0.
struct TQualityScale {
    int Best = 0;
    int Smallest = 0;
    int Usual = 0;
    bool Exists() const { return Smallest > Best; }
};
TQualityScale QualityScaleOf(TCustomVideoEncoder e);
// The option line that asks for constant quality ("crf=23"), and reading it back: the value of the
// first "crf=" line of the options, -1 when there is none (the target then works at a bit rate).
inline constexpr const char* kQualityOption = "crf";
int ConstantQuality(const TStringList& Options);
// Sets (Quality >= 0) or removes (Quality < 0) the profile's constant-quality line, keeping the others.
void SetConstantQuality(TStringList& Options, int Quality);
// FFmpeg's number of the 8-bit 4:2:0 pixel format (yuv420p).
constexpr int kPixelFormatYuv420p = 0;
std::string OutputFormatOf(TCustomAVFormat f);  // "" for F_NONE, else "mp4", "matroska" ...
TRational FrameRateOf(TCustomFrameRate r);      // 0/0 for rOriginal
double FrameRateValueOf(TCustomFrameRate r);    // 0, 14.99, 20, 23.97 ...

// The enumeration values' own names ("AAC", "MPEG2VIDEO", "faster"); empty outside the type.
std::string AudioEncoderNameOf(TCustomAudioEncoder e);
std::string VideoEncoderNameOf(TCustomVideoEncoder e);
std::string PresetNameOf(TPreset p);

// The size a frame-size value stands for (0x0 for fsOriginal).
struct TAVSize {
    int Width;
    int Height;
};
TAVSize FrameSizeDimensions(TAVFrameSize fs);
// The first frame-size value, in enumeration order, of exactly this size; fsOriginal when none.
TAVFrameSize FrameSizeOf(int Width, int Height);

// The choice lists a profile's option lines may narrow for the output-options panel.
inline constexpr const char* kChoiceSampleRate = "SampleRate";
inline constexpr const char* kChoiceAudioChannels = "AudioChannels";
inline constexpr const char* kChoiceAudioBitRate = "AudioBitRate";
inline constexpr const char* kChoiceVideoFrameSize = "VideoFrameSize";
inline constexpr const char* kChoiceVideoEncoder = "VideoEncoder";
// The full list of a setting ("Auto,8000,..."); empty for an unknown setting.
std::string FullChoiceList(const std::string& Setting);
// The comma-separated choices for Setting: the value of the first option line that begins with
// Setting followed by "=" (case-sensitive), else the full list.
std::string ProfileChoiceList(const TStringList& Options, const std::string& Setting);
// The value of a frame-size choice: the text before " - " ("352x288 - cif" gives "352x288").
std::string FrameSizeChoiceValue(const std::string& Choice);
