// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiles/AVProfile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// value x 1000 as a whole number of bit/s, kept inside the 32-bit range.
int32_t KiloToUnits(double value)
{
    // Rounds after scaling, so 128 kbit/s becomes 128000 and 0.5 kbit/s becomes 500; a value of
    // 3e6 becomes 3e9 and is clamped to 2147483647.
    double v = std::round(value * 1000.0);
    // NaN is the only value that compares unequal to itself; it would otherwise pass through clamp
    // and give an undefined cast.
    if (!(v == v))
        return 0;  // NaN
    v = std::clamp(v, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max()));
    return static_cast<int32_t>(v);
}

// Compares case-insensitively for ASCII letters only; bytes outside A-Z must match exactly.
bool SameTextAscii(const std::string& a, const std::string& b)
{
    // The four-iterator std::equal returns false when the lengths differ, so "Video" matches
    // "video" but not "videos".
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// Reads an enumeration stored as its integer, with the current value as the default so a missing
// key keeps it; the number read is cast without a range check, and out-of-range values surface
// later when ApplyProfile or the lookups throw EAVProfileError.
template <class E>
E ReadEnum(const TIniFile& ini, const std::string& key, E current)
{
    return static_cast<E>(ini.ReadInteger(kProfileSection, key, static_cast<int>(current)));
}

}  // namespace

// ---- TAVProfile ----

TAVProfile::~TAVProfile()
{
    // The list's vector holds a raw pointer to this profile, so it must be erased here or the list
    // would keep a dangling entry.
    if (FProfileList)
        FProfileList->RemoveProfile(this);
}

void TAVProfile::SetProfileList(TAVProfileList* Value)
{
    // Returning early avoids removing and re-adding, which would move the profile to the end of
    // the same list.
    if (Value == FProfileList)
        return;
    if (FProfileList)
        FProfileList->RemoveProfile(this);
    // AddProfile sets FProfileList; this method never assigns it, so passing nullptr leaves it
    // cleared by RemoveProfile.
    if (Value)
        Value->AddProfile(this);
}

int TAVProfile::Index() const
{
    return FProfileList ? FProfileList->IndexOf(this) : -1;
}

void TAVProfile::SetIndex(int Value)
{
    if (!FProfileList)
        return;
    // A profile in a list means the count is at least 1, so last is never negative and the clamp
    // range is valid.
    int last = FProfileList->ProfileCount() - 1;
    FProfileList->MoveProfile(this, std::clamp(Value, 0, last));
}

void TAVProfile::SaveProfileValues(TIniFile& AIni, int Index) const
{
    // Description, Extension and Category are common to every profile; subclasses call this first
    // and then add their own keys under the same Index.
    AIni.WriteString(kProfileSection, Key("Description", Index), Description);
    AIni.WriteString(kProfileSection, Key("Extension", Index), GetExtension());
    AIni.WriteString(kProfileSection, Key("Category", Index), Category);
}

void TAVProfile::LoadProfileValues(const TIniFile& AIni, int Index)
{
    // Each read passes the current value as the default, so a key absent from the file leaves the
    // property as it was.
    Description = AIni.ReadString(kProfileSection, Key("Description", Index), Description);
    // Goes through the virtual setter so a subclass that overrides SetExtension sees loaded values
    // too.
    SetExtension(AIni.ReadString(kProfileSection, Key("Extension", Index), GetExtension()));
    Category = AIni.ReadString(kProfileSection, Key("Category", Index), Category);
}

// ---- TAVCustomAudioProfile ----

bool TAVCustomAudioProfile::ApplyProfile(TAVConvertOptions& O)
{
    // Set before the stream-copy check, so a copied audio stream still gets no picture or
    // subtitles.
    O.VideoOptions().VideoDisable = true;
    O.SubtitleOptions().SubtitleDisable = true;
    // With stream copy the encoder, format, bit rate, rate, channels and option lines are all left
    // untouched.
    if (O.AudioOptions().AudioStreamCopy)
        return true;
    O.AudioOptions().AudioCodecName = AudioCodecNameOf(AudioEncoder);
    if (Format != TCustomAVFormat::F_NONE)
        O.OutputFormat = OutputFormatOf(Format);
    // AudioBitrate is in kbit/s and the engine takes bit/s: 192.0 becomes 192000, and 0 stays 0.
    O.AudioOptions().Bitrate = KiloToUnits(AudioBitrate);
    O.AudioOptions().AudioSampleRate = SampleRate;
    switch (AudioChannels) {
    case TCustomAudioChannels::mono1:
        O.AudioOptions().AudioChannels = 1;
        break;
    case TCustomAudioChannels::stereo2:
        O.AudioOptions().AudioChannels = 2;
        break;
    // Codec, format, bit rate and sample rate are already written when this throws; the option
    // lines are not.
    default:
        throw EAVProfileError("Invalid AudioChannels value: " + std::to_string(static_cast<int>(AudioChannels)));
    }
    // Each line is split at its first "=", so "a=b=c" sets option "a" to "b=c"; lines with no "="
    // are skipped.
    for (const std::string& line : Options) {
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            O.SetAdvancedOption(line.substr(0, eq), line.substr(eq + 1));
    }
    return true;
}

void TAVCustomAudioProfile::SaveProfileValues(TIniFile& AIni, int Index) const
{
    TAVProfile::SaveProfileValues(AIni, Index);
    AIni.WriteBool(kProfileSection, Key("IsVideo", Index), false);
    AIni.WriteInteger(kProfileSection, Key("SampleRate", Index), SampleRate);
    AIni.WriteInteger(kProfileSection, Key("AudioEncoder", Index), static_cast<int>(AudioEncoder));
    AIni.WriteInteger(kProfileSection, Key("AudioChannels", Index), static_cast<int>(AudioChannels));
    AIni.WriteFloat(kProfileSection, Key("AudioBitrate", Index), AudioBitrate);
    AIni.WriteInteger(kProfileSection, Key("Format", Index), static_cast<int>(Format));
    AIni.WriteString(kProfileSection, Key("Options", Index), Options.CommaText());
}

void TAVCustomAudioProfile::LoadProfileValues(const TIniFile& AIni, int Index)
{
    TAVProfile::LoadProfileValues(AIni, Index);
    SampleRate = AIni.ReadInteger(kProfileSection, Key("SampleRate", Index), SampleRate);
    AudioEncoder = ReadEnum(AIni, Key("AudioEncoder", Index), AudioEncoder);
    AudioChannels = ReadEnum(AIni, Key("AudioChannels", Index), AudioChannels);
    AudioBitrate = AIni.ReadFloat(kProfileSection, Key("AudioBitrate", Index), AudioBitrate);
    Format = ReadEnum(AIni, Key("Format", Index), Format);
    Options.SetCommaText(AIni.ReadString(kProfileSection, Key("Options", Index), Options.CommaText()));
}

// ---- TAVCustomVideoProfile ----

bool TAVCustomVideoProfile::ApplyProfile(TAVConvertOptions& O)
{
    // The base call sets VideoDisable, which is undone just below; if it took the stream-copy
    // exit, the video settings are still applied.
    bool result = TAVCustomAudioProfile::ApplyProfile(O);
    TVideoOptions& v = O.VideoOptions();
    v.VideoDisable = false;
    v.VideoCodecName = VideoCodecNameOf(VideoEncoder);
    // H.264 gets a temporary x264 profile that writes "preset" as "faster", then fixed "mbd" and
    // "level" options; the temporary is freed at the end of the block.
    if (VideoEncoder == TCustomVideoEncoder::H264) {
        auto x264 = std::make_unique<TAVX264Profile>();
        x264->preset = TPreset::faster;
        x264->ApplyProfile(O);
        v.SetPass(1);
        O.SetAdvancedOption("mbd", "rd");
        O.SetAdvancedOption("level", "41");
    } else if (VideoEncoderNeedsOneThread(VideoEncoder)) {
        O.ThreadCount = 1;
    }
    // Zero or negative sizes leave the engine's frame size unchanged.
    if (FrameWidth > 0)
        v.FrameWidth = FrameWidth;
    if (FrameHeight > 0)
        v.FrameHeight = FrameHeight;
    // -1 is written for VP8, HEVC and AV1, replacing any pixel format already in the options; all
    // other encoders get yuv420p.
    v.FramePixFormat = VideoEncoderPlaysOnly420(VideoEncoder) ? kPixelFormatYuv420p : -1;
    v.Bitrate = KiloToUnits(VideoBitrate);
    // Only the 4:3 choice writes an aspect ratio; every other value leaves it unchanged.
    if (FrameAspectRatio == TAVAspectRatio::AR4_3)
        v.FrameAspectRatio = 4.0f / 3.0f;
    // Runs after the H.264 branch, so Pass is the last value given to SetPass.
    v.SetPass(Pass);
    // With rOriginal the source frame rate is kept; other values go through FrameRateOf, which
    // throws when out of range.
    if (FrameRate != TCustomFrameRate::rOriginal)
        v.FrameRate = FrameRateOf(FrameRate);
    return result;
}

void TAVCustomVideoProfile::SaveProfileValues(TIniFile& AIni, int Index) const
{
    TAVCustomAudioProfile::SaveProfileValues(AIni, Index);
    // The audio save above wrote IsVideo as false under the same key; writing true afterwards
    // makes the video value the one stored.
    AIni.WriteBool(kProfileSection, Key("IsVideo", Index), true);
    AIni.WriteInteger(kProfileSection, Key("FrameWidth", Index), FrameWidth);
    AIni.WriteInteger(kProfileSection, Key("FrameHeight", Index), FrameHeight);
    AIni.WriteInteger(kProfileSection, Key("VideoEncoder", Index), static_cast<int>(VideoEncoder));
    AIni.WriteInteger(kProfileSection, Key("FrameRate", Index), static_cast<int>(FrameRate));
    // Stored as an integer, unlike the audio bit rate, which is stored as a float.
    AIni.WriteInteger(kProfileSection, Key("VideoBitrate", Index), VideoBitrate);
}

void TAVCustomVideoProfile::LoadProfileValues(const TIniFile& AIni, int Index)
{
    // Reading the audio keys first keeps the key set symmetric with SaveProfileValues.
    TAVCustomAudioProfile::LoadProfileValues(AIni, Index);
    FrameWidth = AIni.ReadInteger(kProfileSection, Key("FrameWidth", Index), FrameWidth);
    FrameHeight = AIni.ReadInteger(kProfileSection, Key("FrameHeight", Index), FrameHeight);
    VideoEncoder = ReadEnum(AIni, Key("VideoEncoder", Index), VideoEncoder);
    FrameRate = ReadEnum(AIni, Key("FrameRate", Index), FrameRate);
    VideoBitrate = AIni.ReadInteger(kProfileSection, Key("VideoBitrate", Index), VideoBitrate);
}

// ---- target profiles ----

bool TAVTargetProfile::IsPal() const
{
    // The switch has no default, so a value outside the enumeration falls through to the throw
    // below.
    switch (Target) {
    case TAVTarget::pal:
        return true;
    case TAVTarget::ntsc:
    case TAVTarget::film:
        return false;
    }
    // Reached only for a Target that is none of pal, ntsc or film.
    throw EAVProfileError("Invalid Target value: " + std::to_string(static_cast<int>(Target)));
}

TRational TAVTargetProfile::TargetFrameRate() const
{
    switch (Target) {
    case TAVTarget::pal:
        // The 1001 denominators give the fractional rates: 30000/1001 is about 29.97 fps and
        // 24000/1001 about 23.976 fps.
        return TRational(25, 1);
    case TAVTarget::ntsc:
        return TRational(30000, 1001);
    case TAVTarget::film:
        return TRational(24000, 1001);
    }
    throw EAVProfileError("Invalid Target value: " + std::to_string(static_cast<int>(Target)));
}

namespace {

// The settings one disc preset writes, in the order it writes them.
struct DiscPreset {
    const char* videoCodec;
    const char* audioCodec;
    const char* format;
    TAVSize palSize, ntscSize;
    int videoBitrate, audioBitrate;
    std::vector<std::pair<const char*, const char*>> advanced;
    int sampleRate;
    // Presets that leave this 0 keep the channel count already in the options.
    int channels;      // 0 = not set
    // A 0 here leaves the muxer's preload untouched.
    float muxPreload;  // 0 = not set
};

void ApplyDiscPreset(TAVConvertOptions& O, const DiscPreset& p, bool pal, TRational rate)
{
    TVideoOptions& v = O.VideoOptions();
    TAudioOptions& a = O.AudioOptions();
    v.VideoCodecName = p.videoCodec;
    a.AudioCodecName = p.audioCodec;
    O.OutputFormat = p.format;
    // Only pal picks palSize; both ntsc and film use ntscSize.
    const TAVSize& size = pal ? p.palSize : p.ntscSize;
    v.FrameWidth = size.Width;
    v.FrameHeight = size.Height;
    // Appended rather than assigned, so each call adds one more line to OutputOptions.
    O.OutputOptions.Add(pal ? "g=15" : "g=18");
    v.Bitrate = p.videoBitrate;
    a.Bitrate = p.audioBitrate;
    // Applied in vector order, so a later duplicate key overrides an earlier one.
    for (const auto& [key, value] : p.advanced)
        O.SetAdvancedOption(key, value);
    a.AudioSampleRate = p.sampleRate;
    if (p.channels)
        a.AudioChannels = p.channels;
    if (p.muxPreload != 0)
        O.MuxerOptions().MuxPreload = p.muxPreload;
    // The rate comes from TargetFrameRate, so film gets 24000/1001 while keeping the NTSC frame
    // size.
    v.FrameRate = rate;
}

}  // namespace

TAVVcdProfile::TAVVcdProfile()
{
    Description = "VCD";
    SetExtension(".mpg");
}

bool TAVVcdProfile::ApplyProfile(TAVConvertOptions& O)
{
    // Function-local static: built once on the first call and shared by every VCD profile
    // afterwards.
    static const DiscPreset preset{"mpeg1video",
                                   "mp2",
                                   "vcd",
                                   {352, 288},
                                   {352, 240},
                                   1150000,
                                   224000,
                                   {{"maxrate", "1150000"},
                                    {"minrate", "1150000"},
                                    {"bufsize", "327680"},
                                    {"packetsize", "2324"},
                                    {"muxrate", "1411200"}},
                                   44100,
                                   2,
                                   0.44f};
    // IsPal is evaluated before TargetFrameRate; an invalid Target throws before any option is
    // written.
    ApplyDiscPreset(O, preset, IsPal(), TargetFrameRate());
    return true;
}

TAVSVcdProfile::TAVSVcdProfile()
{
    Description = "SVCD";
    SetExtension(".mpg");
}

bool TAVSVcdProfile::ApplyProfile(TAVConvertOptions& O)
{
    // channels 0 and muxPreload 0 leave those engine settings as they were.
    static const DiscPreset preset{"mpeg2video",
                                   "mp2",
                                   "svcd",
                                   {480, 576},
                                   {480, 480},
                                   2040000,
                                   224000,
                                   {{"maxrate", "2516000"},
                                    {"minrate", "0"},
                                    {"bufsize", "1835008"},
                                    {"scan_offset", "1"},
                                    {"packetsize", "2324"}},
                                   44100,
                                   0,
                                   0};
    ApplyDiscPreset(O, preset, IsPal(), TargetFrameRate());
    return true;
}

TAVDvdProfile::TAVDvdProfile()
{
    Description = "DVD";
    SetExtension(".vob");
}

bool TAVDvdProfile::ApplyProfile(TAVConvertOptions& O)
{
    // Unlike VCD and SVCD, the DVD preset uses ac3 audio at 48000 Hz.
    static const DiscPreset preset{"mpeg2video",
                                   "ac3",
                                   "dvd",
                                   {720, 576},
                                   {720, 480},
                                   6000000,
                                   448000,
                                   {{"maxrate", "9000000"},
                                    {"minrate", "0"},
                                    {"bufsize", "1835008"},
                                    {"packetsize", "2048"},
                                    {"muxrate", "10080000"}},
                                   48000,
                                   0,
                                   0};
    ApplyDiscPreset(O, preset, IsPal(), TargetFrameRate());
    return true;
}

TAVDvProfile::TAVDvProfile()
{
    Description = "DV";
    SetExtension(".dv");
}

bool TAVDvProfile::ApplyProfile(TAVConvertOptions& O)
{
    // IsPal runs first, so an invalid Target throws before any option is changed.
    bool pal = IsPal();
    TVideoOptions& v = O.VideoOptions();
    // No codec names are set; only the container, frame geometry, pixel format, audio rate and
    // channel count are set.
    O.OutputFormat = "dv";
    v.FrameWidth = 720;
    v.FrameHeight = pal ? 576 : 480;
    v.FramePixFormat = pal ? 0 /* yuv420p */ : 7 /* yuv411p */;
    O.AudioOptions().AudioSampleRate = 48000;
    O.AudioOptions().AudioChannels = 2;
    v.FrameRate = TargetFrameRate();
    return true;
}

TAVDv50Profile::TAVDv50Profile()
{
    Description = "DV50";
    SetExtension(".dv");
}

bool TAVDv50Profile::ApplyProfile(TAVConvertOptions& O)
{
    // Calling TargetFrameRate first means an invalid Target throws before the pixel format is
    // written.
    TRational rate = TargetFrameRate();
    O.VideoOptions().FramePixFormat = 4;  // yuv422p
    O.VideoOptions().FrameRate = rate;
    return true;
}

// ---- image and H.264 preset profiles ----

TAVImageProfile::TAVImageProfile()
{
    Description = "Image Sequence Profile";
}

bool TAVImageProfile::ApplyProfile(TAVConvertOptions& O)
{
    // This is all that applying does; the image type and description are not passed to the
    // options.
    O.ThreadCount = 1;
    return true;
}

TAVX264Profile::TAVX264Profile()
{
    Description = "H264 Profile";
    SetExtension(".mp4");
}

bool TAVX264Profile::ApplyProfile(TAVConvertOptions& O)
{
    std::string name = PresetNameOf(preset);
    // PresetNameOf returns an empty string for values outside the name table, which is turned into
    // an exception here.
    if (name.empty())
        throw EAVProfileError("Invalid preset value: " + std::to_string(static_cast<int>(preset)));
    O.SetAdvancedOption("preset", name);
    return true;
}

// ---- TAVProfileList ----

TAVProfileList::~TAVProfileList()
{
    // Categories are cleared before the profiles are destroyed.
    Categories.Clear();
    // Each profile's destructor calls RemoveProfile, which pops it from FProfiles; without that
    // the loop would never end.
    while (!FProfiles.empty())
        delete FProfiles.back();  // each removes itself
}

void TAVProfileList::AddProfile(TAVProfile* Profile)
{
    // Null or a profile already in this list is a no-op, so its position does not change.
    if (!Profile || Profile->FProfileList == this)
        return;
    // Leaving the old list first keeps a profile in at most one list.
    if (Profile->FProfileList)
        Profile->FProfileList->RemoveProfile(Profile);
    FProfiles.push_back(Profile);
    Profile->FProfileList = this;
}

void TAVProfileList::RemoveProfile(TAVProfile* Profile)
{
    auto it = std::find(FProfiles.begin(), FProfiles.end(), Profile);
    // A profile not in this list is ignored and keeps its own FProfileList.
    if (it == FProfiles.end())
        return;
    FProfiles.erase(it);
    Profile->FProfileList = nullptr;
}

void TAVProfileList::Clear()
{
    // Walks from the end because each delete erases that entry through the destructor, shifting
    // only later elements, so lower indices stay valid.
    for (int i = ProfileCount() - 1; i >= 0; --i)
        if (dynamic_cast<TAVCustomAudioProfile*>(FProfiles[size_t(i)]))
            delete FProfiles[size_t(i)];
}

int TAVProfileList::IndexOf(const TAVProfile* Profile) const
{
    auto it = std::find(FProfiles.begin(), FProfiles.end(), Profile);
    return it == FProfiles.end() ? -1 : int(it - FProfiles.begin());
}

void TAVProfileList::MoveProfile(TAVProfile* Profile, int NewIndex)
{
    // NewIndex counts positions after the profile is taken out; with [A,B,C], moving A to 2 erases
    // it to give [B,C], then inserts to give [B,C,A].
    int old = IndexOf(Profile);
    if (old < 0 || old == NewIndex)
        return;
    FProfiles.erase(FProfiles.begin() + old);
    FProfiles.insert(FProfiles.begin() + NewIndex, Profile);
}

TAVProfile* TAVProfileList::FindProfile(const std::string& Description) const
{
    // The match is exact and case-sensitive; with duplicate descriptions the earliest in list
    // order wins.
    for (TAVProfile* p : FProfiles)
        if (p->Description == Description)
            return p;
    return nullptr;
}

std::vector<TAVProfile*> TAVProfileList::ProfilesOfCategory(const std::string& Category) const
{
    std::vector<TAVProfile*> result;
    // An empty query returns nothing, so it never matches profiles whose Category is empty.
    if (Category.empty())
        return result;
    for (TAVProfile* p : FProfiles)
        if (!p->Category.empty() && SameTextAscii(p->Category, Category))
            result.push_back(p);
    return result;
}
