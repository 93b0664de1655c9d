// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/MediaExtensions.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

namespace {

// Splits a comma-separated list such as "mkv,webm" into upper-case entries added to all; a null
// list, from a format that names no extensions, adds nothing.
void AddExtensions(const char* extensions, std::set<std::string>& all)
{
    if (!extensions)
        return;
    std::stringstream list(extensions);
    for (std::string ext; std::getline(list, ext, ',');) {
        // Passing each char as unsigned char keeps std::toupper defined for bytes above 127.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        all.insert(ext);
    }
}

// Every extension FFmpeg's formats name, upper case: its demuxers' and, for the containers it finds by
// their content (MPEG-TS, Ogg, MXF ...), its muxers' of the same formats.
std::set<std::string> FFmpegExtensions()
{
    std::set<std::string> all;
    void* it = nullptr;
    while (const AVInputFormat* f = av_demuxer_iterate(&it))
        AddExtensions(f->extensions, all);
    // The cursor must be null again, or av_muxer_iterate would not start from the first muxer.
    it = nullptr;
    while (const AVOutputFormat* f = av_muxer_iterate(&it))
        AddExtensions(f->extensions, all);
    return all;
}

}  // namespace

TEST(MediaExtensions, EachOnceAndTheAddedOnesAreReadByFFmpeg)
{
    std::vector<std::string> both = VideoExtensions();
    both.insert(both.end(), AudioExtensions().begin(), AudioExtensions().end());
    std::set<std::string> seen;
    // insert's second is false when the extension was already in seen, so any duplicate within or
    // across the video and audio lists fails and names itself.
    for (const std::string& ext : both)
        EXPECT_TRUE(seen.insert(ext).second) << ext << " is listed twice";

    // Beyond the program's historic list, only extensions that FFmpeg's formats name.
    const std::set<std::string> historic = {
        "AVI", "AVM", "ASF", "WMV",  "AVS", "FLV", "MKV", "MTS", "MOV", "3GP", "MP4", "MPG", "MPEG", "DAT",
        "OGM", "VOB", "RM",  "RMVB", "TS",  "TP",  "IFO", "NSV", "MP3", "AAC", "WAV", "WMA", "CDA",  "FLAC",
        "M4A", "MID", "MKA", "MP2",  "MPA", "MPC", "APE", "OFR", "OGG", "RA",  "WV",  "TTA", "AC3",  "DTS"};
    const std::set<std::string> ffmpeg = FFmpegExtensions();
    for (const std::string& ext : both) {
        // Extensions on the historic list are exempt; each other one must appear among FFmpeg's,
        // both compared in upper case.
        if (!historic.count(ext)) {
            EXPECT_TRUE(ffmpeg.count(ext)) << ext << " is no extension FFmpeg knows";
        }
    }
    // These four must all be listed, as video or as audio.
    for (const char* wanted : {"WEBM", "M4V", "OPUS", "M2TS"})
        EXPECT_TRUE(seen.count(wanted)) << wanted;
}

TEST(MediaExtensions, MatchedInAnyCase)
{
    struct Case {
        const char* path;
        bool media;
    };
    // A bare name, a trailing dot and a dot only in a directory all give false; only the last
    // component's extension counts, in any case.
    for (Case c : {Case{"/v/a.webm", true}, Case{"/v/a.WebM", true}, Case{"/v/a.mp3", true}, Case{"/v/a.srt", false},
                   Case{"/v/webm", false}, Case{"/v/a.", false}, Case{"/v.mkv/a", false}})
        EXPECT_EQ(HasMediaExtension(c.path), c.media) << c.path;
}
