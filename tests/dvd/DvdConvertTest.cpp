// SPDX-License-Identifier: GPL-3.0-or-later
#include "dvd/DvdStream.h"

#include "DvdFixture.h"
#include "TestSupport.h"
#include "engine/AVConverter.h"
#include "ffmpeg/StreamProtocol.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <string>
#include <vector>

namespace {

using dvdfixture::SharedDisc;

// Stream numbers of the audio streams FFmpeg finds in a registered DVD stream.
std::vector<int> AudioStreams(const std::string& url)
{
    std::vector<int> audio;
    AVFormatContext* ctx = nullptr;
    if (AVOpenInput(&ctx, url.c_str(), nullptr, nullptr) < 0)
        return audio;
    if (avformat_find_stream_info(ctx, nullptr) >= 0)
        for (unsigned i = 0; i < ctx->nb_streams; ++i)
            if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                audio.push_back(int(i));
    AVCloseInput(&ctx);
    return audio;
}

struct ConvertCase {
    int title, chapter, through, audio;  // audio: position among the title's audio streams
};

class DvdConvertTest : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(DvdConvertTest, ConvertsAChapterRangeWithTheChosenAudioStream)
{
    const ConvertCase c = GetParam();
    TDvdStream stream(SharedDisc().folder, c.title, 1, c.chapter, c.through);
    const double expected = dvdfixture::RangeSeconds(stream.Title(), c.chapter, c.through);
    TAVStreamRegistration reg(&stream);
    const std::string url = reg.Url() + ".vob";
    std::vector<int> audio = AudioStreams(url);
    ASSERT_GT(int(audio.size()), c.audio);

    testsupport::TempDir dir;
    const std::string out = dir.file("title.mp4");
    TAVConverter conv;
    conv.InputFiles.Add(url);
    conv.OutputFiles.Add(out);
    conv.ConvertOptions().StreamMaps.Add("0:v");
    conv.ConvertOptions().StreamMaps.Add("0:" + std::to_string(audio[size_t(c.audio)]));
    try {
        conv.ConvertSync();
    } catch (const TAVConvertError& e) {
        FAIL() << e.what() << ": " << conv.LastErrorMessage();
    }
    const double got = testsupport::ProbeDuration(out);
    if (c.chapter == 1) {
        EXPECT_NEAR(got, expected, 0.5);
    } else {
        // A later chapter's first blocks also carry the sound muxed ahead of its first picture
        // (up to the disc's mux delay of 0.7 s), which comes along with the range.
        EXPECT_GT(got, expected - 0.5);
        EXPECT_LT(got, expected + 0.8);
    }
    EXPECT_EQ(testsupport::ProbeEntry(out, "stream=channels", "a:0"),
              std::to_string(dvdfixture::AudioChannels(c.audio)));
    EXPECT_EQ(testsupport::ProbeEntry(out, "stream=codec_type", "a:1"), "");
    EXPECT_EQ(testsupport::ProbeEntry(out, "stream=width", "v:0"), "352");
}

// A range that starts after the first chapter begins inside an audio frame; the converter must get
// past that cut unit.
INSTANTIATE_TEST_SUITE_P(Cases, DvdConvertTest,
                         ::testing::Values(ConvertCase{1, 1, 2, 0}, ConvertCase{2, 1, 2, 1}, ConvertCase{2, 1, 1, 0},
                                           ConvertCase{1, 2, 3, 0}, ConvertCase{1, 2, 2, 0}, ConvertCase{2, 2, 2, 1}),
                         [](const auto& info) {
                             const ConvertCase& c = info.param;
                             return "Title" + std::to_string(c.title) + "Chapters" + std::to_string(c.chapter) + "To" +
                                    std::to_string(c.through) + "Audio" + std::to_string(c.audio);
                         });

}  // namespace
