// SPDX-License-Identifier: GPL-3.0-or-later
// movelta-cli on music and films as people have them: tagged FLAC and MP3 files with album art, surround
// sound, audio streams with a language. What the source says about itself stays with the sound.
#include "CliSupport.h"

#include "engine/AVConvertOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

using clitest::Cli;
using testsupport::Ffmpeg;

namespace {

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ffprobe's view of a file: its streams with their dispositions and tags, and the file's tags.
nlohmann::json Probe(const std::string& path)
{
    auto r = testsupport::Run({"ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return nlohmann::json::parse(r.out.empty() ? "{}" : r.out);
}

// A tag whatever case the container writes its name in; empty when absent.
std::string Tag(const nlohmann::json& owner, const std::string& name)
{
    if (!owner.contains("tags"))
        return {};
    for (auto it = owner["tags"].begin(); it != owner["tags"].end(); ++it)
        if (Lower(it.key()) == name)
            return it.value().get<std::string>();
    return {};
}

std::vector<nlohmann::json> StreamsOf(const nlohmann::json& probe, const std::string& type)
{
    std::vector<nlohmann::json> found;
    for (const auto& s : probe["streams"])
        if (s["codec_type"] == type)
            found.push_back(s);
    return found;
}

class MusicSources : public ::testing::Test {
protected:
    void SetUp() override
    {
        cover = dir.file("cover.png");
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x64", "-frames:v", "1", cover}));
        const std::vector<std::string> tags = {"-metadata", "title=Night Song",  "-metadata", "artist=The Band",
                                               "-metadata", "album=First Album", "-metadata", "track=3",
                                               "-metadata", "date=2001",         "-metadata", "comment=ripped at home"};
        for (const auto& [name, codec] : {std::pair{"song.flac", "flac"}, std::pair{"song.mp3", "libmp3lame"}}) {
            std::vector<std::string> args = {
                "-f",  "lavfi", "-i",   "sine=f=440:d=2", "-i",          cover, "-map", "0", "-map", "1", "-c:a",
                codec, "-c:v",  "copy", "-disposition:v", "attached_pic"};
            args.insert(args.end(), tags.begin(), tags.end());
            args.push_back(dir.file(name));
            ASSERT_TRUE(Ffmpeg(args));
        }
    }

    std::string Convert(const std::string& source, const std::string& target, const std::string& output,
                        const std::vector<std::string>& more = {})
    {
        std::vector<std::string> args = {"convert", "--to", target, "--output", dir.file(output)};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(source);
        auto r = Cli(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return dir.file(output);
    }

    testsupport::TempDir dir;
    std::string cover;
};

// The cover stays a cover where the output can hold one (ID3v2 picture, MP4 "covr", FLAC picture block),
// copied as it is, also beside sound that is copied (extraction, where it once stopped the job early);
// it never becomes a one-picture video track; elsewhere it is left out. Title, artist, album, track and
// date come along; the program's own comment is written over the source's.
TEST_F(MusicSources, CoverAndTagsGoWithTheSound)
{
    struct Case {
        const char* source;
        const char* target;
        const char* output;
        std::vector<std::string> more;
        bool coverKept;
    };
    const Case cases[] = {
        {"song.flac", "Audio-MP3 Audio", "a.mp3", {}, true},
        {"song.mp3", "Audio-AAC Audio", "b.mp4", {}, true},
        {"song.flac", "Video-MP4", "c.mp4", {}, true},
        {"song.flac", "Audio-MP3 Audio", "d.mp3", {"--trim", "500,1500"}, true},
        {"song.mp3", "Video-Matroska Video", "e.mkv", {}, false},
        {"song.mp3", "Audio-Extract Audio Stream", "f.mp3", {}, true},
        {"song.mp3", "Audio-Extract Audio Stream", "g.mp3", {"--trim", "500,1500"}, true},
        {"song.flac", "Audio-Extract Audio Stream", "h.flac", {}, true},
    };
    const std::string picture = ReadAll(cover);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.target);
        std::string out = Convert(dir.file(c.source), c.target, c.output, c.more);
        auto p = Probe(out);
        ASSERT_EQ(StreamsOf(p, "audio").size(), 1u) << p.dump();
        auto pictures = StreamsOf(p, "video");
        if (c.coverKept) {
            ASSERT_EQ(pictures.size(), 1u) << p.dump();
            EXPECT_EQ(pictures[0]["codec_name"], "png");
            EXPECT_EQ(pictures[0]["disposition"]["attached_pic"], 1);
            auto copy = testsupport::Run(
                {"ffmpeg", "-v", "error", "-i", out, "-map", "0:v", "-c", "copy", "-f", "image2pipe", "-"});
            EXPECT_TRUE(copy.out == picture) << "the cover was not copied unchanged";
        } else {
            EXPECT_TRUE(pictures.empty()) << p.dump();
        }
        const auto& format = p["format"];
        EXPECT_EQ(Tag(format, "title"), "Night Song");
        EXPECT_EQ(Tag(format, "artist"), "The Band");
        EXPECT_EQ(Tag(format, "album"), "First Album");
        EXPECT_EQ(Tag(format, "track"), "3");
        EXPECT_EQ(Tag(format, "date"), "2001");
        EXPECT_EQ(Tag(format, "comment"), kMoveltaWebAddress);
    }
}

// Surround sound keeps a named layout: AAC is written in its standard 5.1 (AC-3's side channels become
// back channels), AC-3 keeps its own, MP3 and Windows Media Audio (which took six channels and failed)
// get a stereo down-mix.
TEST_F(MusicSources, ChannelLayoutsAreKept)
{
    std::string film = dir.file("film.mkv");
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=1", "-f", "lavfi", "-i",
                        "sine=f=300:d=1", "-af", "pan=5.1(side)|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0", "-c:v", "libx264",
                        "-preset", "ultrafast", "-c:a", "ac3", film}));
    ASSERT_EQ(testsupport::ProbeEntry(film, "stream=channel_layout", "a:0"), "5.1(side)");
    struct Case {
        const char* target;
        const char* output;
        const char* codec;
        int channels;
        const char* layout;
    };
    const Case cases[] = {
        {"Video-MP4", "a.mp4", "aac", 6, "5.1"},
        {"Audio-AAC Audio", "b.mp4", "aac", 6, "5.1"},
        {"Audio-AC3 Dolby Audio", "c.ac3", "ac3", 6, "5.1(side)"},
        {"Video-Matroska Video", "d.mkv", "ac3", 6, "5.1(side)"},
        {"Audio-MP3 Audio", "e.mp3", "mp3", 2, "stereo"},
        {"Zune-Zune Windows Media WMV(320x240)", "f.wmv", "wmav2", 2, nullptr},  // ASF stores no layout
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        auto sound = StreamsOf(Probe(Convert(film, c.target, c.output)), "audio");
        ASSERT_EQ(sound.size(), 1u);
        EXPECT_EQ(sound[0]["codec_name"], c.codec);
        EXPECT_EQ(sound[0]["channels"], c.channels);
        if (c.layout) {
            EXPECT_EQ(sound[0]["channel_layout"], c.layout);
        }
    }
}

// The music targets: each writes its container and codec, keeps the tags, the cover where the container
// holds one (FLAC picture block, MP4 "covr"; Ogg Opus and WAV hold none) and the six channels of a 5.1
// source with a named layout (Opus in its own order of them). The lossless ones keep the source's sample rate.
TEST_F(MusicSources, MusicTargetsKeepTagsCoverAndLayout)
{
    std::string surround = dir.file("surround.flac");
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=f=300:d=1:sample_rate=48000", "-af",
                        "pan=5.1(side)|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0", surround}));
    struct Case {
        const char* target;
        const char* output;
        const char* format;  // as ffprobe names the container
        const char* codec;
        bool coverKept;
        const char* sampleRate;  // of the stereo song (44100 Hz source)
    };
    const Case cases[] = {
        {"Music-FLAC", "a.flac", "flac", "flac", true, "44100"},
        {"Music-ALAC", "b.m4a", "mov,mp4,m4a,3gp,3g2,mj2", "alac", true, "44100"},
        {"Music-Opus", "c.opus", "ogg", "opus", false, "48000"},
        {"Music-AAC (M4A)", "d.m4a", "mov,mp4,m4a,3gp,3g2,mj2", "aac", true, "44100"},
        {"Music-WAV (PCM)", "e.wav", "wav", "pcm_s16le", false, "44100"},
    };
    const std::string picture = ReadAll(cover);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        auto p = Probe(Convert(dir.file("song.flac"), c.target, c.output));
        EXPECT_EQ(p["format"]["format_name"], c.format);
        auto sound = StreamsOf(p, "audio");
        ASSERT_EQ(sound.size(), 1u) << p.dump();
        EXPECT_EQ(sound[0]["codec_name"], c.codec);
        EXPECT_EQ(sound[0]["sample_rate"], c.sampleRate);
        EXPECT_EQ(sound[0]["channels"], 1);  // the song is mono
        auto pictures = StreamsOf(p, "video");
        if (c.coverKept) {
            ASSERT_EQ(pictures.size(), 1u) << p.dump();
            EXPECT_EQ(pictures[0]["disposition"]["attached_pic"], 1);
        } else {
            EXPECT_TRUE(pictures.empty()) << p.dump();
        }
        // Ogg keeps its tags with the stream, the others with the file.
        const auto& tags = std::string(c.format) == "ogg" ? sound[0] : p["format"];
        EXPECT_EQ(Tag(tags, "title"), "Night Song");
        EXPECT_EQ(Tag(tags, "artist"), "The Band");
        EXPECT_EQ(Tag(tags, "album"), "First Album");

        auto five = StreamsOf(Probe(Convert(surround, c.target, std::string("surround-") + c.output)), "audio");
        ASSERT_EQ(five.size(), 1u);
        EXPECT_EQ(five[0]["channels"], 6);
        EXPECT_EQ(five[0]["channel_layout"].get<std::string>().rfind("5.1", 0), 0u) << five[0].dump();
    }
}

// A film's audio stream keeps its language, the film its title.
TEST_F(MusicSources, StreamLanguagesAreKept)
{
    std::string film = dir.file("film.mkv");
    ASSERT_TRUE(Ffmpeg({"-f",
                        "lavfi",
                        "-i",
                        "testsrc=size=64x48:rate=25:duration=1",
                        "-f",
                        "lavfi",
                        "-i",
                        "sine=d=1",
                        "-c:v",
                        "libx264",
                        "-preset",
                        "ultrafast",
                        "-c:a",
                        "aac",
                        "-metadata:s:a:0",
                        "language=pol",
                        "-metadata:s:a:0",
                        "title=Lektor",
                        "-metadata",
                        "title=Film",
                        film}));
    for (const auto& [target, output] : {std::pair{"Video-MP4", "f.mp4"}, std::pair{"Video-Matroska Video", "f.mkv"}}) {
        SCOPED_TRACE(target);
        auto p = Probe(Convert(film, target, output));
        auto sound = StreamsOf(p, "audio");
        ASSERT_EQ(sound.size(), 1u);
        EXPECT_EQ(Tag(sound[0], "language"), "pol");
        EXPECT_EQ(Tag(p["format"], "title"), "Film");
    }
}

}  // namespace
