// SPDX-License-Identifier: GPL-3.0-or-later
// The file extensions taken as media by the add-file dialog, the add-folder command and drops: the
// historic list of the program and the other containers FFmpeg reads, each once, upper case, without
// the dot.
#pragma once

#include <string>
#include <vector>

const std::vector<std::string>& VideoExtensions();
const std::vector<std::string>& AudioExtensions();
// Whether path's extension (any case) is in one of the two lists.
bool HasMediaExtension(const std::string& path);
