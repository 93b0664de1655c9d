// SPDX-License-Identifier: GPL-3.0-or-later
// The input filter graph of a join with re-encoding: one movie/amovie source per file, scaled to the
// output size, all joined by concat. File names are escaped by the filter-graph quoting rules at both
// levels (option value, then graph description), so any file name is read back as exactly that name.
#pragma once

#include <string>
#include <vector>

// A file name as the value of a filter option inside a filter-graph description.
std::string FilterGraphFileName(const std::string& path);

// The whole graph text for the files in order. withVideo / withAudio choose the sources; width and
// height are the frame size every picture is scaled to.
std::string JoinGraphText(const std::vector<std::string>& files, bool withVideo, bool withAudio, int width, int height);
