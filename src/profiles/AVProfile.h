// SPDX-License-Identifier: GPL-3.0-or-later
// Output profiles: a named conversion target that writes itself into the engine's options
// (ApplyProfile), stores itself in an INI file, and lives in at most one TAVProfileList.
//
// Ownership: a profile that is in a list belongs to the list, which destroys the profiles still in
// it when it is destroyed (from the last). Removing a profile from its list (RemoveProfile,
// SetProfileList(nullptr)) hands it back to the caller. Destroying a profile removes it from its
// list first, so a list never holds a destroyed profile.
#pragma once

#include "engine/AVConvertOptions.h"
#include "base/StringList.h"
#include "profiles/AVProfileTypes.h"
#include "profiles/IniFile.h"

#include <concepts>
#include <string>
#include <vector>

class TAVProfileList;

// The INI section the profiles are stored under.
inline constexpr const char* kProfileSection = "Profile";

class TAVProfile {
public:
    TAVProfile() = default;
    virtual ~TAVProfile();
    TAVProfile(const TAVProfile&) = delete;
    TAVProfile& operator=(const TAVProfile&) = delete;

    virtual const char* ClassName() const = 0;

    std::string Name;         // component name (e.g. "pfMp3")
    std::string Description;  // shown to the user; the key by which jobs find a profile (exact match)
    std::string Category;     // menu the profile is offered in; empty = none

    // The output extension including the dot (".mp4"), or "extract" for audio extraction.
    std::string Extension() const { return GetExtension(); }
    virtual std::string GetExtension() const { return FExtension; }
    virtual void SetExtension(const std::string& Value) { FExtension = Value; }

    // Writes the profile into the options; returns true. Only what the profile names is set.
    // Throws EAVProfileError for an enumeration value outside its type (what was written before stays).
    virtual bool ApplyProfile(TAVConvertOptions& Options) = 0;
    // The same for a converter (anything with ConvertOptions()).
    template <class Converter>
    requires requires(Converter& c)
    {
        {
            c.ConvertOptions()
            } -> std::same_as<TAVConvertOptions&>;
    }
    bool ApplyProfile(Converter& AVConverter) { return ApplyProfile(AVConverter.ConvertOptions()); }

    // Keys are the property names followed by the decimal Index, in section "Profile".
    void SaveToFile(TIniFile& AIni, int Index) const { SaveProfileValues(AIni, Index); }
    // A missing key leaves its property unchanged.
    void LoadFromFile(const TIniFile& AIni, int Index) { LoadProfileValues(AIni, Index); }

    TAVProfileList* ProfileList() const { return FProfileList; }
    // Leaves the old list (if any) and joins the end of the new one (if any); the same list is a no-op.
    void SetProfileList(TAVProfileList* Value);
    // Position in the list, -1 when in none.
    int Index() const;
    // Moves the profile to Value clamped to 0..count-1; nothing when in no list.
    void SetIndex(int Value);

protected:
    virtual void SaveProfileValues(TIniFile& AIni, int Index) const;
    virtual void LoadProfileValues(const TIniFile& AIni, int Index);
    static std::string Key(const char* Property, int Index) { return Property + std::to_string(Index); }

private:
    friend class TAVProfileList;
    std::string FExtension;
    TAVProfileList* FProfileList = nullptr;
};

// A sound-only target: audio encoder, container, bit rate, sample rate, channels and option lines.
class TAVCustomAudioProfile : public TAVProfile {
public:
    const char* ClassName() const override { return "TAVCustomAudioProfile"; }

    int32_t SampleRate = 0;  // Hz; 0 = the source rate
    TCustomAudioEncoder AudioEncoder = TCustomAudioEncoder::AAC;
    TCustomAudioChannels AudioChannels = TCustomAudioChannels::mono1;
    double AudioBitrate = 0;  // kbit/s; 0 = automatic
    TCustomAVFormat Format = TCustomAVFormat::F_NONE;
    // "name=value" lines: encoder/muxer options, or choice lists (SampleRate, AudioChannels,
    // AudioBitRate, VideoFrameSize, VideoEncoder) for the output-options panel. Applying passes
    // every line holding "=" to the engine's output options; lines without "=" are skipped.
    TStringList Options;

    std::string AudioEncoderName() const { return AudioEncoderNameOf(AudioEncoder); }

    bool ApplyProfile(TAVConvertOptions& Options) override;
    using TAVProfile::ApplyProfile;

protected:
    void SaveProfileValues(TIniFile& AIni, int Index) const override;
    void LoadProfileValues(const TIniFile& AIni, int Index) override;
};

class TAVCustomVideoProfile : public TAVCustomAudioProfile {
public:
    const char* ClassName() const override { return "TAVCustomVideoProfile"; }

    int32_t FrameWidth = 0;  // 0 = keep
    TCustomVideoEncoder VideoEncoder = TCustomVideoEncoder::H263;
    TCustomFrameRate FrameRate = TCustomFrameRate::rOriginal;
    int32_t VideoBitrate = 0;                                   // kbit/s
    int32_t FrameHeight = 0;                                    // 0 = keep
    int32_t Pass = 0;                                           // written to the engine as is; not stored in INI files
    TAVAspectRatio FrameAspectRatio = TAVAspectRatio::AR_NONE;  // not stored in INI files
    bool SoundOnly = false;  // a working copy of a sound-only profile (its picture settings unused); not stored

    TAVFrameSize FrameSize() const { return FrameSizeOf(FrameWidth, FrameHeight); }
    std::string VideoEncoderName() const { return VideoEncoderNameOf(VideoEncoder); }
    double VideoFrameRate() const { return FrameRateValueOf(FrameRate); }

    bool ApplyProfile(TAVConvertOptions& Options) override;
    using TAVProfile::ApplyProfile;

protected:
    void SaveProfileValues(TIniFile& AIni, int Index) const override;
    void LoadProfileValues(const TIniFile& AIni, int Index) override;
};

// The disc and stream presets; Target chooses PAL or NTSC (film uses NTSC sizes) and the frame rate.
class TAVTargetProfile : public TAVProfile {
public:
    TAVTarget Target = TAVTarget::pal;

protected:
    bool IsPal() const;  // throws EAVProfileError for a Target outside its type
    TRational TargetFrameRate() const;
};

class TAVVcdProfile : public TAVTargetProfile {
public:
    TAVVcdProfile();
    const char* ClassName() const override { return "TAVVcdProfile"; }
    bool ApplyProfile(TAVConvertOptions& Options) override;
    using TAVProfile::ApplyProfile;
};

class TAVSVcdProfile : public TAVTargetProfile {
public:
    TAVSVcdProfile();
    const char* ClassName() const override { return "TAVSVcdProfile"; }
    bool ApplyProfile(TAVConvertOptions& Options) override;
    using TAVProfile::ApplyProfile;
};

class TAVDvdProfile : public TAVTargetProfile {
public:
    TAVDvdProfile();
    const char* ClassName() const override { return "TAVDvdProfile"; }
    bool ApplyProfile(TAVConvertOptions& Options) override;
    using TAVProfile::ApplyProfile;
};

class TAVDvProfile : public TAVTargetProfile {
public:
    TAVDvProfile();
    const char* ClassName() const override { return "TAVDvProfile"; }
    bool ApplyProfile(TAVConvertOptions& Options) override;
    using TAVProfile::ApplyProfile;
};

class TAVDv50Profile : public TAVTargetProfile {
public:
    TAVDv50Profile();
    const char* ClassName() const override { return "TAVDv50Profile"; }
    bool ApplyProfile(TAVConvertOptions& Options) override;
    using TAVProfile::ApplyProfile;
};

// Picture sequences; applying it only asks for one encoder thread.
class TAVImageProfile : public TAVProfile {
public:
    TAVImageProfile();
    const char* ClassName() const override { return "TAVImageProfile"; }
    TAVImageType ImageType = TAVImageType::bitmap;
    bool ApplyProfile(TAVConvertOptions& Options) override;
    using TAVProfile::ApplyProfile;
};

// Writes the x264 "preset" option.
class TAVX264Profile : public TAVProfile {
public:
    TAVX264Profile();
    const char* ClassName() const override { return "TAVX264Profile"; }
    TPreset preset = TPreset::medium;
    bool ApplyProfile(TAVConvertOptions& Options) override;
    using TAVProfile::ApplyProfile;
};

class TAVProfileList {
public:
    TAVProfileList() = default;
    // Destroys the profiles still in the list, from the last to the first.
    ~TAVProfileList();
    TAVProfileList(const TAVProfileList&) = delete;
    TAVProfileList& operator=(const TAVProfileList&) = delete;

    TStringList Categories;  // ordered category names

    // Appends the profile (leaving any other list first); the list now owns it.
    void AddProfile(TAVProfile* Profile);
    // Takes the profile out if present; the caller owns it again.
    void RemoveProfile(TAVProfile* Profile);
    // Removes and destroys, from the last, every TAVCustomAudioProfile (video ones included);
    // target, image and H.264 preset profiles stay.
    void Clear();

    int ProfileCount() const { return int(FProfiles.size()); }
    TAVProfile* Profiles(int Index) const { return FProfiles.at(size_t(Index)); }
    int IndexOf(const TAVProfile* Profile) const;

    // The first profile whose Description equals Description exactly; null when none.
    TAVProfile* FindProfile(const std::string& Description) const;
    // The profiles offered under a category: Category equal without regard to ASCII case, in list
    // order. Profiles with an empty Category are offered under none.
    std::vector<TAVProfile*> ProfilesOfCategory(const std::string& Category) const;

private:
    friend class TAVProfile;
    void MoveProfile(TAVProfile* Profile, int NewIndex);
    std::vector<TAVProfile*> FProfiles;
};
