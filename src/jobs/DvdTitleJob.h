// SPDX-License-Identifier: GPL-3.0-or-later
// The probe summary of a DVD title's chapter range, as the title selection gives it to a new DVD job:
// what the title stream contains, with the DVD fields and the range's length.
#pragma once

#include "jobs/JobRecord.h"

#include <cstdint>
#include <stdexcept>
#include <string>

class TDvdTitle;

class EDvdTitleChoice : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TDvdTitleChoice {
    std::string Path;  // device, VIDEO_TS folder or ISO image
    int Title = 1;     // title number on the disc
    int FromChapter = 1;
    int ToChapter = 0;    // 0: the title's last chapter
    int AudioID = 0;      // audio stream of the job (from 0)
    int SubtitleID = -1;  // none
};

// Seconds of chapters from..through (from 1, inclusive; none when from > through) as the disc gives
// them: hours x 3600 + minutes x 60 + seconds of each.
int64_t ChapterRangeSeconds(TDvdTitle& title, int from, int through);
// Puts the choice's DVD fields and the range's length (seconds) into a title's probe summary: DVD path,
// title, chapters, streams, seconds, and the length in milliseconds with its text for the summary and
// its first audio and video entries.
void SetDvdFields(TProbeInfo& p, const TDvdTitleChoice& choice, int64_t seconds);

// Reads the disc, checks the choice against it and probes the title stream of the range. Throws the
// DVD messages ("Can not open DVD" ...) or EDvdTitleChoice for a title or chapter range the disc lacks.
TProbeInfo DvdTitleProbe(const TDvdTitleChoice& choice);
