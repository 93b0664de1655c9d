// SPDX-License-Identifier: GPL-3.0-or-later
// Own targets through movelta-cli: a job's settings kept under a name survive into the next run (a new
// process), are offered under "My targets" and convert with what was kept; a damaged file of them is
// named and refused while the built-in targets stay offered.
#include "CliSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

namespace {

std::string OwnTargetsFile()
{
    clitest::Cli({"profiles"});  // the test program's configuration folder is set from here on
    const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Movelta";
    std::filesystem::create_directories(folder);
    return folder + "/My targets.ini";
}

// The integrated loudness FFmpeg's meter finds in the sound of a file, in LUFS.
double IntegratedLoudness(const std::string& path)
{
    auto r = testsupport::Run(
        {"ffmpeg", "-hide_banner", "-nostats", "-i", path, "-map", "0:a:0", "-af", "ebur128", "-f", "null", "-"});
    std::smatch m;
    const std::string summary = r.err.substr(std::min(r.err.size(), r.err.rfind("Summary:")));
    return std::regex_search(summary, m, std::regex(R"(I:\s+(-?[0-9.]+) LUFS)")) ? std::atof(m[1].str().c_str()) : 0;
}

TEST(OwnTargets, KeptSettingsSurviveARestartAndConvert)
{
    const std::string file = OwnTargetsFile();
    std::filesystem::remove(file);
    testsupport::TempDir dir;
    const std::string song = dir.file("song.wav");
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=3,volume=0.1", song}));
    // A sound-only target (FLAC, loudness levelled to -16) and a picture target kept from two jobs.
    auto kept = clitest::Cli({"convert", "--to", "Music-FLAC", "--loudness", "-16", "--save-target", "Podcast FLAC",
                              "--output", dir.file("first.flac"), song});
    ASSERT_EQ(kept.exitCode, 0) << kept.err;
    const std::string clip = dir.file("clip.mkv");
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=96x64:r=25:d=1", "-f", "lavfi", "-i", "sine=d=1",
                                     "-c:v", "ffv1", "-c:a", "flac", clip}));
    kept = clitest::Cli({"convert", "--to", "Efficient video-WebM VP9", "--save-target", "Web clip", "--output",
                         dir.file("first.webm"), clip});
    ASSERT_EQ(kept.exitCode, 0) << kept.err;

    // Each command is a new process: what it offers comes from the file.
    auto offered = clitest::Cli({"profiles"});
    ASSERT_EQ(offered.exitCode, 0) << offered.err;
    EXPECT_NE(offered.out.find("My targets-Podcast FLAC\t.flac\n"), std::string::npos) << offered.out;
    EXPECT_NE(offered.out.find("My targets-Web clip\t.webm\n"), std::string::npos) << offered.out;

    const std::string out = dir.file("again.flac");
    auto converted = clitest::Cli({"convert", "--to", "My targets-Podcast FLAC", "--output", out, song});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_EQ(testsupport::ProbeEntry(out, "stream=codec_name", "a:0"), "flac");
    EXPECT_EQ(testsupport::ProbeEntry(out, "stream=codec_type", "v:0"), "");
    EXPECT_NEAR(IntegratedLoudness(out), -16, 1.0);  // the kept loudness came along
    const std::string web = dir.file("again.webm");
    converted = clitest::Cli({"convert", "--to", "My targets-Web clip", "--output", web, clip});
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    EXPECT_EQ(testsupport::ProbeEntry(web, "stream=codec_name", "v:0"), "vp9");
    EXPECT_EQ(testsupport::ProbeEntry(web, "stream=codec_name", "a:0"), "opus");
    std::filesystem::remove(file);
}

TEST(OwnTargets, DamagedFileIsRefusedAndTheBuiltInTargetsStay)
{
    const std::string file = OwnTargetsFile();
    struct Case {
        const char* name;
        const char* content;
    };
    const Case cases[] = {
        {"not an INI file", "\x7f"
                            "ELF\x02\x01\x01 garbage without lines"},
        {"a value outside its kind", "[Profile]\nCount=1\nDescription0=Mine\nExtension0=.mp4\nIsVideo0=1\n"
                                     "AudioEncoder0=77\nAudioChannels0=1\nFormat0=2\nSampleRate0=0\n"},
        {"a name offered twice", "[Profile]\nCount=1\nDescription0=MP4\nExtension0=.mp4\nIsVideo0=0\n"
                                 "AudioEncoder0=0\nAudioChannels0=1\nFormat0=2\nSampleRate0=0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::ofstream(file, std::ios::binary) << c.content;
        }
        auto r = clitest::Cli({"profiles"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("Your own targets in \"" + file + "\" cannot be read"), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("Video-MP4\t.mp4\n"), std::string::npos);
        EXPECT_NE(r.out.find("Music-FLAC\t.flac\n"), std::string::npos);
        EXPECT_EQ(r.out.find("My targets-Mine"), std::string::npos);
    }
    std::filesystem::remove(file);
}

}  // namespace
