// SPDX-License-Identifier: GPL-3.0-or-later
// movelta-cli --loudness: a quiet and a loud source both come out within 1 LU of the target, with the
// true peak at most -1 dBTP, whether the target is a music, sound or video one.
#include "CliSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace {

struct Loudness {
    double integrated = 0;  // LUFS
    double truePeak = 0;    // dBTP
    bool read = false;
};

// What FFmpeg's EBU R128 meter says of the first sound stream of a file.
Loudness Measure(const std::string& path)
{
    auto r = testsupport::Run({"ffmpeg", "-hide_banner", "-nostats", "-i", path, "-map", "0:a:0", "-af",
                               "ebur128=peak=true", "-f", "null", "-"});
    Loudness l;
    const size_t summary = r.err.rfind("Summary:");
    if (summary == std::string::npos)
        return l;
    const std::string text = r.err.substr(summary);  // the lines before are the meter's running values
    std::smatch i, peak;
    const std::regex integrated(R"(I:\s+(-?[0-9.]+) LUFS)"), truePeak(R"(Peak:\s+(-?[0-9.]+) dBFS)");
    if (std::regex_search(text, i, integrated) && std::regex_search(text, peak, truePeak)) {
        l.integrated = std::atof(i[1].str().c_str());
        l.truePeak = std::atof(peak[1].str().c_str());
        l.read = true;
    }
    return l;
}

TEST(LoudnessOption, QuietAndLoudSourcesReachTheTarget)
{
    testsupport::TempDir dir;
    // A tone about -37 LUFS and one about -5 LUFS; the film has a picture the levelling must not lose.
    const std::string quiet = dir.file("quiet.flac"), loud = dir.file("loud.wav"), film = dir.file("film.mkv");
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=4,volume=0.1", quiet}));
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "sine=f=300:d=4:sample_rate=48000,volume=7", loud}));
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x48:r=25:d=4", "-f", "lavfi", "-i",
                                     "sine=f=440:d=4,volume=7", "-c:v", "ffv1", "-c:a", "flac", film}));
    ASSERT_LT(Measure(quiet).integrated, -30);
    ASSERT_GT(Measure(loud).integrated, -8);
    struct Case {
        const std::string& source;
        const char* target;
        const char* output;
        int lufs;
    };
    const Case cases[] = {
        {quiet, "Music-FLAC", "a.flac", -14},     {loud, "Music-FLAC", "b.flac", -14},
        {quiet, "Audio-MP3 Audio", "c.mp3", -23}, {loud, "Audio-MP3 Audio", "d.mp3", -16},
        {film, "Video-MP4", "e.mp4", -16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.target + " at " + std::to_string(c.lufs));
        const std::string out = dir.file(c.output);
        auto r = clitest::Cli({"convert", "--to", c.target, "--no-watermark", "--loudness", std::to_string(c.lufs),
                               "--output", out, c.source});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Loudness l = Measure(out);
        ASSERT_TRUE(l.read);
        EXPECT_NEAR(l.integrated, c.lufs, 1.0);
        EXPECT_LE(l.truePeak, -1.0);
        if (c.source == film) {
            EXPECT_EQ(testsupport::ProbeEntry(out, "stream=codec_name", "v:0"), "h264");
            EXPECT_NEAR(testsupport::ProbeDuration(out), 4.0, 0.2);
        }
    }
    auto refused =
        clitest::Cli({"convert", "--to", "Music-FLAC", "--loudness", "3", "--output", dir.file("x.flac"), quiet});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.err.find("--loudness"), std::string::npos) << refused.err;
}

}  // namespace
