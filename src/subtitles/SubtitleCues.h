// SPDX-License-Identifier: GPL-3.0-or-later
// The cue list: what a subtitle file holds once it is read.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// One cue: its start time and its text. Key is the start in milliseconds, always a whole number of
// seconds times 1000. In Text a "|" (or an SSA hard break, backslash and N) separates display lines.
struct TSubtitleCue {
    int64_t Key = 0;
    QString Text;

    bool operator==(const TSubtitleCue&) const = default;
};

// Cues in the order the file produced them (not sorted).
using TSubtitleCueList = std::vector<TSubtitleCue>;
