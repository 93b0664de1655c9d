// SPDX-License-Identifier: GPL-3.0-or-later
// The efficient video targets on small generated clips: each writes its container and codecs at the
// source's size and rate; HEVC and AV1 keep a 10-bit source's depth, H.264 and VP9 give 8-bit 4:2:0.
#include "CliSupport.h"

#include <gtest/gtest.h>

#include <regex>

using testsupport::ProbeEntry;

namespace {

class EfficientVideo : public ::testing::Test {
protected:
    // A moving picture of 96x64 (the smallest height AV1's encoder takes) at 25 pictures a second with
    // sound, coded losslessly at the given depth.
    static std::string Clip(const std::string& pixelFormat)
    {
        static testsupport::TempDir dir;
        std::string path = dir.file(pixelFormat + ".mkv");
        EXPECT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=96x64:r=25:d=1", "-f", "lavfi", "-i",
                                         "sine=d=1", "-pix_fmt", pixelFormat, "-c:v", "ffv1", "-c:a", "flac", path}));
        return path;
    }
    testsupport::TempDir out;
};

TEST_F(EfficientVideo, TargetsWriteTheirCodecsAndDepth)
{
    struct Case {
        const char* target;
        const char* extension;
        const char* format;
        const char* videoCodec;
        const char* audioCodec;
        const char* from8Bit;   // picture format of the output of an 8-bit source
        const char* from10Bit;  // ... of a 10-bit source
    };
    const Case cases[] = {
        {"Efficient video-MP4 H.265/HEVC", ".mp4", "mov,mp4,m4a,3gp,3g2,mj2", "hevc", "aac", "yuv420p", "yuv420p10le"},
        {"Efficient video-MKV AV1", ".mkv", "matroska,webm", "av1", "opus", "yuv420p", "yuv420p10le"},
        {"Efficient video-WebM VP9", ".webm", "matroska,webm", "vp9", "opus", "yuv420p", "yuv420p"},
        {"Efficient video-MP4 H.264 constant quality", ".mp4", "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac", "yuv420p",
         "yuv420p"},
    };
    const std::string source8 = Clip("yuv420p"), source10 = Clip("yuv420p10le");
    int made = 0;
    for (const Case& c : cases) {
        for (const auto& [source, depth] : {std::pair{source8, c.from8Bit}, std::pair{source10, c.from10Bit}}) {
            SCOPED_TRACE(std::string(c.target) + " from " + source);
            std::string file = out.file("out" + std::to_string(++made) + c.extension);
            auto r = clitest::Cli({"convert", "--to", c.target, "--no-watermark", "--output", file, source});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(ProbeEntry(file, "format=format_name"), c.format);
            EXPECT_EQ(ProbeEntry(file, "stream=codec_name", "v:0"), c.videoCodec);
            EXPECT_EQ(ProbeEntry(file, "stream=codec_name", "a:0"), c.audioCodec);
            EXPECT_EQ(ProbeEntry(file, "stream=pix_fmt", "v:0"), depth);
            EXPECT_EQ(ProbeEntry(file, "stream=width", "v:0"), "96");
            EXPECT_EQ(ProbeEntry(file, "stream=height", "v:0"), "64");
            EXPECT_EQ(ProbeEntry(file, "stream=r_frame_rate", "v:0"), "25/1");
        }
    }
}

// The target's speed reaches the AV1 encoder, as its own report of its settings shows: "preset=8" of
// the target, not the encoder's default of 10.
TEST_F(EfficientVideo, TheAv1EncoderRunsAtTheTargetsPreset)
{
    const std::string file = out.file("preset.mkv");
    auto r = clitest::Cli(
        {"convert", "--to", "Efficient video-MKV AV1", "--no-watermark", "--output", file, Clip("yuv420p")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::smatch preset;
    ASSERT_TRUE(std::regex_search(r.err, preset, std::regex(R"(preset / tune / pred struct\s*:\s*(\d+))"))) << r.err;
    EXPECT_EQ(preset[1], "8");
}

}  // namespace
