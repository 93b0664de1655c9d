// SPDX-License-Identifier: GPL-3.0-or-later
// movelta-cli cd PATH: the tracks of an audio CD in a drive or of a .cue/.toc image.
#pragma once

#include <set>
#include <string>

int ListCd(const std::string& path);

// Track numbers from a selection such as "1,3-5"; throws std::invalid_argument with a message for the
// user when the text is no such list.
std::set<int> ParseTrackSelection(const std::string& text);
