// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiles/ExtraTargets.h"
#include "profiles/ProfileCatalogue.h"

#include <gtest/gtest.h>

#include <set>

namespace {

class CatalogueTest : public ::testing::Test {
protected:
    // Every test starts from a freshly loaded catalogue in its own list.
    void SetUp() override { LoadProfileCatalogue(list); }
    std::vector<std::string> Descriptions(const std::string& category) const
    {
        std::vector<std::string> out;
        for (TAVProfile* p : list.ProfilesOfCategory(category))
            out.push_back(p->Description);
        return out;
    }
    // Throws on a missing description, so a misspelled name fails the test instead of
    // dereferencing null.
    TAVProfile& Get(const std::string& description) const
    {
        TAVProfile* p = list.FindProfile(description);
        if (!p)
            throw std::runtime_error("no profile " + description);
        return *p;
    }
    TAVProfileList list;
};

// The catalogue holds 59 rows with distinct descriptions, each attached to this list, plus twelve
// categories in fixed order. Category queries reach 53 rows; the six presets at the front have
// empty categories.
TEST_F(CatalogueTest, FiftyNineUniqueProfilesInTwelveCategories)
{
    ASSERT_EQ(list.ProfileCount(), 59);
    EXPECT_EQ(list.Categories, (TStringList{"Video", "Audio", "IPad", "IPhone", "IPod", "Zune", "PSP", "Mobile", "PS3",
                                            "Xbox", "Windows Mobile", "Apple TV"}));
    std::set<std::string> descriptions;
    size_t offered = 0;
    for (int i = 0; i < list.ProfileCount(); ++i) {
        descriptions.insert(list.Profiles(i)->Description);
        EXPECT_EQ(list.Profiles(i)->ProfileList(), &list);
    }
    EXPECT_EQ(descriptions.size(), 59u);
    for (const std::string& c : list.Categories)
        offered += list.ProfilesOfCategory(c).size();
    EXPECT_EQ(offered, 53u);  // every profile but the six disc/image presets
    EXPECT_EQ(list.Profiles(0)->Name, "pfSVcd");
    EXPECT_EQ(list.Profiles(58)->Name, "audioExtract");
}

TEST_F(CatalogueTest, MenusFollowTheCategoryRule)
{
    EXPECT_EQ(Descriptions("Xbox"), (std::vector<std::string>{"Xbox360 HD H264 Video", "Xbox360 MCE HD MPEG2 Video"}));
    EXPECT_EQ(Descriptions("Audio"),
              (std::vector<std::string>{"AAC Audio", "MP3 Audio", "AC3 Dolby Audio", "Extract Audio Stream"}));
    EXPECT_EQ(Descriptions("PSP"), (std::vector<std::string>{"PSP MPEG4 Video", "PSP AVC Video", "PSP 480p Video"}));
    // The first six rows are the disc and image presets in this exact order, none with a category.
    const char* presets[] = {"SVCD", "DV50", "DVD", "Image Sequence Profile", "DV", "VCD"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(list.Profiles(i)->Description, presets[i]);
        EXPECT_EQ(list.Profiles(i)->Category, "");
    }
    EXPECT_EQ(Get("Image Sequence Profile").Extension(), ".bmp");
    EXPECT_EQ(Get("IPhone HQ Auto").Extension(), ".mp4");
    // The extract profile's extension is the word "extract" with no leading dot, unlike the file
    // extensions above.
    EXPECT_EQ(Get("Extract Audio Stream").Extension(), "extract");
}

TEST_F(CatalogueTest, KindsAndPresetsOfTheFirstRows)
{
    EXPECT_STREQ(list.Profiles(0)->ClassName(), "TAVSVcdProfile");
    EXPECT_STREQ(list.Profiles(1)->ClassName(), "TAVDv50Profile");
    EXPECT_STREQ(list.Profiles(2)->ClassName(), "TAVDvdProfile");
    EXPECT_STREQ(list.Profiles(3)->ClassName(), "TAVImageProfile");
    EXPECT_STREQ(list.Profiles(4)->ClassName(), "TAVDvProfile");
    EXPECT_STREQ(list.Profiles(5)->ClassName(), "TAVVcdProfile");
    EXPECT_STREQ(Get("MP3 Audio").ClassName(), "TAVCustomAudioProfile");
    EXPECT_STREQ(Get("AC3 Dolby Audio").ClassName(), "TAVCustomAudioProfile");
    EXPECT_STREQ(Get("MKV").ClassName(), "TAVCustomVideoProfile");
    // Row 5, the VCD preset, is set to the PAL target.
    EXPECT_EQ(dynamic_cast<TAVTargetProfile&>(*list.Profiles(5)).Target, TAVTarget::pal);
}

// What a catalogue entry writes into fresh options (thread count starting at 2).
struct WorkedExample {
    const char* description;
    const char* audioCodec;
    const char* format;
    int audioBitrate, sampleRate, channels;
    const char* videoCodec;
    int width, height;
    TRational rate;
    int videoBitrate;
    float aspect;
    // The expected thread count after applying, starting from 2.
    int threads;
    // The exact option lines expected, in order.
    TStringList lines;
};

TEST_F(CatalogueTest, WorkedExamplesReachTheEngineExactly)
{
    // Three worked entries. MP4 with H264 writes zeros for the values it leaves open, and its
    // level line comes last because the options held none to replace. 3GPP writes 7.4 kbps as 7400
    // and drops to one thread through H263, copying its choice lines unchanged. The iPhone row
    // writes 4/3 aspect and MPEG4 settings.
    const WorkedExample examples[] = {
        {"MP4", "aac", "mp4", 0, 0, 2, "libx264", 0, 0, {0, 0}, 0, 0, 2, {"preset=faster", "mbd=rd", "level=41"}},
        {"3GPP",
         "libopencore_amrnb",
         "3gp",
         7400,
         8000,
         1,
         "h263",
         176,
         144,
         {15000, 1001},
         128000,
         0,
         1,
         {"SampleRate=Auto,8000", "AudioChannels=Auto,mono", "AudioBitRate=Auto,7.4,12.2",
          "VideoFrameSize=Auto,128x96,160x120,176x144", "VideoEncoder=H263,H264"}},
        {"IPhone MPEG4 Video",
         "aac",
         "mp4",
         128000,
         48000,
         2,
         "mpeg4",
         480,
         320,
         {30000, 1001},
         1000000,
         4.0f / 3.0f,
         2,
         {"maxrate=1000000", "qmin=3", "qmax=5", "bufsize=4096k", "g=300"}},
    };
    for (const auto& e : examples) {
        SCOPED_TRACE(e.description);
        TAVConvertOptions o;
        o.ThreadCount = 2;
        EXPECT_TRUE(Get(e.description).ApplyProfile(o));
        EXPECT_EQ(o.AudioOptions().AudioCodecName, e.audioCodec);
        EXPECT_EQ(o.OutputFormat, e.format);
        EXPECT_EQ(o.AudioOptions().Bitrate, e.audioBitrate);
        EXPECT_EQ(o.AudioOptions().AudioSampleRate, e.sampleRate);
        EXPECT_EQ(o.AudioOptions().AudioChannels, e.channels);
        EXPECT_EQ(o.VideoOptions().VideoCodecName, e.videoCodec);
        EXPECT_EQ(o.VideoOptions().FrameWidth, e.width);
        EXPECT_EQ(o.VideoOptions().FrameHeight, e.height);
        EXPECT_EQ(o.VideoOptions().FrameRate, e.rate);
        EXPECT_EQ(o.VideoOptions().Bitrate, e.videoBitrate);
        EXPECT_EQ(o.VideoOptions().FrameAspectRatio, e.aspect);
        EXPECT_EQ(o.VideoOptions().Pass(), 0);
        EXPECT_EQ(o.ThreadCount, e.threads);
        EXPECT_EQ(o.OutputOptions, e.lines);
        EXPECT_FALSE(o.VideoOptions().VideoDisable);
        EXPECT_TRUE(o.SubtitleOptions().SubtitleDisable);
    }
    // The 3GPP profile's own choice line restricts the channel menu to "Auto,mono" instead of the
    // full default list.
    EXPECT_EQ(ProfileChoiceList(dynamic_cast<TAVCustomAudioProfile&>(Get("3GPP")).Options, kChoiceAudioChannels),
              "Auto,mono");
}

// These rows read the stored profile fields directly, without applying them. Every row is stereo
// with Pass 0, and the last column counts the option lines.
TEST_F(CatalogueTest, VideoRowsCarryTheirTableValues)
{
    const struct {
        const char* description;
        TCustomAudioEncoder audio;
        int sampleRate;
        double kbps;
        TCustomAVFormat format;
        TCustomVideoEncoder video;
        int w, h;
        TCustomFrameRate rate;
        int vkbps;
        TAVAspectRatio aspect;
        size_t options;
    } rows[] = {
        {"Zune Windows Media WMV(320x240)", TCustomAudioEncoder::WMAV2, 48000, 128, TCustomAVFormat::F_NONE,
         TCustomVideoEncoder::WMV2, 320, 240, TCustomFrameRate::r25, 1500, TAVAspectRatio::AR_NONE, 0},
        {"IPod 320x240 Low Quality Video", TCustomAudioEncoder::AAC, 48000, 64, TCustomAVFormat::F_IPOD,
         TCustomVideoEncoder::XVID, 320, 240, TCustomFrameRate::r2997, 512, TAVAspectRatio::AR4_3, 3},
        {"3GPP2 High Quality", TCustomAudioEncoder::AAC, 16000, 32, TCustomAVFormat::F_3GP2, TCustomVideoEncoder::MPEG4,
         320, 240, TCustomFrameRate::r1499, 384, TAVAspectRatio::AR_NONE, 6},
        {"Xbox360 MCE HD MPEG2 Video", TCustomAudioEncoder::AC3, 48000, 224, TCustomAVFormat::F_NONE,
         TCustomVideoEncoder::MPEG2VIDEO, 1440, 1080, TCustomFrameRate::r30, 8000, TAVAspectRatio::AR_NONE, 0},
        {"WEBM(640x480)", TCustomAudioEncoder::VORBIS, 44100, 128, TCustomAVFormat::F_WEBM, TCustomVideoEncoder::VP8,
         640, 480, TCustomFrameRate::rOriginal, 1000, TAVAspectRatio::AR_NONE, 0},
        {"PSP 480p Video", TCustomAudioEncoder::AAC, 48000, 80, TCustomAVFormat::F_PSP, TCustomVideoEncoder::H264, 368,
         208, TCustomFrameRate::r2997, 1200, TAVAspectRatio::AR_NONE, 3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.description);
        auto& p = dynamic_cast<TAVCustomVideoProfile&>(Get(r.description));
        EXPECT_EQ(p.AudioEncoder, r.audio);
        EXPECT_EQ(p.SampleRate, r.sampleRate);
        EXPECT_EQ(p.AudioChannels, TCustomAudioChannels::stereo2);
        EXPECT_EQ(p.AudioBitrate, r.kbps);
        EXPECT_EQ(p.Format, r.format);
        EXPECT_EQ(p.VideoEncoder, r.video);
        EXPECT_EQ(p.FrameWidth, r.w);
        EXPECT_EQ(p.FrameHeight, r.h);
        EXPECT_EQ(p.FrameRate, r.rate);
        EXPECT_EQ(p.VideoBitrate, r.vkbps);
        EXPECT_EQ(p.FrameAspectRatio, r.aspect);
        EXPECT_EQ(p.Pass, 0);
        EXPECT_EQ(size_t(p.Options.Count()), r.options);
    }
    // The extract profile stores only "Auto" choice lines, so each of its menus offers just
    // "Auto".
    auto& extract = dynamic_cast<TAVCustomAudioProfile&>(Get("Extract Audio Stream"));
    EXPECT_EQ(extract.AudioChannels, TCustomAudioChannels::mono1);
    EXPECT_EQ(extract.Options, (TStringList{"AudioChannels=Auto", "AudioBitRate=Auto", "SampleRate=Auto"}));
}

}  // namespace

namespace {

// The offered targets are the catalogue, unchanged and first, then three categories of their own; the
// descriptions stay unique, so jobs and the stored default conversion still name one profile each.
TEST(OfferedTargets, CatalogueFirstThenThreeCategoriesOfTheirOwn)
{
    // Two separate lists, so the offered targets can be compared row by row against a clean
    // catalogue.
    TAVProfileList catalogue, offered;
    LoadProfileCatalogue(catalogue);
    LoadOfferedTargets(offered);
    ASSERT_GT(offered.ProfileCount(), catalogue.ProfileCount());
    for (int i = 0; i < catalogue.ProfileCount(); ++i) {
        EXPECT_EQ(offered.Profiles(i)->Name, catalogue.Profiles(i)->Name);
        EXPECT_EQ(offered.Profiles(i)->Description, catalogue.Profiles(i)->Description);
    }
    TStringList categories = catalogue.Categories;
    for (const char* c : {"Efficient video", "Music", "Fit a size"})
        categories.Add(c);
    EXPECT_EQ(offered.Categories, categories);
    std::set<std::string> descriptions;
    for (int i = 0; i < offered.ProfileCount(); ++i) {
        // The insert's second member is false for a repeated description, and the message names
        // the duplicate.
        EXPECT_TRUE(descriptions.insert(offered.Profiles(i)->Description).second) << offered.Profiles(i)->Description;
        // Each added row must be reachable through its category's menu.
        if (i >= catalogue.ProfileCount()) {
            EXPECT_FALSE(offered.ProfilesOfCategory(offered.Profiles(i)->Category).empty());
        }
    }
    // Sizes to fit are read from the targets' option lines, in MB of 1048576 bytes.
    const auto* fit = dynamic_cast<const TAVCustomAudioProfile*>(offered.FindProfile("H.264 MP4 to fit 25 MB"));
    ASSERT_NE(fit, nullptr);
    // 25 MB is 25 × 1048576 = 26214400 bytes. A fractional size such as 0.5 gives 524288, and
    // options with no FitSize line give 0.
    EXPECT_EQ(FitSizeBytes(fit->Options), 25 * 1048576);
    EXPECT_EQ(FitSizeBytes(TStringList{"FitSize=0.5"}), 524288);
    EXPECT_EQ(FitSizeBytes(TStringList{"crf=23"}), 0);
}

// The constant-quality line: read back as set, one line at most, other lines kept, removed by -1.
TEST(ConstantQualityLine, SetReadAndRemove)
{
    TStringList options{"b=0", "crf=30", "preset=fast"};
    EXPECT_EQ(ConstantQuality(options), 30);
    // Setting a quality removes any existing "crf=" line and appends the new one at the end, so at
    // most one such line remains.
    SetConstantQuality(options, 18);
    EXPECT_EQ(ConstantQuality(options), 18);
    EXPECT_EQ(options, (TStringList{"b=0", "preset=fast", "crf=18"}));
    // Passing -1 removes the line, and reading with no line returns -1.
    SetConstantQuality(options, -1);
    EXPECT_EQ(ConstantQuality(options), -1);
    EXPECT_EQ(options, (TStringList{"b=0", "preset=fast"}));
    // A non-numeric value also reads back as -1.
    EXPECT_EQ(ConstantQuality(TStringList{"crf=high"}), -1);
    // VP9 has a quality scale; MPEG4 has none.
    EXPECT_TRUE(QualityScaleOf(TCustomVideoEncoder::VP9).Exists());
    EXPECT_FALSE(QualityScaleOf(TCustomVideoEncoder::MPEG4).Exists());
}

}  // namespace
