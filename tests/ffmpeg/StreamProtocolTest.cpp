// SPDX-License-Identifier: GPL-3.0-or-later
#include "ffmpeg/StreamProtocol.h"

#include "MemoryStream.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Each test gets a temporary directory holding a generated one-second MP4; the failed ASSERT in
// SetUp skips the body.
class StreamProtocolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clip = dir.file("clip.mp4");
        ASSERT_TRUE(testsupport::MakeClip(clip, {.seconds = 1}));
    }
    testsupport::TempDir dir;
    std::string clip;
};

TEST_F(StreamProtocolTest, StreamUrlWithAndWithoutExtensionOpensTheObjectFromItsStart)
{
    auto stream = MemoryStream::FromFile(clip);
    // The registration makes the stream's URL for as long as it lives.
    TAVStreamRegistration reg(&stream);
    // With or without an extension appended, the URL must open the same stream.
    for (const std::string& url : {reg.Url(), reg.Url() + ".vob"}) {
        stream.pos_ = 1234;  // opening rewinds
        AVFormatContext* ctx = nullptr;
        ASSERT_EQ(AVOpenInput(&ctx, url.c_str(), nullptr, nullptr), 0) << url;
        ASSERT_GE(avformat_find_stream_info(ctx, nullptr), 0);
        EXPECT_EQ(ctx->nb_streams, 2u) << url;
        // The input's size must come from the stream's Size.
        EXPECT_EQ(avio_size(ctx->pb), stream.Size());
        AVCloseInput(&ctx);
        // Closing also sets the caller's pointer to null.
        EXPECT_EQ(ctx, nullptr);
    }
}

TEST_F(StreamProtocolTest, UnknownOrMalformedNumbersFailLikeAMissingFile)
{
    auto stream = MemoryStream::FromFile(clip);
    int id = RegisterAVStream(&stream);
    // The id is unregistered before use, so it must be unknown when opened.
    UnregisterAVStream(id);
    // A stale id, no number, letters, a negative number and one too large for int.
    for (const std::string& url : {AVStreamUrl(id), std::string("stream:"), std::string("stream:abc"),
                                   std::string("stream:-1"), std::string("stream:99999999999999")}) {
        AVFormatContext* ctx = nullptr;
        EXPECT_LT(AVOpenInput(&ctx, url.c_str(), nullptr, nullptr), 0) << url;
        // Failure leaves no context to close.
        EXPECT_EQ(ctx, nullptr);
    }
}

TEST_F(StreamProtocolTest, BufferUrlReadsTheWrappedFile)
{
    // AVOpenInput also accepts a context allocated by the caller.
    AVFormatContext* ctx = avformat_alloc_context();  // pre-allocated contexts are accepted too
    std::string url = "buffer:file:" + clip;
    ASSERT_EQ(AVOpenInput(&ctx, url.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(ctx, nullptr), 0);
    EXPECT_EQ(ctx->nb_streams, 2u);
    AVPacket* pkt = av_packet_alloc();
    int packets = 0;
    // Reads every packet; a one-second clip with two streams yields more than 25.
    while (av_read_frame(ctx, pkt) >= 0) {
        ++packets;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    EXPECT_GT(packets, 25);
    AVCloseInput(&ctx);

    AVFormatContext* missing = nullptr;
    std::string bad = "buffer:" + dir.file("nothing-here.mp4");
    // A buffer: URL over a missing file must fail and leave the pointer null.
    EXPECT_LT(AVOpenInput(&missing, bad.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(missing, nullptr);
}

}  // namespace
