// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/AVConvertOptions.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Runs f, expects std::invalid_argument and returns its message.
template <class F>
std::string ErrorOf(F&& f)
{
    // Only std::invalid_argument is caught, so other exceptions propagate. With no exception the
    // test fails and an empty string is returned.
    try {
        f();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    ADD_FAILURE() << "no exception";
    return {};
}

// The validating setters: accepted values are stored, others throw and keep the old value.
struct ValidatedSetter {
    const char* name;
    // Pointers to member functions let one loop drive both validating setters and their getters.
    void (TVideoOptions::*set)(int32_t);
    int32_t (TVideoOptions::*get)() const;
    std::vector<int> accepted;
    std::vector<int> rejected;
    const char* message;
};

TEST(VideoOptionsSetters, ValidatedValuesAndMessages)
{
    // TopFieldFirst accepts -1 to 1. VideoSyncMethod accepts -1 to 2 and 255 but rejects 3, 254,
    // 256 and -2.
    const ValidatedSetter setters[] = {
        {"TopFieldFirst",
         &TVideoOptions::SetTopFieldFirst,
         &TVideoOptions::TopFieldFirst,
         {-1, 0, 1},
         {2, -2, 255},
         "Invalid TopFieldFirst Value!"},
        {"VideoSyncMethod",
         &TVideoOptions::SetVideoSyncMethod,
         &TVideoOptions::VideoSyncMethod,
         {-1, 0, 1, 2, 255},
         {254, 3, -2, 256},
         "Invalid Video Sync Method"},
    };
    for (const auto& s : setters) {
        for (int value : s.accepted) {
            SCOPED_TRACE(std::string(s.name) + " " + std::to_string(value));
            TVideoOptions v;
            (v.*s.set)(value);
            EXPECT_EQ((v.*s.get)(), value);
        }
        for (int value : s.rejected) {
            SCOPED_TRACE(std::string(s.name) + " " + std::to_string(value));
            TVideoOptions v;
            (v.*s.set)(1);
            EXPECT_EQ(ErrorOf([&] { (v.*s.set)(value); }), s.message);
            EXPECT_EQ((v.*s.get)(), 1);
        }
    }
}

TEST(VideoOptionsSetters, PassOutOfRangeIsIgnoredSilently)
{
    struct Case {
        int value;
        bool accepted;
    };
    // SetPass keeps 0 to 3 and ignores 4, 5 and -1 without throwing, leaving the earlier 2.
    const Case cases[] = {{0, true}, {1, true}, {2, true}, {3, true}, {4, false}, {5, false}, {-1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        TVideoOptions v;
        v.SetPass(2);
        EXPECT_NO_THROW(v.SetPass(c.value));
        EXPECT_EQ(v.Pass(), c.accepted ? c.value : 2);
    }
}

TEST(AudioOptionsSetters, AutoSampleFormatNeverReplacesAConcreteOne)
{
    TAudioOptions a;
    EXPECT_EQ(a.AudioSampleFmt(), sfAuto);
    a.SetAudioSampleFmt(sfS16);
    // The setter ignores sfAuto once a concrete format is stored, while a concrete value replaces
    // another.
    a.SetAudioSampleFmt(sfAuto);
    EXPECT_EQ(a.AudioSampleFmt(), sfS16);
    a.SetAudioSampleFmt(sfFLT);
    EXPECT_EQ(a.AudioSampleFmt(), sfFLT);

    TAudioOptions fresh;  // sfAuto
    // Assign follows the same rule: a source holding sfAuto leaves sfFLT in place.
    a.Assign(fresh);
    EXPECT_EQ(a.AudioSampleFmt(), sfFLT);
}

TEST(AudioOptions, SampleFormatsMapToFFmpegPackedFormats)
{
    // sfAuto maps to -1, and the concrete formats map to the matching packed FFmpeg sample format
    // values.
    EXPECT_EQ(AVSampleFormatOf(sfAuto), -1);
    EXPECT_EQ(AVSampleFormatOf(sfU8), 0);   // AV_SAMPLE_FMT_U8
    EXPECT_EQ(AVSampleFormatOf(sfS16), 1);  // AV_SAMPLE_FMT_S16
    EXPECT_EQ(AVSampleFormatOf(sfDBL), 4);  // AV_SAMPLE_FMT_DBL
}

TEST(ConvertOptions, DefaultsOfANewObject)
{
    TAVConvertOptions o;
    EXPECT_EQ(o.LimitFileSize, INT64_MAX);
    EXPECT_EQ(o.RecordingTime, INT64_MAX);
    EXPECT_EQ(o.ThreadCount, 1);
    EXPECT_EQ(o.SwsFlags, 4);
    EXPECT_EQ(o.MaxDataFrames, INT32_MAX);
    EXPECT_EQ(o.AudioOptions().AudioVolume, 256);
    EXPECT_FLOAT_EQ(o.AudioOptions().AudioQScale, -99999.0f);
    EXPECT_FLOAT_EQ(o.AudioOptions().AudioDriftThreshold, 0.1f);
    EXPECT_EQ(o.AudioOptions().MaxFrames, INT64_MAX);
    EXPECT_EQ(o.VideoOptions().VideoSyncMethod(), -1);
    EXPECT_EQ(o.VideoOptions().TopFieldFirst(), -1);
    EXPECT_EQ(o.VideoOptions().MaxFrames, INT32_MAX);
    EXPECT_EQ(o.VideoOptions().FramePixFormat, -1);
    EXPECT_FALSE(o.VideoOptions().Deinterlace);
    EXPECT_EQ(o.VideoOptions().FrameRate, TRational(0, 0));
    EXPECT_FLOAT_EQ(o.MuxerOptions().MuxPreload, 0.5f);
    EXPECT_TRUE(o.OutputOptions.Empty());
    EXPECT_TRUE(o.MetaData.Empty());
}

TEST(ConvertOptions, ApplicationDefaultsDifferWhereTheApplicationSetsThem)
{
    // Non-default values are set first, so the checks show SetApplicationDefaults overwriting
    // them.
    TAVConvertOptions o;
    o.AudioOptions().SetAudioSampleFmt(sfS32);
    o.VideoOptions().SetPass(3);
    o.MetaData.Add("title=old");
    o.SetApplicationDefaults();
    EXPECT_TRUE(o.VideoOptions().Deinterlace);
    EXPECT_EQ(o.RecordingTime, 214748364);
    EXPECT_EQ(o.ThreadCount, 0);  // each encoder's own choice
    // SetApplicationDefaults returns the format to sfAuto, which SetAudioSampleFmt alone would not
    // do.
    EXPECT_EQ(o.AudioOptions().AudioSampleFmt(), sfAuto);
    EXPECT_EQ(o.VideoOptions().Pass(), 0);
    // The metadata is replaced, not appended: "title=old" is gone and exactly two entries remain.
    ASSERT_EQ(o.MetaData.Count(), 2);
    EXPECT_EQ(o.MetaData.Name(0), "Author");
    EXPECT_EQ(o.MetaData.Name(1), "Comment");
    EXPECT_EQ(o.MetaData.ValueFromIndex(0), kMoveltaWebAddress);
    EXPECT_EQ(o.MetaData.ValueFromIndex(1), kMoveltaWebAddress);
}

TEST(ConvertOptionsSetOption, AddsReplacesAndRemovesNamedLines)
{
    TAVConvertOptions o;
    // SetAdvancedOption stores "name=value" lines in OutputOptions; setting the same name and
    // value again still leaves one line.
    o.SetAdvancedOption("b", "800000");
    o.SetAdvancedOption("g", "12");
    o.SetAdvancedOption("b", "800000");
    EXPECT_EQ(o.OutputOptions, (TStringList{"b=800000", "g=12"}));

    o.SetAdvancedOption("b", "64000");  // replaced in place, order kept
    EXPECT_EQ(o.OutputOptions, (TStringList{"b=64000", "g=12"}));

    // An empty value removes an existing line of that name.
    o.SetAdvancedOption("b", "");
    EXPECT_EQ(o.OutputOptions, (TStringList{"g=12"}));

    // A value holding "=" stays whole; names match exactly.
    o.SetAdvancedOption("x264opts", "keyint=25");
    o.SetAdvancedOption("G", "3");
    EXPECT_EQ(o.OutputOptions, (TStringList{"g=12", "x264opts=keyint=25", "G=3"}));
    EXPECT_TRUE(o.InputOptions.Empty());

    // SetInputOption writes only InputOptions; OutputOptions keeps its three lines.
    o.SetInputOption("framerate", "25");
    EXPECT_EQ(o.InputOptions, (TStringList{"framerate=25"}));
    EXPECT_EQ(o.OutputOptions.Count(), 3);
}

TEST(ConvertOptionsSetOption, EmptyValueForAMissingNameAppendsAnEmptyLine)
{
    TStringList list{"a=1"};
    // For a name not in the list, an empty value appends "b=" rather than leaving the list
    // unchanged.
    TAVConvertOptions::SetOption("b", "", list);
    EXPECT_EQ(list, (TStringList{"a=1", "b="}));
}

// Fills every setting of o with a value different from its default.
void FillAll(TAVConvertOptions& o)
{
    // Every value differs from its default, so the Assign tests can tell copied settings from ones
    // left alone.
    TAudioOptions& a = o.AudioOptions();
    a.AudioChannels = 1;
    a.AudioSampleRate = 22050;
    a.AudioVolume = 100;
    a.AudioSyncMethod = -1;
    a.AudioDisable = true;
    a.SetAudioSampleFmt(sfDBL);
    a.AudioStreamCopy = true;
    a.AudioCodecName = "mp2";
    a.AudioCodecTag = 7;
    a.AudioLanguage = "pol";
    a.AudioQScale = 3;
    a.AudioDriftThreshold = 0.5f;
    a.Bitrate = 96000;
    a.MaxFrames = 10;

    TVideoOptions& v = o.VideoOptions();
    v.FrameWidth = 640;
    v.FrameHeight = 360;
    v.VideoCodecName = "mpeg4";
    v.VideoDisable = true;
    v.VideoStreamCopy = true;
    v.VideoCodecTag = 5;
    v.VideoLanguage = "eng";
    v.IntraOnly = true;
    v.VideoQscale = 4;
    v.VideoRcOverrideString = "0,100,50";
    // 255 is one of the values the validating setter accepts.
    v.SetVideoSyncMethod(255);
    v.SetTopFieldFirst(1);
    v.ForceFPS = true;
    v.FrameRate = TRational(30000, 1001);
    v.InputFrameRate = TRational(25, 1);
    v.FrameAspectRatio = 1.5f;
    v.Deinterlace = true;
    v.SetPass(2);
    v.MaxFrames = 99;
    v.Bitrate = 1000000;
    v.ForceKeyFrames = {"0", "5"};
    v.FramePixFormat = 4;

    o.SubtitleOptions().SubtitleLanguage = "ger";
    o.SubtitleOptions().SubtitleCodecName = "mov_text";
    o.SubtitleOptions().SubtitleDisable = true;
    o.SubtitleOptions().SubtitleCodecTag = 9;
    o.DataOptions().DataDisable = true;
    o.MuxerOptions().MuxPreload = 0.44f;
    o.FilterOptions().VideoFilters = "hflip";
    o.FilterOptions().AudioFilters = "volume=2";
    o.FilterOptions().ComplexFilters = {"[0:v]null[out]"};
    o.FilterOptions().VideoBitstreamFilters = "h264_mp4toannexb";
    o.FilterOptions().AudioBitstreamFilters = "aac_adtstoasc";

    o.MetaData = {"title=x"};
    o.OutputOptions = {"g=12"};
    o.InputOptions = {"probesize=5000000"};
    o.InputFormats = {"", "wav"};
    o.OutputFormat = "matroska";
    o.StartTime = 1500000;
    o.RecordingTime = 3000000;
    o.ThreadCount = 4;
    o.StreamMaps = {"0:0", "0:1"};

    // Per the Assign test below, the settings from here on are not copied, so the target keeps its
    // defaults.
    o.LimitFileSize = 1 << 20;
    o.ProgramID = 3;
    o.RateEmu = true;
    o.SwsFlags = 2;
    o.MaxDataFrames = 7;
    o.CopyInitialNonkeyframes = true;
    o.InputTSOffset = 42;
    o.InputTSScale.push_back({0, 1, 2.0});
    o.ForceSeek = true;
    o.Synchronous = true;
}

TEST(ConvertOptionsAssign, CopiesTheStoredSettingsIntoTheOwnedObjects)
{
    TAVConvertOptions src;
    FillAll(src);
    TAVConvertOptions dst;
    // The address is taken before Assign to show Assign copies into the existing sub-object
    // instead of replacing it.
    const TVideoOptions* ownedVideo = &dst.VideoOptions();
    dst.Assign(src);
    EXPECT_EQ(&dst.VideoOptions(), ownedVideo);

    const TAudioOptions& a = dst.AudioOptions();
    EXPECT_EQ(a.AudioChannels, 1);
    EXPECT_EQ(a.AudioSampleRate, 22050);
    EXPECT_EQ(a.AudioVolume, 100);
    EXPECT_EQ(a.AudioSyncMethod, -1);
    EXPECT_TRUE(a.AudioDisable);
    EXPECT_EQ(a.AudioSampleFmt(), sfDBL);
    EXPECT_TRUE(a.AudioStreamCopy);
    EXPECT_EQ(a.AudioCodecName, "mp2");
    EXPECT_EQ(a.AudioCodecTag, 7);
    EXPECT_EQ(a.AudioLanguage, "pol");
    EXPECT_FLOAT_EQ(a.AudioQScale, 3);
    EXPECT_FLOAT_EQ(a.AudioDriftThreshold, 0.5f);
    EXPECT_EQ(a.Bitrate, 96000);
    EXPECT_EQ(a.MaxFrames, 10);

    const TVideoOptions& v = dst.VideoOptions();
    EXPECT_EQ(v.FrameWidth, 640);
    EXPECT_EQ(v.FrameHeight, 360);
    EXPECT_EQ(v.VideoCodecName, "mpeg4");
    EXPECT_TRUE(v.VideoDisable);
    EXPECT_TRUE(v.VideoStreamCopy);
    EXPECT_EQ(v.VideoCodecTag, 5);
    EXPECT_EQ(v.VideoLanguage, "eng");
    EXPECT_TRUE(v.IntraOnly);
    EXPECT_FLOAT_EQ(v.VideoQscale, 4);
    EXPECT_EQ(v.VideoRcOverrideString, "0,100,50");
    EXPECT_EQ(v.VideoSyncMethod(), 255);
    EXPECT_EQ(v.TopFieldFirst(), 1);
    // ForceFPS is left at the target's false even though the source holds true.
    EXPECT_FALSE(v.ForceFPS);  // never copied
    EXPECT_EQ(v.FrameRate, TRational(30000, 1001));
    EXPECT_EQ(v.InputFrameRate, TRational(25, 1));
    EXPECT_FLOAT_EQ(v.FrameAspectRatio, 1.5f);
    EXPECT_TRUE(v.Deinterlace);
    EXPECT_EQ(v.Pass(), 2);
    EXPECT_EQ(v.MaxFrames, 99);
    EXPECT_EQ(v.Bitrate, 1000000);
    EXPECT_EQ(v.ForceKeyFrames, (TStringList{"0", "5"}));
    EXPECT_EQ(v.FramePixFormat, 4);

    EXPECT_EQ(dst.SubtitleOptions().SubtitleLanguage, "ger");
    EXPECT_EQ(dst.SubtitleOptions().SubtitleCodecName, "mov_text");
    EXPECT_TRUE(dst.SubtitleOptions().SubtitleDisable);
    EXPECT_EQ(dst.SubtitleOptions().SubtitleCodecTag, 9);
    EXPECT_TRUE(dst.DataOptions().DataDisable);
    EXPECT_FLOAT_EQ(dst.MuxerOptions().MuxPreload, 0.44f);
    EXPECT_EQ(dst.FilterOptions().VideoFilters, "hflip");
    EXPECT_EQ(dst.FilterOptions().AudioFilters, "volume=2");
    EXPECT_EQ(dst.FilterOptions().ComplexFilters, (TStringList{"[0:v]null[out]"}));
    EXPECT_EQ(dst.FilterOptions().VideoBitstreamFilters, "h264_mp4toannexb");
    EXPECT_EQ(dst.FilterOptions().AudioBitstreamFilters, "aac_adtstoasc");

    EXPECT_EQ(dst.MetaData, (TStringList{"title=x"}));
    EXPECT_EQ(dst.OutputOptions, (TStringList{"g=12"}));
    EXPECT_EQ(dst.InputOptions, (TStringList{"probesize=5000000"}));
    EXPECT_EQ(dst.InputFormats, (TStringList{"", "wav"}));
    EXPECT_EQ(dst.OutputFormat, "matroska");
    EXPECT_EQ(dst.StartTime, 1500000);
    EXPECT_EQ(dst.RecordingTime, 3000000);
    EXPECT_EQ(dst.ThreadCount, 4);
    EXPECT_EQ(dst.StreamMaps, (TStringList{"0:0", "0:1"}));
}

TEST(ConvertOptionsAssign, LeavesLimitAndRunTimeSettingsOfTheTarget)
{
    TAVConvertOptions src;
    FillAll(src);
    TAVConvertOptions dst;
    dst.Assign(src);
    // Each of these keeps the target's default even though FillAll changed it in the source.
    EXPECT_EQ(dst.LimitFileSize, INT64_MAX);
    EXPECT_EQ(dst.ProgramID, 0);
    EXPECT_FALSE(dst.RateEmu);
    EXPECT_EQ(dst.SwsFlags, 4);
    EXPECT_EQ(dst.MaxDataFrames, INT32_MAX);
    EXPECT_FALSE(dst.CopyInitialNonkeyframes);
    EXPECT_EQ(dst.InputTSOffset, 0);
    EXPECT_TRUE(dst.InputTSScale.empty());
    EXPECT_FALSE(dst.ForceSeek);
    EXPECT_FALSE(dst.Synchronous);
}

TEST(ConvertOptionsAssign, SubObjectSettersCopyLikeAssign)
{
    TAVConvertOptions o;
    // The target holds sfU8 before SetAudioOptions receives a source whose format is sfAuto.
    o.AudioOptions().SetAudioSampleFmt(sfU8);
    TAudioOptions a;
    a.AudioCodecName = "aac";
    o.SetAudioOptions(a);
    EXPECT_EQ(o.AudioOptions().AudioCodecName, "aac");
    EXPECT_EQ(o.AudioOptions().AudioSampleFmt(), sfU8);  // sfAuto of the source is ignored
    // Changing the source afterwards leaves the target untouched.
    a.AudioCodecName = "mp2";
    EXPECT_EQ(o.AudioOptions().AudioCodecName, "aac");  // a copy, not a reference
}

TEST(ConvertOptionsAssign, UnrelatedClassesCannotBeAssigned)
{
    TAudioOptions a;
    TVideoOptions v;
    v.FrameWidth = 320;
    // Assigning between unrelated option classes throws invalid_argument naming the source and
    // target types, and leaves the target's values unchanged.
    EXPECT_EQ(ErrorOf([&] { v.Assign(a); }), "Cannot assign a TAudioOptions to a TVideoOptions");
    EXPECT_EQ(v.FrameWidth, 320);
    TRational r(25, 1);
    TAVConvertOptions o;
    // A TRational is rejected by TAVConvertOptions in the same way.
    EXPECT_EQ(ErrorOf([&] { o.Assign(r); }), "Cannot assign a TRational to a TAVConvertOptions");
}

}  // namespace
