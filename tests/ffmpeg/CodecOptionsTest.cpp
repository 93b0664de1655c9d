// SPDX-License-Identifier: GPL-3.0-or-later
#include "ffmpeg/AVLib.h"
#include "ffmpeg/CodecOptions.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace {

std::string Get(AVDictionary* d, const char* key)
{
    const AVDictionaryEntry* e = av_dict_get(d, key, nullptr, 0);
    return e ? e->value : "<none>";
}

TEST(ParseOptionLines, RoutesNamesToCodecAndFormatSetsAndIgnoresUnknownOnes)
{
    LoadAVLibraries();
    TAVDict codec, format;
    ParseOptionLines({"b=1000000", "ab=128000", "probesize=5000000", "nosuchoption=1", "noequals", "threads=2",
                      "flags=+global_header", "flags=+pass1"},
                     codec.ptr(), format.ptr());
    EXPECT_EQ(Get(codec.get(), "b"), "1000000");
    EXPECT_EQ(Get(codec.get(), "ab"), "128000");
    EXPECT_EQ(Get(format.get(), "probesize"), "5000000");
    EXPECT_EQ(Get(codec.get(), "probesize"), "<none>");
    EXPECT_EQ(Get(codec.get(), "nosuchoption"), "<none>");
    EXPECT_EQ(Get(format.get(), "nosuchoption"), "<none>");
    EXPECT_EQ(Get(codec.get(), "threads"), "2");
    // A flags option starting with '+' is appended to the existing value.
    EXPECT_EQ(Get(codec.get(), "flags"), "+global_header+pass1");
}

TEST(FilterCodecOptions, KeepsGenericAndPrivateOptionsAndStripsMediaPrefix)
{
    LoadAVLibraries();
    TAVDict all;
    av_dict_set(all.ptr(), "b", "900000", 0);
    av_dict_set(all.ptr(), "ab", "64000", 0);
    av_dict_set(all.ptr(), "preset", "faster", 0);
    av_dict_set(all.ptr(), "threads", "3", 0);
    av_dict_set(all.ptr(), "probesize", "100", 0);

    TAVDict video(FilterCodecOptions(all.get(), AV_CODEC_ID_H264, true));
    EXPECT_EQ(Get(video.get(), "b"), "900000");
    EXPECT_EQ(Get(video.get(), "threads"), "3");
    EXPECT_EQ(Get(video.get(), "probesize"), "<none>");
    if (avcodec_find_encoder_by_name("libx264")) {
        EXPECT_EQ(Get(video.get(), "preset"), "faster");
    }

    TAVDict audio(FilterCodecOptions(all.get(), AV_CODEC_ID_AAC, true));
    EXPECT_EQ(Get(audio.get(), "b"), "64000");  // "ab" without the letter wins over "b"
    EXPECT_EQ(Get(audio.get(), "preset"), "<none>");

    // No codec for the identifier: no options at all.
    EXPECT_EQ(FilterCodecOptions(all.get(), AV_CODEC_ID_NONE, false), nullptr);
}

// Several encoders code one format, each with private options of its own: those of the encoder that is
// opened are kept, not those of the first one FFmpeg lists for the format (for AV1 that is libaom-av1,
// which has no "preset", while libsvtav1's "preset" is its speed).
TEST(FilterCodecOptions, KeepsThePrivateOptionsOfTheEncoderGivenAmongSeveralForOneFormat)
{
    LoadAVLibraries();
    const AVCodec* svt = avcodec_find_encoder_by_name("libsvtav1");
    if (!svt)
        GTEST_SKIP() << "no libsvtav1 in this FFmpeg";
    TAVDict all;
    av_dict_set(all.ptr(), "preset", "8", 0);
    av_dict_set(all.ptr(), "crf", "35", 0);
    av_dict_set(all.ptr(), "cpu-used", "4", 0);  // libaom-av1's and libvpx's speed, not libsvtav1's
    TAVDict chosen(FilterCodecOptions(all.get(), AV_CODEC_ID_AV1, true, svt));
    EXPECT_EQ(Get(chosen.get(), "preset"), "8");
    EXPECT_EQ(Get(chosen.get(), "crf"), "35");
    EXPECT_EQ(Get(chosen.get(), "cpu-used"), "<none>");
}

TEST(StreamInfoOptions, OneSetPerStreamAndNoneWithoutStreams)
{
    LoadAVLibraries();
    testsupport::TempDir dir;
    std::string clip = dir.file("c.mkv");
    ASSERT_TRUE(testsupport::MakeClip(clip, {.seconds = 0.5}));
    AVFormatContext* ic = nullptr;
    ASSERT_EQ(avformat_open_input(&ic, clip.c_str(), nullptr, nullptr), 0);
    TAVDict opts;
    av_dict_set(opts.ptr(), "threads", "1", 0);
    {
        TAVStreamOptions so = StreamInfoOptions(ic, opts.get());
        ASSERT_EQ(so.size(), ic->nb_streams);
        for (size_t i = 0; i < so.size(); i++)
            EXPECT_EQ(Get(so[i], "threads"), "1");
        EXPECT_GE(avformat_find_stream_info(ic, so.data()), 0);
    }
    avformat_close_input(&ic);
    AVFormatContext* empty = avformat_alloc_context();
    EXPECT_EQ(StreamInfoOptions(empty, opts.get()).size(), 0u);
    avformat_free_context(empty);
}

}  // namespace
