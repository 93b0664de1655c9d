// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/JoinGraph.h"

#include "ffmpeg/DisplayRotation.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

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

// The inner pass runs first and the outer pass escapes the backslashes it added. For example,
// /x/it's becomes /x/it\'s after the inner pass and /x/it\\\'s after the outer one.
std::string FilterGraphFileName(const std::string& path)
{
    // First level: the option value ("=" too, or a name such as "/a=b" would read as option "/a").
    // Second level: the graph description.
    return Escape(Escape(path, "\\':="), "\\'[],;");
}

// Parts are checked in order and the first failing one is named. The error_code overload makes a
// file that cannot be examined count as missing instead of throwing. A part without sound is
// accepted only when its length is known, because JoinGraphText gives it silence of that length.
// An empty list gives "".
std::string JoinRefusal(const std::vector<TJoinPart>& parts, bool withVideo, bool withAudio)
{
    auto cannot = [](const TJoinPart& part, const std::string& why) {
        return "Cannot join \"" + part.File + "\": " + why;
    };
    for (const TJoinPart& part : parts) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(part.File, ec))
            return cannot(part, "the file is not there any more.");
        if (!part.HasVideo && !part.HasAudio)
            return cannot(part, "the file has neither picture nor sound.");
        if (withVideo && !part.HasVideo)
            return cannot(part, "the file has no picture, and a joined video needs one from every file. Remove it "
                                "from the join or choose an Audio target.");
        if (withAudio && !part.HasAudio && part.DurationMs <= 0)
            return cannot(part, "the file has no sound and its length is not known, so it cannot be given silence "
                                "of its length.");
    }
    if (!withVideo && !withAudio && !parts.empty())
        return cannot(parts.front(), "none of the files has sound, and the chosen target takes only sound.");
    return {};
}

// Part k (counted from 1) becomes the labels [vk] and [ak]. The picture is turned upright, scaled
// to width x height and marked 16:9. The sound is the file's own sound or silence of the part's
// length. The labels are then fed in order to concat.
std::string JoinGraphText(const std::vector<TJoinPart>& parts, bool withVideo, bool withAudio, int width, int height)
{
    std::string graph;
    std::string v, a;
    int k = 0;
    for (const TJoinPart& part : parts) {
        ++k;
        std::string p = FilterGraphFileName(part.File);
        std::string n = std::to_string(k);
        if (withVideo) {
            const std::string upright = display::UprightFilterText(part.Rotation);
            graph += "movie=" + p + ", " + (upright.empty() ? "" : upright + ",") + "scale=" + std::to_string(width) +
                     ":" + std::to_string(height) + ",setdar='16:9' [v" + n + "] ;";
        }
        if (withAudio) {
            if (part.HasAudio) {
                graph += "amovie=" + p + " [a" + n + "] ;";
            } else {
                char seconds[32];
                // For example, 83456 ms gives "83.456", the seconds with three decimals that
                // anullsrc takes as its duration.
                std::snprintf(seconds, sizeof seconds, "%lld.%03lld", static_cast<long long>(part.DurationMs / 1000),
                              static_cast<long long>(part.DurationMs % 1000));
                graph += "anullsrc=d=" + std::string(seconds) + " [a" + n + "] ;";
            }
        }
        // Both label lists are built for every part but used only for the streams that were asked
        // for.
        v += "[v" + n + "] ";
        a += "[a" + n + "] ";
    }
    std::string count = std::to_string(k);
    // With picture and sound, the picture goes to [out0] and the sound to [out1]. The picture
    // concat relies on concat's default of one video and no audio stream per segment.
    if (withVideo && withAudio)
        graph += v + "concat=n=" + count + " [out0] ; " + a + "concat=n=" + count + ":v=0:a=1 [out1]";
    else if (withVideo)
        graph += v + "concat=n=" + count + " [out0]";
    else if (withAudio)
        graph += a + "concat=n=" + count + ":v=0:a=1 [out0]";
    return graph;
}
