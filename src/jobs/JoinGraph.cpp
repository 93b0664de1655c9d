// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/JoinGraph.h"

#include <cctype>
#include <cstring>

namespace {

// Puts a backslash before every character of special and every white-space character.
std::string Escape(const std::string& text, const char* special)
{
    std::string out;
    for (char c : text) {
        if (std::strchr(special, c) || std::isspace(static_cast<unsigned char>(c)))
            out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

std::string FilterGraphFileName(const std::string& path)
{
    // First level: the option value ("=" too, or a name such as "/a=b" would read as option "/a").
    // Second level: the graph description.
    return Escape(Escape(path, "\\':="), "\\'[],;");
}

std::string JoinGraphText(const std::vector<std::string>& files, bool withVideo, bool withAudio, int width, int height)
{
    std::string graph;
    std::string v, a;
    int k = 0;
    for (const std::string& file : files) {
        ++k;
        std::string p = FilterGraphFileName(file);
        std::string n = std::to_string(k);
        if (withVideo)
            graph += "movie=" + p + ", scale=" + std::to_string(width) + ":" + std::to_string(height) +
                     ",setdar='16:9' [v" + n + "] ;";
        if (withAudio)
            graph += "amovie=" + p + " [a" + n + "] ;";
        v += "[v" + n + "] ";
        a += "[a" + n + "] ";
    }
    std::string count = std::to_string(k);
    if (withVideo && withAudio)
        graph += v + "concat=n=" + count + " [out0] ; " + a + "concat=n=" + count + ":v=0:a=1 [out1]";
    else if (withVideo)
        graph += v + "concat=n=" + count + " [out0]";
    else if (withAudio)
        graph += a + "concat=n=" + count + ":v=0:a=1 [out0]";
    return graph;
}
