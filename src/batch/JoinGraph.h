// SPDX-License-Identifier: GPL-3.0-or-later
// The input filter graph of a join with re-encoding: one movie/amovie source per file, turned upright
// and scaled to the output size, all joined by concat. A file without sound in a join with sound gets silence of its own
// length, so every later file's sound starts with its picture. File names are escaped by the
// filter-graph quoting rules at both levels (option value, then graph description), so any file name is
// read back as exactly that name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One file of a join: what its probe found.
struct TJoinPart {
    std::string File;
    bool HasVideo = true;
    bool HasAudio = true;
    int64_t DurationMs = 0;  // the file's length (the length of the silence it gets when it has no sound)
    int Rotation = 0;        // the clockwise turn its picture is shown with (a phone video's 90 or 270)
};

// A file name as the value of a filter option inside a filter-graph description.
std::string FilterGraphFileName(const std::string& path);

// Why the parts cannot be joined into a graph with picture (withVideo) and/or sound (withAudio), in words
// that name the file; empty when they can. Checked: every file exists, has a picture when the join has
// one, has something the join can take, and has a known length when it needs silence.
std::string JoinRefusal(const std::vector<TJoinPart>& parts, bool withVideo, bool withAudio);

// The whole graph text for the parts in order. withVideo / withAudio choose the sources; width and
// height are the frame size every picture is scaled to.
std::string JoinGraphText(const std::vector<TJoinPart>& parts, bool withVideo, bool withAudio, int width, int height);
