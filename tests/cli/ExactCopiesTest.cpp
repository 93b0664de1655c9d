// SPDX-License-Identifier: GPL-3.0-or-later
// movelta-cli where the output must hold exactly what the sources hold: joins without encoding (every
// picture and sound of every clip, in order, together at the seams), audio extraction (every packet,
// in a container that fits the sound and the name), the tags of Ogg sources, and the refusals before
// anything runs.
#include "CliSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;
using clitest::Cli;
using testsupport::Ffmpeg;
using testsupport::ProbeDuration;
using testsupport::ProbeEntry;
using testsupport::Run;

namespace {

// One line of "ffmpeg -f framemd5" without its timestamps: stream, size and hash of a packet or frame.
struct Md5Line {
    int stream = 0;
    double pts = 0;  // seconds
    std::string sizeAndHash;
};

// The frame md5 lines of a file: of its packets as they are copied (copy) or of its decoded frames.
std::vector<Md5Line> FrameMd5(const std::string& file, const std::string& streams, bool copy,
                              const std::vector<std::string>& extra = {})
{
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-map", "0:" + streams};
    if (copy)
        argv.insert(argv.end(), {"-c", "copy"});
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.insert(argv.end(), {"-f", "framemd5", "-"});
    std::vector<Md5Line> lines;
    std::istringstream in(Run(argv).out);
    double tb = 1;
    for (std::string line; std::getline(in, line);) {
        int num = 0, den = 0;
        if (std::sscanf(line.c_str(), "#tb %*d: %d/%d", &num, &den) == 2)
            tb = double(num) / den;
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; std::getline(fields, x, ',');)
            f.push_back(x.substr(x.find_first_not_of(' ')));
        if (f.size() >= 6)  // side data may follow
            lines.push_back({std::stoi(f[0]), std::stod(f[2]) * tb, f[4] + "," + f[5]});
    }
    return lines;
}

std::vector<std::string> Hashes(const std::vector<Md5Line>& lines)
{
    std::vector<std::string> out;
    for (const Md5Line& l : lines)
        out.push_back(l.sizeAndHash);
    return out;
}

class ExactCopies : public ::testing::Test {
protected:
    // A clip whose every picture differs (its number drawn on its colour) with a tone, H.264 with
    // B-frames and a key picture every second, AAC sound.
    std::string NumberedClip(const std::string& name, double seconds, const std::string& colour,
                             const std::string& size = "320x240", int sampleRate = 44100)
    {
        std::string path = dir.file(name);
        EXPECT_TRUE(
            Ffmpeg({"-f", "lavfi", "-i",
                    "color=c=" + colour + ":s=" + size + ":r=25:d=" + std::to_string(seconds) +
                        ",drawtext=text='%{frame_num}':fontsize=60:fontcolor=white:x=10:y=10",
                    "-f", "lavfi", "-i",
                    "sine=f=440:sample_rate=" + std::to_string(sampleRate) + ":d=" + std::to_string(seconds), "-c:v",
                    "libx264", "-preset", "veryfast", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac", path}));
        return path;
    }
    testsupport::TempDir dir;
};

TEST_F(ExactCopies, JoinWithoutEncodingHoldsEveryPictureAndSoundInOrder)
{
    const std::string a = NumberedClip("a.mp4", 5, "red");
    const std::string b = NumberedClip("b.mp4", 4, "blue");
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string output;  // the file written
    };
    const Case cases[] = {
        {"a target of another container gets a Matroska name", {"--to", "Video-MP4"}, dir.file("a_(Movelta).mkv")},
        {"a chosen name keeps its stem", {"--output", dir.file("joined.mp4")}, dir.file("joined.mkv")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"convert", "--action", "join-copy", "--no-watermark"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {a, b});
        auto r = Cli(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_TRUE(fs::exists(c.output)) << r.err;
        EXPECT_EQ(ProbeEntry(c.output, "format=format_name"), "matroska,webm");
        EXPECT_NEAR(ProbeDuration(c.output), 9.0, 0.04);  // within a frame of the sum

        // Every decoded picture, in order: those of a, then those of b.
        const std::vector<std::string> asStored = {"-fps_mode", "passthrough"};  // each picture at its own time
        std::vector<std::string> want = Hashes(FrameMd5(a, "v", false, asStored));
        const size_t firstOfB = want.size();
        for (const std::string& h : Hashes(FrameMd5(b, "v", false, asStored)))
            want.push_back(h);
        const std::vector<Md5Line> pictures = FrameMd5(c.output, "v", false, asStored);
        EXPECT_EQ(Hashes(pictures), want);
        // Every sound packet, in order.
        std::vector<std::string> sound = Hashes(FrameMd5(a, "a", true));
        const size_t firstSoundOfB = sound.size();
        for (const std::string& h : Hashes(FrameMd5(b, "a", true)))
            sound.push_back(h);
        const std::vector<Md5Line> packets = FrameMd5(c.output, "a", true);
        EXPECT_EQ(Hashes(packets), sound);

        // Picture 0 of each clip at 0 s and 5 s, with its sound at the seam (within a frame).
        ASSERT_GT(pictures.size(), firstOfB);
        ASSERT_GT(packets.size(), firstSoundOfB);
        const double frame = 0.041;
        EXPECT_NEAR(pictures[0].pts, 0.0, frame);
        EXPECT_NEAR(pictures[0].pts, packets[0].pts, frame);
        EXPECT_NEAR(pictures[firstOfB].pts, 5.0, frame);
        EXPECT_NEAR(pictures[firstOfB].pts, packets[firstSoundOfB].pts, frame);
    }
}

TEST_F(ExactCopies, JoinWithoutEncodingRefusesClipsItCannotCopyNamingTheFile)
{
    const std::string first = NumberedClip("first.mp4", 1, "red");
    testsupport::ClipShape mpeg4;
    mpeg4.seconds = 1;
    mpeg4.codecArgs = {"-c:v", "mpeg4", "-c:a", "aac"};
    struct Case {
        const char* name;
        std::string second;
        const char* reason;
    };
    const Case cases[] = {
        {"another picture size", NumberedClip("small.mp4", 1, "blue", "160x120"), "its picture is 160x120"},
        {"not H.264", (testsupport::MakeClip(dir.file("old.mkv"), mpeg4), dir.file("old.mkv")), "not H.264"},
        {"another sound format", NumberedClip("other-rate.mp4", 1, "blue", "320x240", 48000), "its sound is aac 48000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = Cli({"convert", "--action", "join-copy", "--output", dir.file("joined.mkv"), first, c.second});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("\"" + c.second + "\""), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Join with encoding"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir.file("joined.mkv")));
    }
}

TEST_F(ExactCopies, ExtractionCopiesEveryPacketIntoAFittingFile)
{
    struct Case {
        const char* source;
        std::vector<std::string> codecs;
        const char* extension;
        const char* formatName;  // as ffprobe reads it
        // Packets as the source's: "" every packet the same; else the bitstream filter that takes the
        // output's packets back to the source's form. PCM is cut into other packets by each container, so
        // its whole sound is compared.
        const char* back;
        bool wholeSound = false;
    };
    const Case cases[] = {
        {"aac.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}, ".aac", "aac", "aac_adtstoasc"},
        {"mp3.mp4", {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "libmp3lame"}, ".mp3", "mp3", ""},
        {"opus.mkv", {"-c:v", "mpeg4", "-c:a", "libopus"}, ".opus", "ogg", ""},
        {"ac3.mkv", {"-c:v", "mpeg4", "-c:a", "ac3"}, ".ac3", "ac3", ""},
        {"pcm.avi", {"-c:v", "mpeg4", "-c:a", "pcm_s16le"}, ".wav", "wav", "", true},
        {"pcm.mov", {"-c:v", "mpeg4", "-c:a", "pcm_s16le"}, ".wav", "wav", "", true},
        {"wma.wmv", {"-c:v", "wmv2", "-c:a", "wmav2"}, ".wma", "asf", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        testsupport::ClipShape shape;
        shape.seconds = 2;
        shape.width = 160;
        shape.height = 120;
        shape.codecArgs = c.codecs;
        const std::string source = dir.file(c.source);
        ASSERT_TRUE(testsupport::MakeClip(source, shape));
        auto r = Cli({"convert", "--to", "Audio-Extract Audio Stream", source});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string out = fs::path(source).replace_extension().string() + "_(Movelta)" + c.extension;
        ASSERT_TRUE(fs::exists(out)) << r.err;
        EXPECT_EQ(ProbeEntry(out, "format=format_name"), c.formatName);
        if (c.wholeSound) {
            auto md5 = [](const std::string& file) {
                return testsupport::Run({"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-map", "0:a", "-c", "copy",
                                         "-f", "md5", "-"})
                    .out;
            };
            EXPECT_EQ(md5(out), md5(source));
            EXPECT_NEAR(ProbeDuration(out), 2.0, 0.05);
        } else {
            std::vector<std::string> back;
            if (*c.back)
                back = {"-bsf:a", c.back};
            const std::vector<std::string> want = Hashes(FrameMd5(source, "a", true));
            ASSERT_FALSE(want.empty());
            EXPECT_EQ(Hashes(FrameMd5(out, "a", true, back)), want);
        }
    }
}

TEST_F(ExactCopies, OggSourcesKeepTheirTags)
{
    const std::string song = dir.file("song.opus");
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=d=1", "-c:a", "libopus", "-metadata", "title=Night Train",
                        "-metadata", "artist=The Band", "-metadata", "album=Rails", "-metadata", "track=7", song}));
    struct Case {
        const char* target;
        const char* output;
        const char* tagLevel;  // where the output keeps them
    };
    const Case cases[] = {
        {"Audio-MP3 Audio", "song_(Movelta).mp3", "format_tags"},
        {"Audio-AAC Audio", "song_(Movelta).mp4", "format_tags"},
        {"Audio-Extract Audio Stream", "song_(Movelta).opus", "stream_tags"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        auto r = Cli({"convert", "--to", c.target, song});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string out = dir.file(c.output);
        ASSERT_TRUE(fs::exists(out)) << r.err;
        const std::string level = c.tagLevel;
        const std::string streams = level == "stream_tags" ? "a:0" : "";
        EXPECT_EQ(ProbeEntry(out, level + "=title", streams), "Night Train");
        EXPECT_EQ(ProbeEntry(out, level + "=artist", streams), "The Band");
        EXPECT_EQ(ProbeEntry(out, level + "=album", streams), "Rails");
        EXPECT_EQ(ProbeEntry(out, level + "=track", streams), "7");
    }
}

TEST_F(ExactCopies, AnAudioTargetForAFileWithoutSoundIsRefusedNamingTheFile)
{
    testsupport::ClipShape silent;
    silent.seconds = 1;
    silent.audio = false;
    const std::string source = dir.file("silent film.mp4");
    ASSERT_TRUE(testsupport::MakeClip(source, silent));
    for (const char* target : {"Audio-MP3 Audio", "Audio-AAC Audio"}) {
        SCOPED_TRACE(target);
        auto r = Cli({"convert", "--to", target, "--output", dir.file("out.audio"), source});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("\"" + source + "\" has no sound"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir.file("out.audio")));
    }
}

}  // namespace
