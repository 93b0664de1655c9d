// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiles/AVProfile.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

std::unique_ptr<TAVCustomVideoProfile> MakeVideo(TCustomVideoEncoder encoder, int w, int h, int kbps)
{
    auto holder = std::make_unique<TAVCustomVideoProfile>();
    TAVCustomVideoProfile& p = *holder;
    p.AudioEncoder = TCustomAudioEncoder::AAC;
    p.AudioChannels = TCustomAudioChannels::stereo2;
    p.VideoEncoder = encoder;
    p.FrameWidth = w;
    p.FrameHeight = h;
    p.VideoBitrate = kbps;
    return holder;
}

// MP3 maps to "libmp3lame", F_MKV to "matroska" and 192 kbps to 192000 bits. A profile SampleRate
// of 0 overwrites the 44100 already in the options instead of leaving it, and mono1 becomes a
// channel count of 1.
TEST(AudioProfileApply, WritesCodecFormatRateChannelsAndOptionLines)
{
    TAVCustomAudioProfile p;
    p.AudioEncoder = TCustomAudioEncoder::MP3;
    p.Format = TCustomAVFormat::F_MKV;
    p.AudioBitrate = 192;
    p.SampleRate = 0;
    p.AudioChannels = TCustomAudioChannels::mono1;
    // The expected output shows how option lines merge. The profile's "compression_level=5"
    // replaces the existing "compression_level=2" where it stands, at the front. The other lines
    // are appended in profile order. The choice line "SampleRate=Auto,8000" is copied like any
    // other line.
    p.Options = {"b=1", "SampleRate=Auto,8000", "compression_level=5"};
    TAVConvertOptions o;
    o.AudioOptions().AudioSampleRate = 44100;
    o.OutputOptions = {"compression_level=2"};
    // Applying an audio profile also switches video and subtitles off, so the result carries audio
    // only.
    EXPECT_TRUE(p.ApplyProfile(o));
    EXPECT_TRUE(o.VideoOptions().VideoDisable);
    EXPECT_TRUE(o.SubtitleOptions().SubtitleDisable);
    EXPECT_EQ(o.AudioOptions().AudioCodecName, "libmp3lame");
    EXPECT_EQ(o.OutputFormat, "matroska");
    EXPECT_EQ(o.AudioOptions().Bitrate, 192000);
    EXPECT_EQ(o.AudioOptions().AudioSampleRate, 0);
    EXPECT_EQ(o.AudioOptions().AudioChannels, 1);
    EXPECT_EQ(o.OutputOptions, (TStringList{"compression_level=5", "b=1", "SampleRate=Auto,8000"}));
}

TEST(AudioProfileApply, FractionalKilobitsBecomeWholeBits)
{
    // Kilobits are multiplied by 1000 into whole bits, for example 7.4 gives 7400. The 1e12 case
    // lies far beyond int range and is expected to end at INT32_MAX rather than wrap.
    const struct {
        double kbps;
        int bits;
    } cases[] = {{12.2, 12200}, {7.4, 7400}, {0, 0}, {64, 64000}, {1e12, INT32_MAX}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kbps);
        // A fresh profile and fresh options per case keep earlier cases from leaking values into
        // later ones.
        TAVCustomAudioProfile p;
        p.AudioBitrate = c.kbps;
        TAVConvertOptions o;
        p.ApplyProfile(o);
        EXPECT_EQ(o.AudioOptions().Bitrate, c.bits);
    }
}

// A profile whose Format was never set is expected to keep whatever OutputFormat the options
// already hold.
TEST(AudioProfileApply, NoFormatLeavesTheOutputFormat)
{
    TAVCustomAudioProfile p;
    TAVConvertOptions o;
    o.OutputFormat = "wav";
    p.ApplyProfile(o);
    EXPECT_EQ(o.OutputFormat, "wav");
}

// With AudioStreamCopy already set, the two profile kinds differ. The audio profile only turns
// video and subtitles off and keeps the codec name, format, option lines and channels. The video
// profile still writes its video settings, but writes no format, audio bitrate or option lines.
TEST(AudioProfileApply, StreamCopyOnlyDisablesVideoAndSubtitles)
{
    auto videoHolder = MakeVideo(TCustomVideoEncoder::MPEG4, 320, 240, 500);
    TAVCustomVideoProfile& video = *videoHolder;
    video.Format = TCustomAVFormat::F_AVI;
    video.AudioBitrate = 128;
    video.Options = {"g=12"};
    TAVCustomAudioProfile audio;
    audio.Format = TCustomAVFormat::F_MP4;
    audio.Options = {"g=12"};

    // The preset codec name "copy-me" must survive, which shows the stream-copy path skips the
    // codec mapping entirely.
    TAVConvertOptions a;
    a.AudioOptions().AudioStreamCopy = true;
    a.AudioOptions().AudioCodecName = "copy-me";
    EXPECT_TRUE(audio.ApplyProfile(a));
    EXPECT_TRUE(a.VideoOptions().VideoDisable);
    EXPECT_TRUE(a.SubtitleOptions().SubtitleDisable);
    EXPECT_EQ(a.AudioOptions().AudioCodecName, "copy-me");
    EXPECT_EQ(a.OutputFormat, "");
    EXPECT_TRUE(a.OutputOptions.Empty());
    EXPECT_EQ(a.AudioOptions().AudioChannels, 0);

    // Fresh options for the video half, so nothing from the audio half's apply carries over.
    TAVConvertOptions v;
    v.AudioOptions().AudioStreamCopy = true;
    EXPECT_TRUE(video.ApplyProfile(v));
    EXPECT_FALSE(v.VideoOptions().VideoDisable);
    EXPECT_EQ(v.VideoOptions().VideoCodecName, "mpeg4");
    EXPECT_EQ(v.VideoOptions().FrameWidth, 320);
    EXPECT_EQ(v.VideoOptions().Bitrate, 500000);
    EXPECT_EQ(v.OutputFormat, "");
    EXPECT_EQ(v.AudioOptions().Bitrate, 0);
    EXPECT_TRUE(v.OutputOptions.Empty());
}

// A frame size of 0x0 keeps the 640x360 already in the options. A bitrate of 0 is still written,
// replacing 900000. The default rOriginal frame rate leaves 50/1 alone. The video profile also
// clears a VideoDisable set beforehand and writes an aspect of 0.
TEST(VideoProfileApply, ZeroSizeKeepsTheEngineSizeAndZeroBitrateIsWritten)
{
    auto pHolder = MakeVideo(TCustomVideoEncoder::MPEG4, 0, 0, 0);
    TAVCustomVideoProfile& p = *pHolder;
    TAVConvertOptions o;
    o.VideoOptions().FrameWidth = 640;
    o.VideoOptions().FrameHeight = 360;
    o.VideoOptions().Bitrate = 900000;
    o.VideoOptions().FrameRate = TRational(50, 1);
    o.VideoOptions().VideoDisable = true;
    p.ApplyProfile(o);
    EXPECT_EQ(o.VideoOptions().FrameWidth, 640);
    EXPECT_EQ(o.VideoOptions().FrameHeight, 360);
    EXPECT_EQ(o.VideoOptions().Bitrate, 0);
    EXPECT_EQ(o.VideoOptions().FrameRate, TRational(50, 1));  // rOriginal leaves it
    EXPECT_FALSE(o.VideoOptions().VideoDisable);
    EXPECT_FLOAT_EQ(o.VideoOptions().FrameAspectRatio, 0);
}

// H264 maps to "libx264". The existing "level=30" line is replaced in place by "level=41", then
// "preset=faster" and "mbd=rd" follow. The thread count stays at 2. The second half shows the
// profile's Pass value, here 0 and then 2, reaching the options.
TEST(VideoProfileApply, H264RunsPresetDefaultsButPassComesFromTheProfile)
{
    auto pHolder = MakeVideo(TCustomVideoEncoder::H264, 1280, 720, 2500);
    TAVCustomVideoProfile& p = *pHolder;
    p.Pass = 0;
    TAVConvertOptions o;
    o.ThreadCount = 2;
    o.OutputOptions = {"level=30"};
    p.ApplyProfile(o);
    EXPECT_EQ(o.VideoOptions().VideoCodecName, "libx264");
    EXPECT_EQ(o.VideoOptions().Pass(), 0);
    EXPECT_EQ(o.ThreadCount, 2);  // H.264 keeps the thread count
    EXPECT_EQ(o.OutputOptions, (TStringList{"level=41", "preset=faster", "mbd=rd"}));

    p.Pass = 2;
    TAVConvertOptions o2;
    p.ApplyProfile(o2);
    EXPECT_EQ(o2.VideoOptions().Pass(), 2);
}

// Each encoder maps to one codec name. Rows marked oneThread force ThreadCount from 2 down to 1;
// the others keep 2. None of these encoders adds option lines, unlike H264.
TEST(VideoProfileApply, EncoderTableAndSingleThreadEncoders)
{
    const struct {
        TCustomVideoEncoder encoder;
        const char* codec;
        bool oneThread;
    } cases[] = {
        {TCustomVideoEncoder::H263, "h263", true},         {TCustomVideoEncoder::MPEG4, "mpeg4", false},
        {TCustomVideoEncoder::WMV2, "wmv2", true},         {TCustomVideoEncoder::MPEG2VIDEO, "mpeg2video", false},
        {TCustomVideoEncoder::MSMPEGV3, "msmpeg4", false}, {TCustomVideoEncoder::RV20, "rv20", true},
        {TCustomVideoEncoder::XVID, "libxvid", false},     {TCustomVideoEncoder::FLV, "flv", true},
        {TCustomVideoEncoder::VP8, "libvpx", true},        {TCustomVideoEncoder::HEVC, "libx265", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        auto pHolder = MakeVideo(c.encoder, 0, 0, 0);
        TAVCustomVideoProfile& p = *pHolder;
        TAVConvertOptions o;
        o.ThreadCount = 2;
        p.ApplyProfile(o);
        EXPECT_EQ(o.VideoOptions().VideoCodecName, c.codec);
        EXPECT_EQ(o.ThreadCount, c.oneThread ? 1 : 2);
        EXPECT_TRUE(o.OutputOptions.Empty());
    }
}

// The NTSC-style rates are written as exact rationals over 1001, for example r2997 becomes
// 30000/1001. VideoFrameRate() reports the two-decimal value 29.97. AR4_3 is written as the float
// 4/3.
TEST(VideoProfileApply, FrameRatesAndAspect)
{
    const struct {
        TCustomFrameRate rate;
        TRational written;
        double value;
    } cases[] = {
        {TCustomFrameRate::r1499, {15000, 1001}, 14.99},
        {TCustomFrameRate::r20, {20, 1}, 20},
        {TCustomFrameRate::r2397, {24000, 1001}, 23.97},
        {TCustomFrameRate::r24, {24, 1}, 24},
        {TCustomFrameRate::r25, {25, 1}, 25},
        {TCustomFrameRate::r2997, {30000, 1001}, 29.97},
        {TCustomFrameRate::r30, {30, 1}, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto pHolder = MakeVideo(TCustomVideoEncoder::MPEG4, 0, 0, 0);
        TAVCustomVideoProfile& p = *pHolder;
        p.FrameRate = c.rate;
        p.FrameAspectRatio = TAVAspectRatio::AR4_3;
        TAVConvertOptions o;
        p.ApplyProfile(o);
        EXPECT_EQ(o.VideoOptions().FrameRate, c.written);
        EXPECT_DOUBLE_EQ(p.VideoFrameRate(), c.value);
        EXPECT_EQ(o.VideoOptions().FrameAspectRatio, 4.0f / 3.0f);
    }
}

// FrameSize() picks the first table entry whose width and height both match. Sizes not in the
// table, such as 1000x1000 or 0x0, give fsOriginal. The closing check shows fsHd480 also has width
// 852, yet 852x480 reports fsWvga.
TEST(VideoProfile, FrameSizeIsTheFirstMatchingEntry)
{
    const struct {
        int w, h;
        TAVFrameSize fs;
    } cases[] = {{852, 480, TAVFrameSize::fsWvga},       {1366, 768, TAVFrameSize::fsWxga},
                 {1000, 1000, TAVFrameSize::fsOriginal}, {720, 576, TAVFrameSize::fsPal},
                 {1440, 1080, TAVFrameSize::fsMceHd},    {0, 0, TAVFrameSize::fsOriginal}};
    for (const auto& c : cases) {
        auto pHolder = MakeVideo(TCustomVideoEncoder::MPEG4, c.w, c.h, 0);
        TAVCustomVideoProfile& p = *pHolder;
        EXPECT_EQ(p.FrameSize(), c.fs) << c.w << "x" << c.h;
    }
    EXPECT_EQ(FrameSizeDimensions(TAVFrameSize::fsHd480).Width, 852);
}

// The name getters return the enumerator spelled exactly as declared, in capitals with underscores
// kept.
TEST(VideoProfile, EncoderNamesAreTheValueNames)
{
    TAVCustomVideoProfile p;
    p.AudioEncoder = TCustomAudioEncoder::PCM_S16LE;
    p.VideoEncoder = TCustomVideoEncoder::MPEG2VIDEO;
    EXPECT_EQ(p.AudioEncoderName(), "PCM_S16LE");
    EXPECT_EQ(p.VideoEncoderName(), "MPEG2VIDEO");
}

// The key match is case-sensitive, so "videoencoder=HEVC" is skipped. The first matching line,
// "H263,H264", wins over the later "MPEG4" one. A key with no line yields the full default list.
// FrameSizeChoiceValue drops a " - label" suffix and leaves a bare size unchanged.
TEST(ProfileChoices, FirstMatchingLineWinsElseTheFullList)
{
    TStringList options{"videoencoder=HEVC", "VideoEncoder=H263,H264", "VideoEncoder=MPEG4", "AudioBitRate=Auto,7.4"};
    EXPECT_EQ(ProfileChoiceList(options, kChoiceVideoEncoder), "H263,H264");
    EXPECT_EQ(ProfileChoiceList(options, kChoiceAudioBitRate), "Auto,7.4");
    EXPECT_EQ(ProfileChoiceList(options, kChoiceAudioChannels), "Auto,mono,stereo,2.1,5.1");
    EXPECT_EQ(ProfileChoiceList({}, kChoiceSampleRate), "Auto,8000,11025,16000,22050,32000,44100,48000");
    EXPECT_EQ(FrameSizeChoiceValue("352x288 - cif"), "352x288");
    EXPECT_EQ(FrameSizeChoiceValue("720x406"), "720x406");
}

// The film target uses the NTSC frame size 352x240 with the 24000/1001 rate. VCD fixes the rates,
// including equal maxrate and minrate, and sets MuxPreload to 0.44. Its option lines are appended
// in the order listed.
TEST(TargetProfileApply, VcdFilmUsesNtscSizesAndFilmRate)
{
    TAVVcdProfile p;
    p.Target = TAVTarget::film;
    TAVConvertOptions o;
    EXPECT_TRUE(p.ApplyProfile(o));
    EXPECT_EQ(o.VideoOptions().VideoCodecName, "mpeg1video");
    EXPECT_EQ(o.AudioOptions().AudioCodecName, "mp2");
    EXPECT_EQ(o.OutputFormat, "vcd");
    EXPECT_EQ(o.VideoOptions().FrameWidth, 352);
    EXPECT_EQ(o.VideoOptions().FrameHeight, 240);
    EXPECT_EQ(o.VideoOptions().FrameRate, TRational(24000, 1001));
    EXPECT_EQ(o.VideoOptions().Bitrate, 1150000);
    EXPECT_EQ(o.AudioOptions().Bitrate, 224000);
    EXPECT_EQ(o.AudioOptions().AudioSampleRate, 44100);
    EXPECT_EQ(o.AudioOptions().AudioChannels, 2);
    EXPECT_EQ(o.MuxerOptions().MuxPreload, 0.44f);
    EXPECT_EQ(o.OutputOptions, (TStringList{"g=18", "maxrate=1150000", "minrate=1150000", "bufsize=327680",
                                            "packetsize=2324", "muxrate=1411200"}));
}

// A default DVD profile uses the PAL values. Applying it twice replaces each keyed line in place,
// except the "g=15" line, which is appended again. The frame and audio values simply repeat.
// AudioChannels stays at its initial 0 because DVD never writes it.
TEST(TargetProfileApply, AppliedTwiceAppendsTheGopLineTwice)
{
    TAVDvdProfile p;  // pal
    TAVConvertOptions o;
    p.ApplyProfile(o);
    p.ApplyProfile(o);
    EXPECT_EQ(o.OutputOptions, (TStringList{"g=15", "maxrate=9000000", "minrate=0", "bufsize=1835008",
                                            "packetsize=2048", "muxrate=10080000", "g=15"}));
    EXPECT_EQ(o.VideoOptions().FrameWidth, 720);
    EXPECT_EQ(o.VideoOptions().FrameHeight, 576);
    EXPECT_EQ(o.VideoOptions().FrameRate, TRational(25, 1));
    EXPECT_EQ(o.AudioOptions().AudioCodecName, "ac3");
    EXPECT_EQ(o.AudioOptions().Bitrate, 448000);
    EXPECT_EQ(o.AudioOptions().AudioSampleRate, 48000);
    EXPECT_EQ(o.AudioOptions().AudioChannels, 0);  // DVD leaves the channels
}

// SVCD NTSC gives 480x480 at 30000/1001 and adds a "scan_offset=1" line. It keeps the MuxPreload
// of 0.7 that was set beforehand, whereas VCD writes 0.44.
TEST(TargetProfileApply, SvcdNtscAndTheDvFamily)
{
    TAVSVcdProfile svcd;
    svcd.Target = TAVTarget::ntsc;
    TAVConvertOptions s;
    s.MuxerOptions().MuxPreload = 0.7f;
    svcd.ApplyProfile(s);
    EXPECT_EQ(s.VideoOptions().FrameWidth, 480);
    EXPECT_EQ(s.VideoOptions().FrameHeight, 480);
    EXPECT_EQ(s.VideoOptions().FrameRate, TRational(30000, 1001));
    EXPECT_EQ(s.VideoOptions().Bitrate, 2040000);
    EXPECT_EQ(s.OutputFormat, "svcd");
    EXPECT_EQ(s.OutputOptions, (TStringList{"g=18", "maxrate=2516000", "minrate=0", "bufsize=1835008", "scan_offset=1",
                                            "packetsize=2324"}));
    EXPECT_EQ(s.MuxerOptions().MuxPreload, 0.7f);

    // DV picks its height and pixel format by target, while width, sample rate and channels are
    // fixed. It writes no video codec name and no option lines.
    const struct {
        TAVTarget target;
        int height, pixFmt;
    } dvCases[] = {{TAVTarget::pal, 576, 0}, {TAVTarget::ntsc, 480, 7}};
    for (const auto& c : dvCases) {
        TAVDvProfile dv;
        dv.Target = c.target;
        TAVConvertOptions o;
        dv.ApplyProfile(o);
        EXPECT_EQ(o.OutputFormat, "dv");
        EXPECT_EQ(o.VideoOptions().FrameWidth, 720);
        EXPECT_EQ(o.VideoOptions().FrameHeight, c.height);
        EXPECT_EQ(o.VideoOptions().FramePixFormat, c.pixFmt);
        EXPECT_EQ(o.AudioOptions().AudioSampleRate, 48000);
        EXPECT_EQ(o.AudioOptions().AudioChannels, 2);
        EXPECT_EQ(o.VideoOptions().VideoCodecName, "");
        EXPECT_TRUE(o.OutputOptions.Empty());
    }

    // DV50 sets only pixel format and frame rate. It leaves the output format and frame width at
    // their initial values.
    TAVDv50Profile dv50;
    TAVConvertOptions d;
    dv50.ApplyProfile(d);
    EXPECT_EQ(d.VideoOptions().FramePixFormat, 4);
    EXPECT_EQ(d.VideoOptions().FrameRate, TRational(25, 1));
    EXPECT_EQ(d.OutputFormat, "");
    EXPECT_EQ(d.VideoOptions().FrameWidth, 0);
}

TEST(OtherProfiles, ImageAndX264)
{
    // The image profile forces single-threaded encoding and adds no option lines.
    TAVImageProfile image;
    EXPECT_EQ(image.Description, "Image Sequence Profile");
    TAVConvertOptions o;
    o.ThreadCount = 2;
    image.ApplyProfile(o);
    EXPECT_EQ(o.ThreadCount, 1);
    EXPECT_TRUE(o.OutputOptions.Empty());

    TAVX264Profile x264;
    EXPECT_EQ(x264.Description, "H264 Profile");
    EXPECT_EQ(x264.Extension(), ".mp4");
    EXPECT_EQ(x264.preset, TPreset::medium);
    // Applying again after changing the preset replaces the "preset=" line rather than appending a
    // second one, so only "preset=veryslow" remains.
    x264.ApplyProfile(o);
    x264.preset = TPreset::veryslow;
    x264.ApplyProfile(o);
    EXPECT_EQ(o.OutputOptions, TStringList{"preset=veryslow"});
}

TEST(ProfileApplyErrors, ValuesOutsideTheirEnumerationFailClearly)
{
    auto pHolder = MakeVideo(TCustomVideoEncoder::MPEG4, 0, 0, 0);
    TAVCustomVideoProfile& p = *pHolder;
    // One past kLastAudioEncoder is outside the enumeration. The error message names both the
    // field and the raw integer.
    p.AudioEncoder = static_cast<TCustomAudioEncoder>(static_cast<int>(kLastAudioEncoder) + 1);
    TAVConvertOptions o;
    try {
        p.ApplyProfile(o);
        FAIL() << "no error";
    } catch (const EAVProfileError& e) {
        EXPECT_STREQ(e.what(), "Invalid AudioEncoder value: 12");
    }
    // Writes made before the throw are not rolled back. The audio part has already disabled video,
    // and the video part never ran to re-enable it.
    EXPECT_TRUE(o.VideoOptions().VideoDisable);  // written before the failure

    p.AudioEncoder = TCustomAudioEncoder::AAC;
    // The format, video encoder and frame rate are each checked in turn. Every other field is
    // restored to a valid value so that only one bad field remains per call.
    p.Format = static_cast<TCustomAVFormat>(-1);
    EXPECT_THROW(p.ApplyProfile(o), EAVProfileError);
    p.Format = TCustomAVFormat::F_MP4;
    p.VideoEncoder = static_cast<TCustomVideoEncoder>(static_cast<int>(kLastVideoEncoder) + 1);
    EXPECT_THROW(p.ApplyProfile(o), EAVProfileError);
    p.VideoEncoder = TCustomVideoEncoder::MPEG4;
    p.FrameRate = static_cast<TCustomFrameRate>(8);
    EXPECT_THROW(p.ApplyProfile(o), EAVProfileError);
    // VideoEncoderName is unaffected by the failed applies. For a value outside the enumeration it
    // returns an empty string instead of throwing.
    EXPECT_EQ(p.VideoEncoderName(), "MPEG4");
    p.VideoEncoder = static_cast<TCustomVideoEncoder>(42);
    EXPECT_EQ(p.VideoEncoderName(), "");
}

// A list with profiles named A, B, C ... in that order.
class ProfileListTest : public ::testing::Test {
protected:
    // Sets the description and passes the raw new'd pointer into the fixture's list.
    TAVProfile* Add(TAVProfile* p, const char* description)
    {
        p->Description = description;
        list.AddProfile(p);
        return p;
    }
    // Concatenates descriptions in list order, so single-letter descriptions read as a sequence
    // such as "CAB".
    std::string Order() const
    {
        std::string s;
        for (int i = 0; i < list.ProfileCount(); ++i)
            s += list.Profiles(i)->Description;
        return s;
    }
    TAVProfileList list;
};

// Clear is expected to delete the custom audio and custom video profiles. The built-in VCD, x264
// and image profiles stay, in their original order.
TEST_F(ProfileListTest, ClearDestroysOnlyCustomProfiles)
{
    Add(new TAVCustomAudioProfile, "A");
    Add(new TAVVcdProfile, "V");
    Add(new TAVCustomVideoProfile, "B");
    Add(new TAVX264Profile, "X");
    Add(new TAVImageProfile, "I");
    list.Clear();
    EXPECT_EQ(Order(), "VXI");
}

// Index is the position in the owning list. SetIndex clamps, so -5 moves to the front and 100 to
// the end. A profile in no list reports -1, and SetIndex on it changes nothing.
TEST_F(ProfileListTest, IndexMovesAndClamps)
{
    TAVProfile* a = Add(new TAVVcdProfile, "A");
    Add(new TAVDvProfile, "B");
    TAVProfile* c = Add(new TAVDvdProfile, "C");
    EXPECT_EQ(c->Index(), 2);
    c->SetIndex(-5);
    EXPECT_EQ(Order(), "CAB");
    c->SetIndex(100);
    EXPECT_EQ(Order(), "ABC");
    a->SetIndex(1);
    EXPECT_EQ(Order(), "BAC");

    TAVX264Profile loose;
    EXPECT_EQ(loose.Index(), -1);
    loose.SetIndex(0);
    EXPECT_EQ(loose.Index(), -1);
    EXPECT_EQ(list.ProfileCount(), 3);
}

// SetProfileList moves a profile from its current list into the target list. Passing the list it
// already belongs to changes nothing.
TEST_F(ProfileListTest, ProfileListMovesBetweenListsAndDestructionLeaves)
{
    TAVProfile* a = Add(new TAVVcdProfile, "A");
    Add(new TAVDvProfile, "B");
    TAVProfileList other;
    a->SetProfileList(&other);
    EXPECT_EQ(Order(), "B");
    EXPECT_EQ(a->ProfileList(), &other);
    EXPECT_EQ(other.ProfileCount(), 1);
    a->SetProfileList(&other);  // same list: nothing happens
    EXPECT_EQ(other.ProfileCount(), 1);

    // Detaching with nullptr leaves the caller owning the profile, so a unique_ptr takes it until
    // it is reattached and released.
    a->SetProfileList(nullptr);  // handed back to us
    std::unique_ptr<TAVProfile> owned(a);
    EXPECT_EQ(other.ProfileCount(), 0);
    EXPECT_EQ(a->ProfileList(), nullptr);

    owned->SetProfileList(&list);
    owned.release();
    EXPECT_EQ(Order(), "BA");
    // Deleting a listed profile removes it from its list, so "B" vanishes and "A" moves to index
    // 0.
    delete list.Profiles(0);  // destroying a profile takes it out of its list
    EXPECT_EQ(Order(), "A");

    // The second RemoveProfile finds nothing and leaves the list unchanged. The detached profile
    // must then be deleted by hand.
    list.RemoveProfile(a);
    list.RemoveProfile(a);  // not present any more: nothing happens
    EXPECT_EQ(list.ProfileCount(), 0);
    delete a;
}

// ProfilesOfCategory compares case-insensitively and returns matches in list order. It needs the
// whole name to match, so "Xbox360" finds nothing, and an empty category returns nothing even
// though D has one. FindProfile matches descriptions case-sensitively.
TEST_F(ProfileListTest, FindAndCategoryQueries)
{
    TAVProfile* a = Add(new TAVCustomAudioProfile, "A");
    a->Category = "XBox";
    TAVProfile* b = Add(new TAVCustomAudioProfile, "B");
    b->Category = "Audio";
    TAVProfile* c = Add(new TAVCustomAudioProfile, "C");
    c->Category = "xbox";
    Add(new TAVVcdProfile, "D");
    EXPECT_EQ(list.ProfilesOfCategory("Xbox"), (std::vector<TAVProfile*>{a, c}));
    EXPECT_TRUE(list.ProfilesOfCategory("").empty());
    EXPECT_TRUE(list.ProfilesOfCategory("Xbox360").empty());
    EXPECT_EQ(list.FindProfile("B"), b);
    EXPECT_EQ(list.FindProfile("b"), nullptr);
}

}  // namespace
