// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/MediaExtensions.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

const std::vector<std::string>& VideoExtensions()
{
    // Built once, on the first call, and returned by reference from then on. Entries are compared
    // with an upper-cased extension, so they must stay upper case.
    static const std::vector<std::string> kVideo = {"AVI",  "AVM",  "ASF", "WMV", "AVS",  "FLV", "MKV",  "MTS",
                                                    "MOV",  "3GP",  "MP4", "MPG", "MPEG", "DAT", "OGM",  "VOB",
                                                    "RM",   "RMVB", "TS",  "TP",  "IFO",  "NSV", "WEBM", "M4V",
                                                    "M2TS", "OGV",  "3G2", "F4V", "MXF",  "DV",  "Y4M",  "NUT"};
    return kVideo;
}

const std::vector<std::string>& AudioExtensions()
{
    static const std::vector<std::string> kAudio = {"MP3", "AAC", "WAV",  "WMA", "CDA",  "FLAC", "M4A",  "MID",  "MKA",
                                                    "MP2", "MPA", "MPC",  "APE", "OFR",  "OGG",  "RA",   "WV",   "TTA",
                                                    "AC3", "DTS", "OPUS", "OGA", "SPX",  "AIF",  "AIFF", "AIFC", "AU",
                                                    "AMR", "M4B", "CAF",  "W64", "EAC3", "TAK",  "VOC"};
    return kAudio;
}

bool HasMediaExtension(const std::string& path)
{
    // extension() keeps the dot. It is empty for a name without one, or for a dot file such as
    // ".mkv". A lone "." has size 1 and also fails, so "clip." is no media.
    std::string ext = std::filesystem::path(path).extension().string();
    if (ext.size() < 2)
        return false;
    ext.erase(0, 1);
    // Upper-cased byte by byte through unsigned char, so "clip.Mkv" matches "MKV".
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    auto in = [&ext](const std::vector<std::string>& list) {
        return std::find(list.begin(), list.end(), ext) != list.end();
    };
    return in(VideoExtensions()) || in(AudioExtensions());
}
