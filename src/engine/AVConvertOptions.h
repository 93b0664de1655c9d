// SPDX-License-Identifier: GPL-3.0-or-later
// The options of one conversion: what the converter reads when a conversion starts, and what the
// profiles and the application write before it. Plain value holders with copy semantics (Assign);
// a few setters validate their value and throw std::invalid_argument with a fixed message.
// Times are microseconds.
#pragma once

#include "base/StringList.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

inline constexpr int64_t kAVMaxInt64 = std::numeric_limits<int64_t>::max();
inline constexpr int32_t kAVMaxInt32 = std::numeric_limits<int32_t>::max();

// Common base of the option classes: Assign copies from an object of the same class and fails
// with "Cannot assign a <source class> to a <target class>" for any other.
class TAVPersistent {
public:
    virtual ~TAVPersistent() = default;
    virtual const char* ClassName() const = 0;
    virtual void Assign(const TAVPersistent& Source);

protected:
    TAVPersistent() = default;
    TAVPersistent(const TAVPersistent&) = default;
    TAVPersistent& operator=(const TAVPersistent&) = default;
    [[noreturn]] void AssignError(const TAVPersistent& Source) const;
    // Source as an object of this class T; fails as Assign does when it is of another class.
    template <class T>
    const T& SourceOf(const TAVPersistent& Source) const
    {
        auto* s = dynamic_cast<const T*>(&Source);
        if (!s)
            AssignError(Source);
        return *s;
    }
};

// An option group: owned by TAVConvertOptions (or a profile) and copied only through Assign.
class TAVOptionGroup : public TAVPersistent {
public:
    TAVOptionGroup(const TAVOptionGroup&) = delete;
    TAVOptionGroup& operator=(const TAVOptionGroup&) = delete;

protected:
    TAVOptionGroup() = default;
};

// A rational number; num == 0 means "not set".
class TRational : public TAVPersistent {
public:
    TRational() = default;
    TRational(int32_t n, int32_t d) : num(n), den(d) {}
    TRational(const TRational&) = default;
    TRational& operator=(const TRational&) = default;
    const char* ClassName() const override { return "TRational"; }
    void Assign(const TAVPersistent& Source) override;
    bool operator==(const TRational& o) const { return num == o.num && den == o.den; }

    int32_t num = 0;
    int32_t den = 0;
};

enum TAVAudioSampleFormat : int { sfAuto, sfU8, sfS16, sfS32, sfFLT, sfDBL };

// The FFmpeg packed sample format (AVSampleFormat number) of a format; -1 (none) for sfAuto.
inline int AVSampleFormatOf(TAVAudioSampleFormat f)
{
    return int(f) - 1;
}

class TAudioOptions : public TAVOptionGroup {
public:
    const char* ClassName() const override { return "TAudioOptions"; }
    void Assign(const TAVPersistent& Source) override;

    int32_t AudioChannels = 0;    // 0 = as the source
    int32_t AudioSampleRate = 0;  // Hz; 0 = as the source
    int32_t AudioVolume = 256;    // 256 = unchanged
    int32_t AudioSyncMethod = 0;  // < 0: timing follows the sample count
    bool AudioDisable = false;
    bool AudioStreamCopy = false;
    std::string AudioCodecName;  // empty = the container's default
    int32_t AudioCodecTag = 0;
    std::string AudioLanguage;
    float AudioQScale = -99999;  // above -99999 = fixed quality
    float AudioDriftThreshold = 0.1f;
    int32_t Bitrate = 0;  // bit/s; non-zero goes to the encoder as "ab"
    int64_t MaxFrames = kAVMaxInt64;

    TAVAudioSampleFormat AudioSampleFmt() const { return FAudioSampleFmt; }
    // sfAuto is ignored: once a concrete format is set it stays until another concrete one.
    void SetAudioSampleFmt(TAVAudioSampleFormat Value);

private:
    friend class TAVConvertOptions;  // SetApplicationDefaults puts sfAuto back
    TAVAudioSampleFormat FAudioSampleFmt = sfAuto;
};

class TVideoOptions : public TAVOptionGroup {
public:
    const char* ClassName() const override { return "TVideoOptions"; }
    // Copies everything but ForceFPS, including FramePixFormat.
    void Assign(const TAVPersistent& Source) override;

    int32_t FrameWidth = 0;      // 0 = as the source
    int32_t FrameHeight = 0;     // 0 = as the source
    std::string VideoCodecName;  // empty = the container's default
    bool VideoDisable = false;
    bool VideoStreamCopy = false;
    int32_t VideoCodecTag = 0;
    std::string VideoLanguage;
    bool IntraOnly = false;
    float VideoQscale = 0;  // non-zero = fixed quality
    std::string VideoRcOverrideString;
    bool ForceFPS = false;
    TRational FrameRate;         // num == 0: from the filter chain or the source
    TRational InputFrameRate;    // "framerate" of a forced input format
    float FrameAspectRatio = 0;  // display aspect; 0 = from the filter chain
    bool Deinterlace = false;
    int32_t MaxFrames = kAVMaxInt32;  // per video output stream
    int32_t Bitrate = 0;              // bit/s; non-zero goes to the encoder as "b"
    TStringList ForceKeyFrames;
    int32_t FramePixFormat = -1;  // FFmpeg pixel format number; -1 = none

    int32_t VideoSyncMethod() const { return FVideoSyncMethod; }
    // -1 auto, 0 pass-through, 1 constant rate, 2 variable rate, 255 drop timestamps;
    // anything else throws "Invalid Video Sync Method".
    void SetVideoSyncMethod(int32_t Value);
    int32_t TopFieldFirst() const { return FTopFieldFirst; }
    // -1, 0 or 1; anything else throws "Invalid TopFieldFirst Value!".
    void SetTopFieldFirst(int32_t Value);
    int32_t Pass() const { return FPass; }
    // 0 single pass, 1 first, 2 second, 3 both; other values are ignored.
    void SetPass(int32_t Value);

private:
    int32_t FVideoSyncMethod = -1;
    int32_t FTopFieldFirst = -1;
    int32_t FPass = 0;
};

class TSubtitleOptions : public TAVOptionGroup {
public:
    const char* ClassName() const override { return "TSubtitleOptions"; }
    void Assign(const TAVPersistent& Source) override;

    std::string SubtitleLanguage;
    std::string SubtitleCodecName;  // empty = the container's default
    bool SubtitleDisable = false;
    int32_t SubtitleCodecTag = 0;
};

class TMuxerOptions : public TAVOptionGroup {
public:
    const char* ClassName() const override { return "TMuxerOptions"; }
    void Assign(const TAVPersistent& Source) override;

    float MuxPreload = 0.5f;  // seconds; non-zero goes to the muxer as "preload" in microseconds
};

class TFilterOptions : public TAVOptionGroup {
public:
    const char* ClassName() const override { return "TFilterOptions"; }
    void Assign(const TAVPersistent& Source) override;

    std::string VideoFilters;           // empty = "null"
    std::string AudioFilters;           // empty = "anull"
    TStringList ComplexFilters;         // one filter graph description per line
    std::string VideoBitstreamFilters;  // comma-separated names
    std::string AudioBitstreamFilters;
};

class TDataOptions : public TAVOptionGroup {
public:
    const char* ClassName() const override { return "TDataOptions"; }
    void Assign(const TAVPersistent& Source) override;

    bool DataDisable = false;
};

// Timestamp scale of one input stream (index counted over all inputs).
struct TInputTSScaleEntry {
    int32_t Reserved = 0;  // not read
    int32_t StreamIndex = 0;
    double Scale = 1.0;
};

class TAVConvertOptions : public TAVOptionGroup {
public:
    const char* ClassName() const override { return "TAVConvertOptions"; }
    // Copies the sub-objects, the lists, OutputFormat, StartTime, RecordingTime and ThreadCount.
    // LimitFileSize and the run-time settings below (ProgramID ... Synchronous) are not copied.
    void Assign(const TAVPersistent& Source) override;

    // The owned sub-objects; the setters copy into them.
    TAudioOptions& AudioOptions() { return FAudioOptions; }
    const TAudioOptions& AudioOptions() const { return FAudioOptions; }
    void SetAudioOptions(const TAudioOptions& Value) { FAudioOptions.Assign(Value); }
    TDataOptions& DataOptions() { return FDataOptions; }
    const TDataOptions& DataOptions() const { return FDataOptions; }
    void SetDataOptions(const TDataOptions& Value) { FDataOptions.Assign(Value); }
    TSubtitleOptions& SubtitleOptions() { return FSubtitleOptions; }
    const TSubtitleOptions& SubtitleOptions() const { return FSubtitleOptions; }
    void SetSubtitleOptions(const TSubtitleOptions& Value) { FSubtitleOptions.Assign(Value); }
    TVideoOptions& VideoOptions() { return FVideoOptions; }
    const TVideoOptions& VideoOptions() const { return FVideoOptions; }
    void SetVideoOptions(const TVideoOptions& Value) { FVideoOptions.Assign(Value); }
    TMuxerOptions& MuxerOptions() { return FMuxerOptions; }
    const TMuxerOptions& MuxerOptions() const { return FMuxerOptions; }
    void SetMuxerOptions(const TMuxerOptions& Value) { FMuxerOptions.Assign(Value); }
    TFilterOptions& FilterOptions() { return FFilterOptions; }
    const TFilterOptions& FilterOptions() const { return FFilterOptions; }
    void SetFilterOptions(const TFilterOptions& Value) { FFilterOptions.Assign(Value); }

    int64_t LimitFileSize = kAVMaxInt64;  // bytes
    TStringList MetaData;                 // name=value global metadata of the output
    TStringList OutputOptions;            // name=value FFmpeg options for the output
    TStringList InputOptions;             // name=value FFmpeg options for the input
    std::string OutputFormat;             // empty = from the output file name
    TStringList InputFormats;             // line i forces the container of input i; empty/missing = probe
    int64_t StartTime = 0;
    int64_t RecordingTime = kAVMaxInt64;  // 0 also means unlimited
    int32_t ThreadCount = 1;              // encoder threads; 0 = the encoder's own choice for the machine
    TStringList StreamMaps;

    // Run-time settings, not copied by Assign.
    int32_t ProgramID = 0;
    bool RateEmu = false;
    int32_t SwsFlags = 4;  // bicubic
    int32_t MaxDataFrames = kAVMaxInt32;
    bool CopyInitialNonkeyframes = false;
    int64_t InputTSOffset = 0;
    std::vector<TInputTSScaleEntry> InputTSScale;
    bool ForceSeek = false;
    bool Synchronous = false;

    // Sets the line for Key in OutputOptions / InputOptions (see SetOption).
    void SetAdvancedOption(const std::string& Key, const std::string& Value);
    void SetInputOption(const std::string& Key, const std::string& Value);
    // Appends "Key=Value" when List has no line named Key; otherwise replaces that line's value,
    // an empty value removing the line.
    static void SetOption(const std::string& Key, const std::string& Value, TStringList& List);

    // Puts the values the application's converter starts with: the defaults, except
    // Deinterlace on, RecordingTime 214748364, ThreadCount 0 (each encoder picks its threads
    // for the machine, as the ffmpeg tool lets it: x264 runs 1.5 frame threads a core, where a
    // fixed 2 left a core idle for a tenth of a DVD job on two cores and most of a larger
    // machine unused), and MetaData "Author" and "Comment" naming the product's web address.
    // Values it does not name are left alone (codec names, filters, option lists ...).
    void SetApplicationDefaults();

private:
    TAudioOptions FAudioOptions;
    TDataOptions FDataOptions;
    TSubtitleOptions FSubtitleOptions;
    TVideoOptions FVideoOptions;
    TMuxerOptions FMuxerOptions;
    TFilterOptions FFilterOptions;
};

// The web address written into the metadata of the application's outputs.
inline constexpr const char* kMoveltaWebAddress = "https://www.movelta.com";
