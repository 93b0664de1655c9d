// SPDX-License-Identifier: GPL-3.0-or-later
// movelta-cli probe on the sources people have: a DVD picture with wide pixels, a phone clip that is
// turned for display, music with a cover, files that are no media at all. The text and the JSON
// report tell the same.
#include "CliSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

using clitest::Cli;
using testsupport::Ffmpeg;

namespace {

// Formats a value with two decimals, the way the text report prints frame rates: 30 becomes
// "30.00" and 25 becomes "25.00".
std::string Fixed2(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

// A bit rate of the JSON report as the text shows it.
std::string KbText(const nlohmann::json& bitRate)
{
    // A stream whose bit rate is unknown comes out as null in the JSON report and as a dash in the
    // text report.
    if (bitRate.is_null())
        return "-";
    char text[32];
    // The bit rate is in bit/s and is shown in whole kilobits with no decimals, so 96000 becomes
    // "96 kb".
    std::snprintf(text, sizeof text, "%0.0f kb", bitRate.get<double>() / 1000);
    return text;
}

// Each test gets four fresh sources in its own temporary directory: a DVD-shaped MPEG-2 file with
// wide pixels, a phone clip tagged with a rotation, an MP3 with an attached PNG cover, and a text
// file named like a video.
class ProbeCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        dvd = dir.file("dvd.mpg");
        // With 720x576 and a 64/45 sample aspect, the display aspect is 720·64 : 576·45 = 46080 :
        // 25920 = 16:9.
        ASSERT_TRUE(
            Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=720x576:rate=25:duration=0.4", "-f", "lavfi", "-i", "sine=d=0.4",
                    "-vf", "setsar=64/45", "-c:v", "mpeg2video", "-c:a", "mp2", "-f", "vob", dvd}));
        // The clip is made upright first, because the rotation tag is then added while copying the
        // streams unchanged.
        std::string upright = dir.file("upright.mp4");
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=96x64:rate=30:duration=0.4", "-f", "lavfi", "-i",
                            "sine=d=0.4", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", upright}));
        phone = dir.file("phone.mp4");
        // The file is written with rotate=270, and the JSON test expects a rotation of 90 back for
        // it.
        ASSERT_TRUE(Ffmpeg({"-i", upright, "-c", "copy", "-metadata:s:v", "rotate=270", phone}));
        std::string cover = dir.file("cover.png");
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=40x30", "-frames:v", "1", cover}));
        song = dir.file("song.mp3");
        // Both inputs are mapped, and the PNG is copied as an attached picture. The MP3 then
        // carries a cover but no video stream, so "video" is empty and "cover" is set.
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=d=0.5", "-i", cover, "-map", "0", "-map", "1", "-c:a",
                            "libmp3lame", "-b:a", "96k", "-c:v", "copy", "-disposition:v", "attached_pic", song}));
        junk = dir.file("junk.mp4");
        // Plain text under an .mp4 name, so opening it fails with a demuxer error rather than a
        // missing file.
        std::ofstream(junk) << "this is not a video at all";
    }

    testsupport::TempDir dir;
    std::string dvd, phone, song, junk;
};

TEST_F(ProbeCommand, JsonTellsTheShapeTurnCoverAndRatesAsNumbers)
{
    // The junk file makes the exit code 1, yet the report still has one entry per argument, in
    // argument order.
    auto r = Cli({"probe", "--json", dvd, phone, song, junk});
    EXPECT_EQ(r.exitCode, 1) << r.err;  // one file is no media
    auto j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j.size(), 4u);

    const auto& d = j[0]["video"][0];
    EXPECT_EQ(d["aspect"], "16:9");  // 720x576 with 64:45 pixels, not 5:4
    EXPECT_NEAR(d["display_aspect"].get<double>(), 16.0 / 9, 1e-9);
    EXPECT_EQ(d["rotation"], 0);

    const auto& p = j[1]["video"][0];
    EXPECT_EQ(p["rotation"], 90);
    EXPECT_EQ(p["width"], 96);
    EXPECT_DOUBLE_EQ(p["frame_rate"].get<double>(), 30);

    // Bit rates are numbers of bit/s for pictures and sound alike.
    for (const auto* stream : {&j[1]["video"][0], &j[1]["audio"][0], &j[2]["audio"][0]})
        EXPECT_TRUE((*stream)["bit_rate"].is_number_integer()) << stream->dump();
    // Asked for with -b:a 96k, so exactly 96000 bit/s.
    EXPECT_EQ(j[2]["audio"][0]["bit_rate"], 96000);

    EXPECT_TRUE(j[2]["video"].empty());
    EXPECT_EQ(j[2]["cover"]["codec"], "png");
    EXPECT_EQ(j[2]["cover"]["width"], 40);
    EXPECT_TRUE(j[0]["cover"].is_null());

    EXPECT_EQ(j[3]["opened"], false);
    // The error text is the library's own message for data it cannot parse.
    EXPECT_EQ(j[3]["error"], "Invalid data found when processing input");
}

TEST_F(ProbeCommand, TextAndJsonShowTheSameFigures)
{
    // This path is never created, so it covers the "cannot open" case for a missing file beside
    // the unreadable one.
    const std::string missing = dir.file("missing.mp4");
    for (const std::string& file : {dvd, phone, song, junk, missing}) {
        SCOPED_TRACE(file);
        auto text = Cli({"probe", file});
        auto json = Cli({"probe", "--json", file});
        // Both forms must agree on success or failure, per file.
        EXPECT_EQ(text.exitCode, json.exitCode);
        const auto j = nlohmann::json::parse(json.out)[0];
        if (!j["opened"].get<bool>()) {
            ASSERT_FALSE(j["error"].get<std::string>().empty());
            EXPECT_NE(text.out.find("cannot open: " + j["error"].get<std::string>() + "\n"), std::string::npos)
                << text.out;
            continue;
        }
        int i = 0;
        for (const auto& v : j["video"]) {
            // Rebuilds the text line from the JSON figures. For the DVD source it reads "  Video
            // 0: …720x576 25.00 fps … 16:9", so any difference in a number, its rounding or its
            // order shows up.
            std::string line = "  Video " + std::to_string(i++) + ": " + v["codec"].get<std::string>() + " " +
                               std::to_string(v["width"].get<int>()) + "x" + std::to_string(v["height"].get<int>()) +
                               " " + Fixed2(v["frame_rate"].get<double>()) + " fps " + KbText(v["bit_rate"]) + " " +
                               v["aspect"].get<std::string>();
            EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
            // A "rotated N degrees" line must appear exactly when the rotation is not zero.
            bool turned =
                text.out.find("rotated " + std::to_string(v["rotation"].get<int>()) + " degrees") != std::string::npos;
            EXPECT_EQ(turned, v["rotation"] != 0) << text.out;
        }
        i = 0;
        for (const auto& a : j["audio"]) {
            std::string line = "  Audio " + std::to_string(i++) + ": " + a["codec"].get<std::string>() + " " +
                               std::to_string(a["channels"].get<int>()) + " ch " +
                               std::to_string(a["sample_rate"].get<int>()) + " Hz " + KbText(a["bit_rate"]);
            EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;
        }
        // The text has a "Cover:" line only for files whose JSON cover is non-null.
        EXPECT_EQ(text.out.find("  Cover: ") != std::string::npos, !j["cover"].is_null()) << text.out;
    }
}

TEST_F(ProbeCommand, ThumbnailWritesTheFirstPictureOnlyWhenAsked)
{
    const std::string pictures = dir.file("pictures");
    auto plain = Cli({"probe", "--json", dvd, phone});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    for (const auto& file : nlohmann::json::parse(plain.out))
        EXPECT_FALSE(file.contains("thumbnail")) << file.dump();
    // Without --thumbnail, no field is added and the directory is not even created.
    EXPECT_FALSE(std::filesystem::exists(pictures));

    // --thumbnail takes the directory as its value, so three files remain and the report has three
    // entries.
    auto r = Cli({"probe", "--json", "--thumbnail", pictures, phone, song, junk});
    EXPECT_EQ(r.exitCode, 1) << r.err;  // the junk still fails
    const auto j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j.size(), 3u);
    // The stored picture at its coded size (not turned for display), the same as ffmpeg's own first
    // picture give or take the colour conversion's rounding.
    ASSERT_TRUE(j[0]["thumbnail"].is_string()) << j[0].dump();
    const std::string path = j[0]["thumbnail"];
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(pictures));
    const QImage image(QString::fromStdString(path));
    // 96x64 is the coded size. The display-turned picture would be 64x96.
    ASSERT_EQ(image.width(), 96);
    ASSERT_EQ(image.height(), 64);
    const std::string reference = dir.file("reference.png");
    // -autorotate 0 makes ffmpeg keep the coded orientation, matching the thumbnail.
    ASSERT_TRUE(Ffmpeg({"-autorotate", "0", "-i", phone, "-frames:v", "1", reference}));
    // Both images are brought to one pixel format before comparing grey values.
    const QImage expected = QImage(QString::fromStdString(reference)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(expected.size(), image.size());
    double difference = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            difference += std::abs(qGray(image.pixel(x, y)) - qGray(expected.pixel(x, y)));
    // The mean absolute grey difference per pixel must stay under 4 of 255 levels.
    EXPECT_LT(difference / (image.width() * image.height()), 4.0);
    // Music with a cover: the cover is its picture. No media: no picture.
    ASSERT_TRUE(j[1]["thumbnail"].is_string()) << j[1].dump();
    EXPECT_EQ(QImage(QString::fromStdString(j[1]["thumbnail"].get<std::string>())).size(), QSize(40, 30));
    EXPECT_TRUE(j[2]["thumbnail"].is_null());

    auto text = Cli({"probe", "--thumbnail", pictures, phone});
    // A second run writes to the same path, and the text report names it on a "Thumbnail:" line.
    EXPECT_NE(text.out.find("  Thumbnail: " + path + "\n"), std::string::npos) << text.out;
}

TEST_F(ProbeCommand, ProbingNeedsNoWindowSystem)
{
    // Probing starts no graphical application: a platform that does not exist is never looked for,
    // while converting (text drawn into pictures) still needs one.
    const std::string saved = std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
    Cli({"profiles"});  // the helper's own environment first
    // The last argument 1 makes setenv overwrite any value already set.
    setenv("QT_QPA_PLATFORM", "no-such-platform", 1);
    auto probe = Cli({"probe", phone});
    // Converting draws text into pictures, so with a platform that does not exist it is expected
    // to fail.
    auto convert = Cli({"convert", "--to", "Audio-MP3 Audio", "--output", dir.file("out.mp3"), song});
    // The variable is restored before any assertion, so later tests see the original value even if
    // a check fails.
    setenv("QT_QPA_PLATFORM", saved.c_str(), 1);
    EXPECT_EQ(probe.exitCode, 0) << probe.err;
    EXPECT_NE(probe.out.find("  Video 0: h264 96x64"), std::string::npos) << probe.out;
    EXPECT_NE(convert.exitCode, 0) << convert.err;
}

}  // namespace
