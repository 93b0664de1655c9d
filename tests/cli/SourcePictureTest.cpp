// SPDX-License-Identifier: GPL-3.0-or-later
// movelta-cli on the pictures people's files have: phone videos with a display rotation, 10-bit and
// 4:2:2 sources, odd sizes, 4K, and trimmed MPEG-2 program streams. Outputs are checked with ffprobe and,
// for rotations, against what the ffmpeg tool makes of the same source.
#include "CliSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <sstream>

namespace fs = std::filesystem;
using clitest::Cli;
using testsupport::ProbeEntry;

namespace {

class SourcePicture : public ::testing::Test {
protected:
    // A 160x96 picture in four colours: red top left, blue top right, green bottom left, white bottom right.
    std::string Quarters(const std::string& name)
    {
        std::string path = dir.file(name);
        EXPECT_TRUE(testsupport::Ffmpeg(
            {"-f", "lavfi", "-i",
             "color=c=red:s=160x96:r=25:d=1,drawbox=x=80:y=0:w=80:h=48:color=blue:t=fill,"
             "drawbox=x=0:y=48:w=80:h=48:color=green:t=fill,drawbox=x=80:y=48:w=80:h=48:color=white:t=fill",
             "-f", "lavfi", "-i", "sine=d=1", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv444p", "-qp",
             "0", "-c:a", "aac", path}));
        return path;
    }
    // The same streams with a display rotation as a phone writes it (players turn the picture clockwise).
    std::string Turned(const std::string& source, int degrees)
    {
        std::string path = dir.file("turned" + std::to_string(degrees) + ".mp4");
        EXPECT_TRUE(testsupport::Ffmpeg(
            {"-i", source, "-c", "copy", "-metadata:s:v:0", "rotate=" + std::to_string(degrees), path}));
        return path;
    }
    std::string Convert(const std::vector<std::string>& options, const std::string& source, const std::string& out)
    {
        std::vector<std::string> args = {"convert", "--no-watermark", "--output", out};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(source);
        auto r = Cli(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return out;
    }
    testsupport::TempDir dir;
};

// The mean colour of each quarter (inner half of it), top left, top right, bottom left, bottom right.
std::vector<int> QuarterColours(const testsupport::RgbFrame& f)
{
    std::vector<int> colours;
    for (int qy = 0; qy < 2; ++qy)
        for (int qx = 0; qx < 2; ++qx)
            for (int c = 0; c < 3; ++c)
                colours.push_back(static_cast<int>(f.Mean(
                    qx * f.width / 2 + f.width / 8, qy * f.height / 2 + f.height / 8, f.width / 4, f.height / 4, c)));
    return colours;
}

void ExpectSamePicture(const std::string& out, const std::string& reference)
{
    testsupport::RgbFrame a = testsupport::ReadFrame(out, 0.5), b = testsupport::ReadFrame(reference, 0.5);
    ASSERT_FALSE(a.rgb.empty());
    ASSERT_FALSE(b.rgb.empty());
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    std::vector<int> ca = QuarterColours(a), cb = QuarterColours(b);
    for (size_t i = 0; i < ca.size(); ++i)
        EXPECT_NEAR(ca[i], cb[i], 30) << "quarter " << i / 3 << " component " << i % 3;
}

struct TurnCase {
    const char* name;
    int degrees;                       // the source's display rotation
    std::vector<std::string> options;  // the job's own edits
    std::string referenceFilters;      // what the ffmpeg tool applies after turning it upright ("" = none)
    int width, height;                 // expected output size
};

void PrintTo(const TurnCase& c, std::ostream* os)
{
    *os << c.name;
}

class DisplayRotation : public SourcePicture, public ::testing::WithParamInterface<TurnCase> {};

// A phone video comes out as players show it, with the job's flips and crop on the upright picture, and
// carries no rotation of its own any more (players would turn it again).
TEST_P(DisplayRotation, OutputIsUprightWithTheJobsEditsOnTop)
{
    const TurnCase& c = GetParam();
    std::string source = Turned(Quarters("quarters.mp4"), c.degrees);
    std::string out = Convert(c.options, source, dir.file("out.mp4"));
    std::vector<std::string> reference = {"-i", source};
    if (!c.referenceFilters.empty())
        reference.insert(reference.end(), {"-vf", c.referenceFilters});
    reference.insert(reference.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", dir.file("ref.mkv")});
    ASSERT_TRUE(testsupport::Ffmpeg(reference));

    EXPECT_EQ(ProbeEntry(out, "stream=width", "v:0"), std::to_string(c.width));
    EXPECT_EQ(ProbeEntry(out, "stream=height", "v:0"), std::to_string(c.height));
    EXPECT_EQ(ProbeEntry(out, "stream_side_data=rotation", "v:0"), "");
    ExpectSamePicture(out, dir.file("ref.mkv"));
}

INSTANTIATE_TEST_SUITE_P(
    Phone, DisplayRotation,
    ::testing::Values(TurnCase{"Quarter", 90, {}, "", 96, 160}, TurnCase{"Half", 180, {}, "", 160, 96},
                      TurnCase{"ThreeQuarters", 270, {}, "", 96, 160},
                      TurnCase{"QuarterAndMirror", 90, {"--hflip"}, "hflip", 96, 160},
                      // Crop sides are those of the upright picture: 8 off its left, 40 off its bottom.
                      TurnCase{"QuarterAndCrop", 90, {"--crop", "8,0,0,40"}, "crop=88:120:8:0", 88, 120}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SourcePicture, JoinTurnsEachPhoneVideoUpright)
{
    std::string quarters = Quarters("quarters.mp4");
    std::string a = Turned(quarters, 90), b = Turned(quarters, 270);
    std::string out = dir.file("joined.mkv");
    auto r = Cli({"convert", "--no-watermark", "--action", "join-encode", "--output", out, a, b});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ProbeEntry(out, "stream=width", "v:0"), "96");
    EXPECT_EQ(ProbeEntry(out, "stream=height", "v:0"), "160");
    // Each half as the ffmpeg tool turns it.
    ASSERT_TRUE(testsupport::Ffmpeg({"-i", a, "-c:v", "libx264", "-qp", "0", dir.file("ref-a.mkv")}));
    ASSERT_TRUE(testsupport::Ffmpeg({"-i", b, "-c:v", "libx264", "-qp", "0", dir.file("ref-b.mkv")}));
    testsupport::RgbFrame first = testsupport::ReadFrame(out, 0.5), second = testsupport::ReadFrame(out, 1.5);
    std::vector<int> want1 = QuarterColours(testsupport::ReadFrame(dir.file("ref-a.mkv"), 0.5));
    std::vector<int> want2 = QuarterColours(testsupport::ReadFrame(dir.file("ref-b.mkv"), 0.5));
    ASSERT_FALSE(first.rgb.empty());
    ASSERT_FALSE(second.rgb.empty());
    std::vector<int> got1 = QuarterColours(first), got2 = QuarterColours(second);
    for (size_t i = 0; i < got1.size(); ++i) {
        EXPECT_NEAR(got1[i], want1[i], 30) << "first file, quarter " << i / 3;
        EXPECT_NEAR(got2[i], want2[i], 30) << "second file, quarter " << i / 3;
    }
}

struct FormatCase {
    const char* name;
    std::vector<std::string> encode;  // how the source is made
    const char* target;
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlayerPixelFormat : public SourcePicture, public ::testing::WithParamInterface<FormatCase> {};

// 10-bit and 4:2:2 sources give 8-bit 4:2:0 H.264 (High at most), which phones and browsers play.
TEST_P(PlayerPixelFormat, IsEightBitFourTwoZero)
{
    const FormatCase& c = GetParam();
    std::string source = dir.file(std::string("source-") + c.name + ".mov");
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc=s=160x96:r=25:d=0.6"};
    args.insert(args.end(), c.encode.begin(), c.encode.end());
    args.push_back(source);
    ASSERT_TRUE(testsupport::Ffmpeg(args));
    std::string out = Convert({"--to", c.target}, source, dir.file("out.mp4"));
    EXPECT_EQ(ProbeEntry(out, "stream=codec_name", "v:0"), "h264");
    EXPECT_EQ(ProbeEntry(out, "stream=pix_fmt", "v:0"), "yuv420p");
    const std::string profile = ProbeEntry(out, "stream=profile", "v:0");
    EXPECT_TRUE(profile == "High" || profile == "Main" || profile == "Constrained Baseline") << profile;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, PlayerPixelFormat,
    ::testing::Values(
        FormatCase{
            "H264TenBitToMp4", {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p10le"}, "Video-MP4"},
        FormatCase{"HevcTenBitToIPhone",
                   {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error", "-pix_fmt",
                    "yuv420p10le", "-tag:v", "hvc1"},
                   "IPhone-IPhone H264 Video"},
        FormatCase{"ProRes422ToIPad",
                   {"-c:v", "prores_ks", "-profile:v", "0", "-pix_fmt", "yuv422p10le"},
                   "IPad-IPad H264 Hiqh Quality Auto"},
        FormatCase{"ProRes422ToMp4", {"-c:v", "prores_ks", "-profile:v", "0", "-pix_fmt", "yuv422p10le"}, "Video-MP4"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SizeCase {
    const char* name;
    const char* target;
    const char* extension;
    int width, height;
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class OddSize : public SourcePicture, public ::testing::WithParamInterface<SizeCase> {};

// A 853x479 source converts to targets that keep its size: even sides for the 4:2:0 encoders.
TEST_P(OddSize, BecomesEven)
{
    const SizeCase& c = GetParam();
    std::string source = dir.file("odd.mkv");
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc=s=853x479:r=25:d=0.4", "-f", "lavfi", "-i",
                                     "sine=d=0.4", "-c:v", "ffv1", "-pix_fmt", "yuv420p", "-c:a", "flac", source}));
    std::string out = Convert({"--to", c.target}, source, dir.file(std::string("out") + c.extension));
    ASSERT_TRUE(fs::exists(out));
    EXPECT_GT(fs::file_size(out), 1000u);
    EXPECT_EQ(ProbeEntry(out, "stream=width", "v:0"), std::to_string(c.width));
    EXPECT_EQ(ProbeEntry(out, "stream=height", "v:0"), std::to_string(c.height));
    EXPECT_GT(testsupport::CountFrames(out), 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, OddSize,
                         ::testing::Values(SizeCase{"Mp4", "Video-MP4", ".mp4", 852, 478},
                                           SizeCase{"Matroska", "Video-Matroska Video", ".mkv", 852, 478},
                                           SizeCase{"Avi", "Video-AVI+MP3 (XVID)", ".avi", 852, 478}),
                         [](const auto& info) { return std::string(info.param.name); });

class LargeSource : public SourcePicture, public ::testing::WithParamInterface<SizeCase> {
protected:
    static void SetUpTestSuite()
    {
        shared = new testsupport::TempDir;
        // Short and nearly still, so making and reading it stays quick.
        ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "color=c=gray:s=3840x2160:r=25:d=0.2", "-f", "lavfi",
                                         "-i", "sine=d=0.2", "-c:v", "libx264", "-preset", "ultrafast", "-crf", "40",
                                         "-c:a", "aac", shared->file("uhd.mp4")}));
    }
    static void TearDownTestSuite()
    {
        delete shared;
        shared = nullptr;
    }
    static testsupport::TempDir* shared;
};
testsupport::TempDir* LargeSource::shared = nullptr;

// A 4K source: a target's own size always wins; a target that keeps the source's size gets it brought
// down to 1280 on its longer side, aspect kept.
TEST_P(LargeSource, PresetSizeWinsAndKeptSizeKeepsTheAspect)
{
    const SizeCase& c = GetParam();
    std::string out = Convert({"--to", c.target}, shared->file("uhd.mp4"), dir.file(std::string("out") + c.extension));
    EXPECT_EQ(ProbeEntry(out, "stream=width", "v:0"), std::to_string(c.width));
    EXPECT_EQ(ProbeEntry(out, "stream=height", "v:0"), std::to_string(c.height));
}

INSTANTIATE_TEST_SUITE_P(Targets, LargeSource,
                         ::testing::Values(SizeCase{"IPod", "IPod-IPod 320x240 Video", ".mp4", 320, 240},
                                           SizeCase{"IPhone", "IPhone-IPhone H264 Video", ".mp4", 480, 320},
                                           SizeCase{"Ps3FullHd", "PS3-PS3 1080 HD Video", ".mp4", 1920, 1080},
                                           SizeCase{"Mp4KeepsSize", "Video-MP4", ".mp4", 1280, 720},
                                           SizeCase{"MatroskaKeepsSize", "Video-Matroska Video", ".mkv", 1280, 720}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TrimCase {
    const char* name;
    const char* trim;  // START,STOP in milliseconds
};

void PrintTo(const TrimCase& c, std::ostream* os)
{
    *os << c.name;
}

class TrimmedProgramStream : public SourcePicture, public ::testing::WithParamInterface<TrimCase> {};

// An MPEG-2 program stream (a key picture every 0.6 s) trimmed at points between key pictures: the output's
// picture starts with its sound, and the trimmed length is all there.
TEST_P(TrimmedProgramStream, PictureStartsWithTheSound)
{
    std::string source = dir.file("camera.mpg");
    ASSERT_TRUE(
        testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc=s=160x96:r=25:d=5", "-f", "lavfi", "-i", "sine=d=5", "-c:v",
                             "mpeg2video", "-g", "15", "-bf", "2", "-c:a", "mp2", "-f", "vob", source}));
    std::string out = Convert({"--to", "Video-Matroska Video", "--trim", GetParam().trim}, source, dir.file("out.mkv"));
    auto firstTime = [&out](const char* streams) {
        auto r = testsupport::Run({"ffprobe", "-v", "error", "-select_streams", streams, "-show_entries",
                                   "packet=pts_time", "-of", "csv=p=0", out});
        double first = 1e9;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line.find("N/A") == std::string::npos)
                first = std::min(first, std::stod(line));
        return first;
    };
    const double video = firstTime("v:0"), audio = firstTime("a:0");
    EXPECT_LE(video, 0.045);  // at most one picture late
    EXPECT_LE(audio, 0.045);
    EXPECT_NEAR(testsupport::ProbeDuration(out), 1.0, 0.15);
}

INSTANTIATE_TEST_SUITE_P(Points, TrimmedProgramStream,
                         ::testing::Values(TrimCase{"Early", "500,1500"}, TrimCase{"MidGroup", "1200,2200"},
                                           TrimCase{"Later", "2300,3300"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
