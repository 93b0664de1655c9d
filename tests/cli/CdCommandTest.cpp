// SPDX-License-Identifier: GPL-3.0-or-later
// movelta-cli on CUE/BIN images: the track listing, converting chosen tracks into a folder, and Ctrl+C
// during the last track.
#include "CliSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;
using clitest::Cli;

namespace {

class CdCommand : public ::testing::Test {
protected:
    testsupport::TempDir dir, out;
};

// The track lengths are in CD frames, 75 to a second, so 150, 75 and 110 frames list as 00:02.00,
// 00:01.00 and 00:01.35. Each start is the sum of the lengths before it: frame 150 for track 2 and
// frame 225 for track 3.
TEST_F(CdCommand, ListsTheTracksWithNumberStartAndLength)
{
    std::string cue = testsupport::MakeAudioCdImage(dir.path(), {150, 75, 110});
    auto r = Cli({"cd", cue});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Track 1: start 00:00.00, length 00:02.00\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Track 2: start 00:02.00, length 00:01.00\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Track 3: start 00:03.00, length 00:01.35\n"), std::string::npos) << r.out;

    // An image cut short says where it ends.
    fs::resize_file(dir.file("disc.bin"), uint64_t(200) * 2352);
    // The BIN now holds 200 raw sectors of 2352 bytes, so the disc ends at frame 200, which is
    // 00:02.50. Track 2 spans frames 150 to 225, so it is the one reported as cut off. The listing
    // still exits 0.
    r = Cli({"cd", cue});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Track 2: start 00:02.00, length 00:01.00, cut off: the disc ends at 00:02.50"),
              std::string::npos)
        << r.out;

    // A CUE path that does not exist is a runtime failure with exit code 1, unlike the refused
    // arguments further down, which exit 2.
    auto missing = Cli({"cd", dir.file("nothing.cue")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("There is no drive or disc image at " + dir.file("nothing.cue")), std::string::npos)
        << missing.err;
}

TEST_F(CdCommand, ConvertsTheChosenTracksIntoTheFolder)
{
    std::string cue = testsupport::MakeAudioCdImage(dir.path(), {150, 75, 110});
    // Only tracks 1 and 3 are chosen. Standard output lists each written file on its own line in
    // track order, which the exact comparison below relies on.
    auto r = Cli({"convert", "--cd", cue, "--tracks", "1,3", "--output-dir", out.path().string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string one = out.file("track_1_CD_(Movelta).mp3"), three = out.file("track_3_CD_(Movelta).mp3");
    EXPECT_EQ(r.out, one + "\n" + three + "\n");
    EXPECT_FALSE(fs::exists(out.file("track_2_CD_(Movelta).mp3")));
    // Track 3 is 110 frames, about 1.467 s of 44.1 kHz samples. The tolerance of 1/75 s is one CD
    // frame, and the tone near 660 Hz tells track 3 apart from the other tracks.
    std::vector<int16_t> sound = testsupport::DecodeAudio(three);
    EXPECT_NEAR(sound.size() / 44100.0, 110 / 75.0, 1.0 / 75);
    EXPECT_NEAR(testsupport::ToneHz(sound, 44100), 660, 15);

    // Without a folder the current one; a second run numbers the names.
    {
        // The scope changes the working directory only for this one run, so without --output-dir
        // the file lands in out, and the later runs see the old directory again.
        testsupport::CurrentDirScope here(out.path());
        // "2-2" is a range holding a single track. The AAC profile writes an .mp4 file.
        r = Cli({"convert", "--cd", cue, "--tracks", "2-2", "--to", "Audio-AAC Audio"});
    }
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NEAR(testsupport::ProbeDuration(out.file("track_2_CD_(Movelta).mp4")), 1.0, 1.0 / 75);
    // The same track and profile go into the same folder. The name is already taken, so the new
    // file gets _1 inside the parentheses instead of replacing the first file.
    r = Cli({"convert", "--cd", cue, "--tracks", "2", "--output-dir", out.path().string(), "--to", "Audio-AAC Audio"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(out.file("track_2_CD_(Movelta_1).mp4")));

    // Each bad option set is appended to the same valid base command. Every one is refused as a
    // usage error with exit code 2, and the error text must contain the given words.
    struct Bad {
        std::vector<std::string> args;
        int exitCode;
        std::string says;
    } bad[] = {
        {{"--tracks", "4"}, 2, "the disc has no audio track 4"},
        {{"--tracks", "3-1"}, 2, "runs backwards"},
        {{"--tracks", "1,x"}, 2, "--tracks takes track numbers"},
        {{"--output-dir", dir.file("no-such-folder")}, 2, "is no folder"},
        {{"--action", "join-encode"}, 2, "--cd converts each track"},
    };
    for (const Bad& b : bad) {
        std::vector<std::string> args = {"convert", "--cd", cue};
        args.insert(args.end(), b.args.begin(), b.args.end());
        auto failed = Cli(args);
        EXPECT_EQ(failed.exitCode, b.exitCode) << b.says;
        EXPECT_NE(failed.err.find(b.says), std::string::npos) << failed.err;
    }
    // A missing image fails convert with exit code 1, in the same words the listing command uses
    // above.
    auto noDisc = Cli({"convert", "--cd", dir.file("nothing.cue")});
    EXPECT_EQ(noDisc.exitCode, 1);
    EXPECT_NE(noDisc.err.find("There is no drive or disc image"), std::string::npos) << noDisc.err;
}

TEST_F(CdCommand, CtrlCDuringTheLastTrackEndsWithinTwoSecondsWithAReadableFile)
{
    // Track 1 lasts one second and track 2 two minutes (120 × 75 frames), so the interrupt lands
    // during the last track.
    std::string cue = testsupport::MakeAudioCdImage(dir.path(), {75, 120 * 75});
    const std::string last = out.file("track_2_CD_(Movelta).mp3");
    // Start returns without waiting for the child. Standard error goes to err.txt and standard
    // output is discarded.
    pid_t pid = clitest::Start({"convert", "--cd", cue, "--output-dir", out.path().string()}, dir.file("err.txt"));
    ASSERT_GT(pid, 0);
    // Under way: the last track's file (written under its part name until it ends) has grown past its
    // header.
    bool running = false;
    // Polls every 50 ms for at most 600 rounds, 30 s in all. The error_code overload returns a
    // failure value instead of throwing while the part file does not exist yet.
    for (int i = 0; i < 600 && !running; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::error_code ec;
        running = fs::file_size(last + ".movelta-part", ec) > 20000 && !ec;
    }
    EXPECT_TRUE(running);
    // The time is taken just before SIGINT, so the two-second check measures only the shutdown.
    auto interrupted = std::chrono::steady_clock::now();
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_LT(std::chrono::steady_clock::now() - interrupted, std::chrono::seconds(2));
    ASSERT_TRUE(WIFEXITED(status));
    // 130 is 128 plus SIGINT's number, 2, the usual exit status for a run ended by that signal.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    // The final name is decoded, so the part file must have been renamed when the job stopped.
    // Under 119 of the track's 120 s shows the encode stopped early.
    double partial = testsupport::DecodeAudio(last).size() / 44100.0;
    EXPECT_GT(partial, 0);
    EXPECT_LT(partial, 119);
}

}  // namespace
