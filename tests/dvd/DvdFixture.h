// SPDX-License-Identifier: GPL-3.0-or-later
// Small DVD-Video discs authored at test time (ffmpeg, dvdauthor, genisoimage), once per test process.
#pragma once

#include "dvd/DvdNav.h"

#include <string>
#include <vector>

namespace dvdfixture {

struct AuthoredTitle {
    int seconds;                          // length of the title's video
    std::vector<int> chapterStarts;       // chapter start times in seconds (first is 0)
    std::vector<std::string> audioLangs;  // one AC3 stream per language code (see AudioChannels)
    std::vector<std::string> subpictureLangs;
};

// The disc every test uses: three titles, each in its own title set.
//  1: 6 s, chapters at 0, 2, 4; English audio; an English subpicture stream
//  2: 4 s, chapters at 0, 2; English and German audio (the German stream is mono and 880 Hz)
//  3: 2 s, one chapter; French audio
const std::vector<AuthoredTitle>& DiscTitles();
// Channels of a title's audio stream: the first is stereo, later ones mono (so a chosen stream shows).
int AudioChannels(int stream);

struct Disc {
    std::string folder;  // the folder holding VIDEO_TS
    std::string iso;     // an ISO image of the same disc
};

// Authors the disc on first use; fails the calling test (and returns empty paths) when a tool fails.
const Disc& SharedDisc();

// Length in seconds of chapters chapter..through (from 1) as the disc's navigation data gives them.
double RangeSeconds(const TDvdTitleDesc& title, int chapter, int through);

// A scratch folder for a test's own files, alive as long as the process.
std::string ScratchFile(const std::string& name);

}  // namespace dvdfixture
