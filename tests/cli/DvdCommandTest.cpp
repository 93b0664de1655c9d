// SPDX-License-Identifier: GPL-3.0-or-later
// movelta-cli on an authored DVD: the title listing, and a title's chapter range converted as a DVD job.
#include "CliSupport.h"
#include "DvdFixture.h"

#include "dvd/DvdInfo.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using dvdfixture::SharedDisc;

// The main frequency of a file's first audio stream in its first second.
double ToneHz(const std::string& file)
{
    return testsupport::ToneHz(testsupport::DecodeAudio(file, 48000, 0, 1), 48000);
}

TEST(DvdCommand, ListsTheTitlesOfTheDisc)
{
    const auto& disc = SharedDisc();
    ASSERT_FALSE(disc.iso.empty());
    auto r = clitest::Cli({"dvd", disc.iso});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Title 1: 00:00:06, 3 chapters, 1 angles\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Title 2: 00:00:04, 2 chapters"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  Audio 1: "), std::string::npos) << r.out;

    auto notADisc = clitest::Cli({"dvd", testsupport::TempDir().path().string()});
    EXPECT_EQ(notADisc.exitCode, 1);
    EXPECT_NE(notADisc.err.find("Can not open DVD"), std::string::npos) << notADisc.err;
}

TEST(DvdCommand, ConvertsAChapterRangeWithTheChosenAudio)
{
    const auto& disc = SharedDisc();
    ASSERT_FALSE(disc.folder.empty());
    testsupport::TempDir dir;
    TDvdInfo info(disc.folder);
    double expected = 0;
    for (int c = 2; c <= 3; ++c) {
        TDvdChapter& ch = info.Title(0).Chapter(c - 1);
        expected += ch.Hours() * 3600 + ch.Minutes() * 60 + ch.Seconds();
    }
    std::string out = dir.file("range.mkv");
    auto r = clitest::Cli(
        {"convert", "--dvd", disc.folder, "--title", "1", "--chapters", "2-3", "--no-watermark", "--output", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A later chapter's first blocks also carry sound muxed ahead of its first picture (the disc's mux
    // delay, up to 0.7 s), which comes along with the range.
    const double got = testsupport::ProbeDuration(out);
    EXPECT_GT(got, expected - 0.5);
    EXPECT_LT(got, expected + 0.8);

    std::string german = dir.file("german.mkv");
    r = clitest::Cli(
        {"convert", "--dvd", disc.iso, "--title", "2", "--dvd-audio", "1", "--no-watermark", "--output", german});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NEAR(ToneHz(german), 880, 40);

    auto beyond = clitest::Cli({"convert", "--dvd", disc.iso, "--title", "9", "--output", dir.file("x.mkv")});
    EXPECT_EQ(beyond.exitCode, 1);
    EXPECT_NE(beyond.err.find("no title 9"), std::string::npos) << beyond.err;
    auto pastEnd = clitest::Cli(
        {"convert", "--dvd", disc.iso, "--title", "2", "--chapters", "2-5", "--output", dir.file("y.mkv")});
    EXPECT_EQ(pastEnd.exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.mkv")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("y.mkv")));
}

}  // namespace
