// SPDX-License-Identifier: GPL-3.0-or-later
// Every offered catalogue target, run through movelta-cli on a tiny generated clip, gives a file with the
// container, codecs, frame size, frame rate and sample rate its profile asks the engine for.
#include "CliSupport.h"

#include "engine/AVConvertOptions.h"
#include "jobs/OutputChoice.h"
#include "profiles/AVProfile.h"
#include "profiles/ProfileCatalogue.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <sstream>

namespace {

// One "Category-Profile" string per entry of the default conversion menu; each becomes its own
// test case below.
std::vector<std::string> OfferedTargets()
{
    TAVProfileList catalogue;
    LoadProfileCatalogue(catalogue);
    std::vector<std::string> out;
    for (const TMenuItem& category : BuildConvertMenus(catalogue).DefaultConversion.Items)
        for (const TMenuItem& profile : category.Items)
            out.push_back(category.Caption + "-" + profile.Caption);
    return out;
}

// What ffprobe must report for a target.
struct Expected {
    std::string muxer;                   // FFmpeg muxer name
    // Empty means the file must have no stream of that kind, which ProbeEntry reports as an empty
    // string.
    std::string videoCodec, audioCodec;  // empty: no such stream
    int width = 0, height = 0;
    double frameRate = 0;
    int sampleRate = 0;
    std::string extension;
};

// Turns an encoder name into the codec name ffprobe reports: an FFmpeg encoder first, then a codec
// descriptor, else the name itself; with no encoder the muxer's default codec, and none at all
// gives "".
std::string CodecOfEncoder(const std::string& encoder, AVCodecID fallback)
{
    if (encoder == "libopencore_amrnb")
        return "amr_nb";  // encoded by the engine itself when FFmpeg has no such encoder
    if (!encoder.empty()) {
        if (const AVCodec* c = avcodec_find_encoder_by_name(encoder.c_str()))
            return avcodec_get_name(c->id);
        if (const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(encoder.c_str()))
            return avcodec_get_name(d->id);
        return encoder;
    }
    return fallback == AV_CODEC_ID_NONE ? "" : avcodec_get_name(fallback);
}

// Applies the profile to application defaults as the engine would; zero frame size keeps the
// source's, a zero rate means 25 and a zero sample rate 44100.
Expected ExpectedFor(const std::string& target, int sourceWidth, int sourceHeight)
{
    TAVProfileList catalogue;
    LoadProfileCatalogue(catalogue);
    const TAVProfile* catalogued = FindConvertToProfile(catalogue, target);
    auto profile = MakeWorkingProfile(*catalogued);
    TAVConvertOptions o;
    o.SetApplicationDefaults();
    profile->ApplyProfile(o);
    Expected e;
    e.extension = profile->Extension();
    // With no muxer named, FFmpeg guesses from a file name built from "x" and the profile's
    // extension.
    const AVOutputFormat* fmt = o.OutputFormat.empty() ? av_guess_format(nullptr, ("x" + e.extension).c_str(), nullptr)
                                                       : av_guess_format(o.OutputFormat.c_str(), nullptr, nullptr);
    e.muxer = fmt ? fmt->name : "?";
    // Targets whose name starts with "Audio" expect no video stream, whatever the video options
    // say.
    bool soundOnly = target.rfind("Audio", 0) == 0;
    if (!soundOnly && !o.VideoOptions().VideoDisable)
        e.videoCodec = CodecOfEncoder(o.VideoOptions().VideoCodecName, fmt ? fmt->video_codec : AV_CODEC_ID_NONE);
    e.audioCodec = CodecOfEncoder(o.AudioOptions().AudioCodecName, fmt ? fmt->audio_codec : AV_CODEC_ID_NONE);
    e.width = o.VideoOptions().FrameWidth ? o.VideoOptions().FrameWidth : sourceWidth;
    e.height = o.VideoOptions().FrameHeight ? o.VideoOptions().FrameHeight : sourceHeight;
    const TRational& r = o.VideoOptions().FrameRate;
    e.frameRate = r.num && r.den ? double(r.num) / r.den : 25;
    e.sampleRate = o.AudioOptions().AudioSampleRate ? o.AudioOptions().AudioSampleRate : 44100;
    return e;
}

// ffprobe names demuxers; a few muxers are read back by a demuxer of another name.
bool ContainerMatches(const std::string& muxer, const std::string& formatName)
{
    // Muxer name to the demuxer name ffprobe reports, e.g. an "ipod" file reads back as "mp4";
    // muxers not listed must read back under their own name.
    static const std::map<std::string, std::string> kReadAs = {
        {"dvd", "mpeg"}, {"vob", "mpeg"}, {"svcd", "mpeg"}, {"vcd", "mpeg"}, {"mpeg2video", "mpegvideo"},
        {"ipod", "mp4"}, {"psp", "mp4"},  {"3g2", "3g2"},   {"adts", "aac"}, {"webm", "webm"},
        {"oga", "ogg"},  {"ogv", "ogg"},  {"opus", "ogg"},  {"spx", "ogg"},  {"mp2", "mp3"},
        {"rm", "rm"},    {"amr", "amr"}};
    auto alias = kReadAs.find(muxer);
    std::string want = alias != kReadAs.end() ? alias->second : muxer;
    std::stringstream names(formatName);
    std::string name;
    // format_name can be a comma list, e.g. "mov,mp4,m4a,3gp,3g2,mj2", and any one entry matching
    // is enough.
    while (std::getline(names, name, ','))
        if (name == want)
            return true;
    return false;
}

class Source {
public:
    static const std::string& Clip()
    {
        // Static: the 0.6 s, 160x120 source is made once per process and shared by every target,
        // and its folder lasts until exit.
        static testsupport::TempDir dir;
        static const std::string path = [] {
            std::string p = dir.file("source.mp4");
            testsupport::ClipShape clip;
            clip.seconds = 0.6;
            clip.width = 160;
            clip.height = 120;
            clip.rate = "25";
            testsupport::MakeClip(p, clip);
            return p;
        }();
        return path;
    }
};

class CatalogueTarget : public ::testing::TestWithParam<std::string> {};

TEST_P(CatalogueTarget, ProducesWhatItsProfileAsks)
{
    const std::string& target = GetParam();
    const std::string& source = Source::Clip();
    ASSERT_FALSE(source.empty());
    Expected e = ExpectedFor(target, 160, 120);
    testsupport::TempDir dir;
    // An "extract" profile has no real extension, so the output is named .aac.
    std::string ext = e.extension == "extract" ? ".aac" : e.extension;
    std::string out = dir.file("out" + ext);
    auto r = clitest::Cli({"convert", "--to", target, "--no-watermark", "--output", out, source});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(std::filesystem::exists(out));

    std::string format = testsupport::ProbeEntry(out, "format=format_name");
    if (e.extension == "extract")
        e = Expected{"adts", "", "aac", 0, 0, 0, 44100, ".aac"};  // the AAC stream copied as ADTS
    EXPECT_TRUE(ContainerMatches(e.muxer, format)) << "muxer " << e.muxer << ", read as " << format;
    EXPECT_EQ(testsupport::ProbeEntry(out, "stream=codec_name", "v:0"), e.videoCodec);
    EXPECT_EQ(testsupport::ProbeEntry(out, "stream=codec_name", "a:0"), e.audioCodec);
    if (!e.videoCodec.empty()) {
        EXPECT_EQ(testsupport::ProbeEntry(out, "stream=width", "v:0"), std::to_string(e.width));
        EXPECT_EQ(testsupport::ProbeEntry(out, "stream=height", "v:0"), std::to_string(e.height));
        std::string rate = testsupport::ProbeEntry(out, "stream=r_frame_rate", "v:0");
        int num = 0, den = 1;
        // r_frame_rate comes as a fraction such as "25/1"; both parts must parse.
        ASSERT_EQ(std::sscanf(rate.c_str(), "%d/%d", &num, &den), 2) << rate;
        // Frame rate within 1% of the expected one.
        EXPECT_NEAR(double(num) / den, e.frameRate, e.frameRate * 0.01) << rate;
    }
    if (!e.audioCodec.empty()) {
        EXPECT_EQ(testsupport::ProbeEntry(out, "stream=sample_rate", "a:0"), std::to_string(e.sampleRate));
    }
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name;
    for (char c : info.param)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Offered, CatalogueTarget, ::testing::ValuesIn(OfferedTargets()), TestName);

}  // namespace
