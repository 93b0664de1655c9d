// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/AVConvertOptions.h"

#include <stdexcept>
#include <string>

void TAVPersistent::Assign(const TAVPersistent& Source)
{
    // The base class accepts no source. Every call reaches AssignError, which throws.
    AssignError(Source);
}

void TAVPersistent::AssignError(const TAVPersistent& Source) const
{
    // The message names both classes by their ClassName, for example a source class and this
    // class.
    throw std::invalid_argument(std::string("Cannot assign a ") + Source.ClassName() + " to a " + ClassName());
}

void TRational::Assign(const TAVPersistent& Source)
{
    // SourceOf yields the source as a TRational, and both num and den are copied.
    const TRational* s = &SourceOf<TRational>(Source);
    num = s->num;
    den = s->den;
}

void TAudioOptions::SetAudioSampleFmt(TAVAudioSampleFormat Value)
{
    // sfAuto is ignored, so the format in use is kept. Assign therefore never copies sfAuto from a
    // source.
    if (Value != sfAuto)
        FAudioSampleFmt = Value;
}

void TAudioOptions::Assign(const TAVPersistent& Source)
{
    const TAudioOptions* s = &SourceOf<TAudioOptions>(Source);
    // Every field is copied directly except the sample format, which goes through its setter.
    AudioChannels = s->AudioChannels;
    AudioSampleRate = s->AudioSampleRate;
    AudioVolume = s->AudioVolume;
    AudioSyncMethod = s->AudioSyncMethod;
    AudioDisable = s->AudioDisable;
    SetAudioSampleFmt(s->AudioSampleFmt());
    AudioStreamCopy = s->AudioStreamCopy;
    AudioCodecName = s->AudioCodecName;
    AudioCodecTag = s->AudioCodecTag;
    AudioLanguage = s->AudioLanguage;
    AudioQScale = s->AudioQScale;
    AudioDriftThreshold = s->AudioDriftThreshold;
    Bitrate = s->Bitrate;
    MaxFrames = s->MaxFrames;
}

void TVideoOptions::SetVideoSyncMethod(int32_t Value)
{
    // Only -1, 0, 1, 2 and 255 are accepted; anything else throws and leaves the value unchanged.
    if (Value != -1 && Value != 0 && Value != 1 && Value != 2 && Value != 255)
        throw std::invalid_argument("Invalid Video Sync Method");
    FVideoSyncMethod = Value;
}

void TVideoOptions::SetTopFieldFirst(int32_t Value)
{
    // Accepts -1, 0 and 1 and throws on anything else.
    if (Value < -1 || Value > 1)
        throw std::invalid_argument("Invalid TopFieldFirst Value!");
    FTopFieldFirst = Value;
}

void TVideoOptions::SetPass(int32_t Value)
{
    // Unlike the other setters, values outside 0 to 3 are ignored silently, not rejected.
    if (Value >= 0 && Value <= 3)
        FPass = Value;
}

void TVideoOptions::Assign(const TAVPersistent& Source)
{
    const TVideoOptions* s = &SourceOf<TVideoOptions>(Source);
    FrameWidth = s->FrameWidth;
    FrameHeight = s->FrameHeight;
    VideoCodecName = s->VideoCodecName;
    VideoDisable = s->VideoDisable;
    VideoStreamCopy = s->VideoStreamCopy;
    VideoCodecTag = s->VideoCodecTag;
    VideoLanguage = s->VideoLanguage;
    IntraOnly = s->IntraOnly;
    VideoQscale = s->VideoQscale;
    VideoRcOverrideString = s->VideoRcOverrideString;
    // Sync method, field order and pass are copied through their setters, so the same checks and
    // silent ignores apply to a source's values.
    SetVideoSyncMethod(s->VideoSyncMethod());
    SetTopFieldFirst(s->TopFieldFirst());
    // Frame rates are copied through TRational::Assign, member by member.
    FrameRate.Assign(s->FrameRate);
    InputFrameRate.Assign(s->InputFrameRate);
    FrameAspectRatio = s->FrameAspectRatio;
    Deinterlace = s->Deinterlace;
    SetPass(s->Pass());
    MaxFrames = s->MaxFrames;
    Bitrate = s->Bitrate;
    ForceKeyFrames = s->ForceKeyFrames;
    FramePixFormat = s->FramePixFormat;
}

void TSubtitleOptions::Assign(const TAVPersistent& Source)
{
    const TSubtitleOptions* s = &SourceOf<TSubtitleOptions>(Source);
    SubtitleLanguage = s->SubtitleLanguage;
    SubtitleCodecName = s->SubtitleCodecName;
    SubtitleDisable = s->SubtitleDisable;
    SubtitleCodecTag = s->SubtitleCodecTag;
}

void TMuxerOptions::Assign(const TAVPersistent& Source)
{
    const TMuxerOptions* s = &SourceOf<TMuxerOptions>(Source);
    MuxPreload = s->MuxPreload;
}

void TFilterOptions::Assign(const TAVPersistent& Source)
{
    const TFilterOptions* s = &SourceOf<TFilterOptions>(Source);
    VideoFilters = s->VideoFilters;
    AudioFilters = s->AudioFilters;
    ComplexFilters = s->ComplexFilters;
    VideoBitstreamFilters = s->VideoBitstreamFilters;
    AudioBitstreamFilters = s->AudioBitstreamFilters;
}

void TDataOptions::Assign(const TAVPersistent& Source)
{
    const TDataOptions* s = &SourceOf<TDataOptions>(Source);
    DataDisable = s->DataDisable;
}

void TAVConvertOptions::Assign(const TAVPersistent& Source)
{
    const TAVConvertOptions* s = &SourceOf<TAVConvertOptions>(Source);
    // Assigning an object to itself returns at once.
    if (s == this)
        return;
    // Each option group is copied by its own Assign; the string lists and scalar settings are
    // copied after them.
    FAudioOptions.Assign(s->FAudioOptions);
    FSubtitleOptions.Assign(s->FSubtitleOptions);
    FDataOptions.Assign(s->FDataOptions);
    FVideoOptions.Assign(s->FVideoOptions);
    FMuxerOptions.Assign(s->FMuxerOptions);
    FFilterOptions.Assign(s->FFilterOptions);
    MetaData = s->MetaData;
    OutputOptions = s->OutputOptions;
    InputOptions = s->InputOptions;
    InputFormats = s->InputFormats;
    OutputFormat = s->OutputFormat;
    StartTime = s->StartTime;
    RecordingTime = s->RecordingTime;
    ThreadCount = s->ThreadCount;
    StreamMaps = s->StreamMaps;
}

void TAVConvertOptions::SetOption(const std::string& Key, const std::string& Value, TStringList& List)
{
    // A missing key is appended as "Key=Value". For example, Key "b" and Value "1M" add "b=1M". An
    // existing key has only its value replaced, so no duplicate entry appears.
    if (List.IndexOfName(Key) < 0)
        List.Add(Key + "=" + Value);
    else
        List.SetValue(Key, Value);
}

void TAVConvertOptions::SetAdvancedOption(const std::string& Key, const std::string& Value)
{
    // Advanced options go to the output option list and replace any earlier value for the same
    // key.
    SetOption(Key, Value, OutputOptions);
}

void TAVConvertOptions::SetInputOption(const std::string& Key, const std::string& Value)
{
    SetOption(Key, Value, InputOptions);
}

void TAVConvertOptions::SetApplicationDefaults()
{
    // The size limit and the audio and video frame limits start at their type maximums.
    LimitFileSize = kAVMaxInt64;

    TAudioOptions& a = FAudioOptions;
    a.AudioChannels = 0;
    a.AudioSampleRate = 0;
    a.AudioVolume = 256;
    a.AudioSyncMethod = 0;
    a.AudioDisable = false;
    // The field is written directly because SetAudioSampleFmt ignores sfAuto and could not reset
    // the format.
    a.FAudioSampleFmt = sfAuto;
    a.AudioStreamCopy = false;
    a.AudioCodecTag = 0;
    a.AudioQScale = -99999;
    a.AudioDriftThreshold = 0.1f;
    a.Bitrate = 0;
    a.MaxFrames = kAVMaxInt64;

    FDataOptions.DataDisable = false;
    FSubtitleOptions.SubtitleDisable = false;
    FSubtitleOptions.SubtitleCodecTag = 0;

    TVideoOptions& v = FVideoOptions;
    v.FrameWidth = 0;
    v.FrameHeight = 0;
    v.VideoDisable = false;
    v.VideoStreamCopy = false;
    v.VideoCodecTag = 0;
    v.IntraOnly = false;
    // Through its setter with a value it accepts; VideoSyncMethod is not reset here and keeps its
    // current value.
    v.SetTopFieldFirst(-1);
    v.ForceFPS = false;
    // Both rates are reset to a default-constructed TRational.
    v.FrameRate = TRational();
    v.InputFrameRate = TRational();
    v.Deinterlace = true;
    v.SetPass(0);
    v.MaxFrames = kAVMaxInt32;
    v.Bitrate = 0;

    FMuxerOptions.MuxPreload = 0.5f;

    // Metadata is cleared first, so calling this again leaves one Author and one Comment entry
    // each, not duplicates.
    MetaData.Clear();
    MetaData.Add(std::string("Author=") + kMoveltaWebAddress);
    MetaData.Add(std::string("Comment=") + kMoveltaWebAddress);
    StartTime = 0;
    RecordingTime = 214748364;
    ThreadCount = 0;
}
