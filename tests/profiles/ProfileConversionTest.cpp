// SPDX-License-Identifier: GPL-3.0-or-later
// Catalogue profiles applied to the converter turn a generated clip into files of the expected
// container and codecs, as ffprobe sees them.
#include "engine/AVConverter.h"
#include "profiles/ProfileCatalogue.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct ConversionCase {
    const char* name;         // test name
    const char* description;  // catalogue profile
    const char* format;       // ffprobe's format_name
    const char* videoCodec;
    const char* audioCodec;
    int width, height;  // 0 = not checked
    int channels;       // 0 = not checked
};

// The application's own steps around ApplyProfile: fresh options with the application's
// starting values, then the choice lines taken out again.
void PrepareLikeTheApplication(TAVConverter& c, TAVProfile& profile, const std::string& in, const std::string& out)
{
    // Options are reset to the application's starting values before the profile is applied, and
    // the choice lines are removed only afterwards, in the same order the application uses.
    c.ConvertOptions().SetApplicationDefaults();
    c.ConvertOptions().Synchronous = true;
    c.InputFiles = {in};
    c.OutputFiles = {out};
    ASSERT_TRUE(profile.ApplyProfile(c));
    TStringList& lines = c.ConvertOptions().OutputOptions;
    // The loop walks backwards so that Delete(i) shifts only lines already visited. The break
    // drops a line at most once, on the first choice prefix it contains, and find matches the
    // prefix anywhere in the line, not only at its start.
    for (int i = lines.Count() - 1; i >= 0; --i)
        for (const char* choice :
             {"SampleRate=", "AudioChannels=", "AudioBitRate=", "VideoFrameSize=", "VideoEncoder="})
            if (lines[i].find(choice) != std::string::npos) {
                lines.Delete(i);
                break;
            }
}

// Lets gtest print the profile description in failure messages instead of the struct's raw bytes.
void PrintTo(const ConversionCase& c, std::ostream* os)
{
    *os << c.description;
}

class ProfileConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ProfileConversion, ConvertsAGeneratedClip)
{
    const ConversionCase& c = GetParam();
    TAVProfileList catalogue;
    // Each test loads the whole catalogue again, and FindProfile looks up a profile by its
    // description text, for example "MP4".
    LoadProfileCatalogue(catalogue);
    TAVProfile* profile = catalogue.FindProfile(c.description);
    ASSERT_NE(profile, nullptr);

    testsupport::TempDir dir;
    const std::string in = dir.file("source.mkv");
    testsupport::ClipShape clip;
    clip.seconds = 1.0;
    ASSERT_TRUE(testsupport::MakeClip(in, clip));
    // The output name takes the profile's own extension after "out", so the container follows from
    // the profile and not from the test.
    const std::string out = dir.file(std::string("out") + profile->Extension());

    TAVConverter converter;
    PrepareLikeTheApplication(converter, *profile, in, out);
    // A conversion error becomes a test failure that carries both the exception text and the
    // converter's last error message.
    try {
        converter.ConvertSync();
    } catch (const TAVConvertError& e) {
        FAIL() << e.what() << " / " << converter.LastErrorMessage();
    }

    // Each probe string is compared exactly, so a format row must list every name ffprobe reports,
    // separated by commas.
    EXPECT_EQ(testsupport::ProbeEntry(out, "format=format_name"), c.format);
    EXPECT_EQ(testsupport::ProbeEntry(out, "stream=codec_name", "v:0"), c.videoCodec);
    EXPECT_EQ(testsupport::ProbeEntry(out, "stream=codec_name", "a:0"), c.audioCodec);
    // A zero in the table turns a check off. The DVD row checks the picture size but not the
    // channel count.
    if (c.width) {
        EXPECT_EQ(testsupport::ProbeEntry(out, "stream=width", "v:0"), std::to_string(c.width));
        EXPECT_EQ(testsupport::ProbeEntry(out, "stream=height", "v:0"), std::to_string(c.height));
    }
    if (c.channels) {
        EXPECT_EQ(testsupport::ProbeEntry(out, "stream=channels", "a:0"), std::to_string(c.channels));
    }
    // Besides the stream headers, at least one frame must be counted in the output.
    EXPECT_GT(testsupport::CountFrames(out), 0);
}

const ConversionCase kCases[] = {
    {"Mp4H264", "MP4", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac", 320, 240, 2},
    {"AviXvid", "AVI+MP3 (XVID)", "avi", "mpeg4", "mp3", 320, 240, 2},
    {"Wmv", "Zune Windows Media WMV(320x240)", "asf", "wmv2", "wmav2", 320, 240, 2},
    {"Flv", "Flash Video", "flv", "flv1", "mp3", 320, 240, 2},
    {"WebM", "WEBM(640x480)", "matroska,webm", "vp8", "vorbis", 640, 480, 2},
    {"ThreeGppAmrNb", "3GPP", "mov,mp4,m4a,3gp,3g2,mj2", "h263", "amr_nb", 176, 144, 1},
    {"DvdTarget", "DVD", "mpeg", "mpeg2video", "ac3", 720, 576, 0},
};

// The lambda names each instance after the row, for example
// Catalogue/ProfileConversion.ConvertsAGeneratedClip/Mp4H264. gtest needs these names to be unique
// and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Catalogue, ProfileConversion, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ConversionCase>& info) { return info.param.name; });

}  // namespace
