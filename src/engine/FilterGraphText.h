// SPDX-License-Identifier: GPL-3.0-or-later
// The names and argument texts of the filters the engine puts around a filter chain.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace filtertext {

// "graph %d input from stream %d:%d"
std::string InputFilterName(int graphIndex, int fileIndex, int streamIndex);
// "deinterlace input from stream %d:%d"
std::string DeinterlaceFilterName(int fileIndex, int streamIndex);
// The deinterlacer's arguments: only pictures flagged as interlaced are changed.
inline constexpr const char* kDeinterlaceArgs = "deint=interlaced";
// "force CFR for input from stream %d:%d"
std::string ForceCfrFilterName(int fileIndex, int streamIndex);
// "%s upright for input from stream %d:%d" (the filter that turns a rotated picture upright)
std::string UprightFilterName(const std::string& filter, int fileIndex, int streamIndex);
// "%s start for input from stream %d:%d" (trim or atrim: what a seek decoded before the start)
std::string StartTrimFilterName(const std::string& filter, int fileIndex, int streamIndex);
// "starti=%dus": a trim (atrim) from that time on, in microseconds
std::string StartTrimArgs(int64_t startUs);
// "frame rate for output stream %d:%d"
std::string FrameRateFilterName(int fileIndex, int streamIndex);
// "sound from the start for output stream %d:%d"
std::string SoundFromStartFilterName(int fileIndex, int streamIndex);
// "output stream %d:%d"
std::string OutputFilterName(int fileIndex, int streamIndex);
// "scaler for output stream %d:%d"
std::string ScalerFilterName(int fileIndex, int streamIndex);
// "audio format for output stream %d:%d"
std::string AudioFormatFilterName(int fileIndex, int streamIndex);

// "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d:sws_param=flags=%d"
// + ":frame_rate=%d/%d" when frameRateNum is non-zero.
std::string VideoBufferArgs(int width, int height, int pixFmt, int tbNum, int tbDen, int sarNum, int sarDen,
                            int swsFlags, int frameRateNum, int frameRateDen);
// "time_base=%d/%d:sample_rate=%d:sample_fmt=%s" + ":channel_layout=0x%x" (layout known) or ":channels=%d"
std::string AudioBufferArgs(int tbNum, int tbDen, int sampleRate, const std::string& sampleFmtName,
                            uint64_t channelLayout, int channels);
// "%d:%d:0x%X"
std::string ScaleArgs(int width, int height, int64_t swsFlags);
// "flags=0x%X"
std::string GraphScalerOptions(int64_t swsFlags);
// "sample_fmts=%s:" "sample_rates=%s:" "channel_layouts=%s:" for the non-empty ones.
std::string AudioFormatArgs(const std::string& sampleFmts, const std::string& sampleRates,
                            const std::string& channelLayouts);
// Items joined by "|".
std::string JoinBar(const std::vector<std::string>& items);
// "0x%x" of a channel layout mask.
std::string LayoutText(uint64_t mask);
// The filter text of an output stream: the user's chain, or "null"/"anull" when empty.
std::string VideoChainText(const std::string& videoFilters);
std::string AudioChainText(const std::string& audioFilters);

}  // namespace filtertext
