// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/FilterGraphText.h"
#include "base/StringFormat.h"

#include <cinttypes>
#include <cstdio>

namespace filtertext {

namespace {
using movelta::Fmt;
}  // namespace

std::string InputFilterName(int g, int f, int s)
{
    // For example, (0, 1, 2) gives "graph 0 input from stream 1:2".
    return Fmt("graph %d input from stream %d:%d", g, f, s);
}
std::string DeinterlaceFilterName(int f, int s)
{
    return Fmt("deinterlace input from stream %d:%d", f, s);
}
std::string ForceCfrFilterName(int f, int s)
{
    return Fmt("force CFR for input from stream %d:%d", f, s);
}
std::string UprightFilterName(const std::string& filter, int f, int s)
{
    return Fmt("%s upright for input from stream %d:%d", filter.c_str(), f, s);
}
std::string StartTrimFilterName(const std::string& filter, int f, int s)
{
    return Fmt("%s start for input from stream %d:%d", filter.c_str(), f, s);
}
std::string StartTrimArgs(int64_t startUs)
{
    // The start is written in whole microseconds with the "us" unit, so 2500000 gives
    // "starti=2500000us".
    return Fmt("starti=%" PRId64 "us", startUs);
}
std::string FrameRateFilterName(int f, int s)
{
    return Fmt("frame rate for output stream %d:%d", f, s);
}
std::string SoundFromStartFilterName(int f, int s)
{
    return Fmt("sound from the start for output stream %d:%d", f, s);
}
std::string OutputFilterName(int f, int s)
{
    return Fmt("output stream %d:%d", f, s);
}
std::string ScalerFilterName(int f, int s)
{
    return Fmt("scaler for output stream %d:%d", f, s);
}
std::string AudioFormatFilterName(int f, int s)
{
    return Fmt("audio format for output stream %d:%d", f, s);
}

std::string VideoBufferArgs(int width, int height, int pixFmt, int tbNum, int tbDen, int sarNum, int sarDen,
                            int swsFlags, int frameRateNum, int frameRateDen)
{
    // Pixel format and scaler flags are written as decimal integers, not names.
    std::string args = Fmt("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d:sws_param=flags=%d", width,
                           height, pixFmt, tbNum, tbDen, sarNum, sarDen, swsFlags);
    // The frame rate is appended only when numerator and denominator are both non-zero. For
    // example, 30000/1001 adds ":frame_rate=30000/1001", and 0/1 adds nothing.
    if (frameRateNum && frameRateDen)
        args += Fmt(":frame_rate=%d/%d", frameRateNum, frameRateDen);
    return args;
}

std::string AudioBufferArgs(int tbNum, int tbDen, int sampleRate, const std::string& sampleFmtName,
                            uint64_t channelLayout, int channels)
{
    std::string args =
        Fmt("time_base=%d/%d:sample_rate=%d:sample_fmt=%s", tbNum, tbDen, sampleRate, sampleFmtName.c_str());
    // A zero mask stands for an unknown layout, so the channel count is given instead. A known
    // mask goes out in hex, so 3 gives ":channel_layout=0x3".
    if (channelLayout)
        args += ":channel_layout=" + LayoutText(channelLayout);
    else
        args += Fmt(":channels=%d", channels);
    return args;
}

std::string ScaleArgs(int width, int height, int64_t swsFlags)
{
    // The flags are cut to unsigned and written in hex, so (1280, 720, 4) gives "1280:720:0x4".
    return Fmt("%d:%d:0x%X", width, height, unsigned(swsFlags));
}
std::string GraphScalerOptions(int64_t swsFlags)
{
    return Fmt("flags=0x%X", unsigned(swsFlags));
}

std::string AudioFormatArgs(const std::string& sampleFmts, const std::string& sampleRates,
                            const std::string& channelLayouts)
{
    std::string args;
    // Each list present ends with a colon, so the text keeps a trailing ':' and is empty when all
    // three are empty. For example, only "s16" gives "sample_fmts=s16:".
    if (!sampleFmts.empty())
        args += "sample_fmts=" + sampleFmts + ":";
    if (!sampleRates.empty())
        args += "sample_rates=" + sampleRates + ":";
    if (!channelLayouts.empty())
        args += "channel_layouts=" + channelLayouts + ":";
    return args;
}

std::string JoinBar(const std::vector<std::string>& items)
{
    std::string s;
    for (size_t i = 0; i < items.size(); i++) {
        // The separator goes before every item but the first: {"a", "b"} gives "a|b", one item
        // gives itself, and none gives "".
        if (i)
            s += "|";
        s += items[i];
    }
    return s;
}

std::string LayoutText(uint64_t mask)
{
    // PRIx64 prints the whole 64-bit mask in lowercase hex without padding, so 0x3f gives "0x3f".
    return Fmt("0x%" PRIx64, mask);
}

std::string VideoChainText(const std::string& v)
{
    // The null and anull filters pass frames through unchanged, so an empty chain still yields a
    // filter text the graph accepts.
    return v.empty() ? "null" : v;
}
std::string AudioChainText(const std::string& a)
{
    return a.empty() ? "anull" : a;
}

}  // namespace filtertext
