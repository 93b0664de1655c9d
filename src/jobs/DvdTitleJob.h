// SPDX-License-Identifier: GPL-3.0-or-later
// The probe summary of a DVD title's chapter range, as the title selection gives it to a new DVD job:
// what the title stream contains, with the DVD fields and the range's length.
#pragma once

#include "jobs/JobRecord.h"

#include <stdexcept>
#include <string>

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

// Reads the disc, checks the choice against it and probes the title stream of the range. Throws the
// DVD messages ("Can not open DVD" ...) or EDvdTitleChoice for a title or chapter range the disc lacks.
TProbeInfo DvdTitleProbe(const TDvdTitleChoice& choice);
