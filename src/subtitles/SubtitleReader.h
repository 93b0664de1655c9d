// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a text subtitle file into the cue list. Seven kinds of file are understood, recognised by the
// file name's extension and the first line: SubStation Alpha (".ssa", ".ass"), SubRip (".srt"),
// SAMI (".smi"), MicroDVD ({start}{end}text), MPL2 ([start][end]text in tenths of a second),
// minute-second lines ([mm:ss]text) and TMPlayer lines (h:mm:ss, one separator character, text).
// Cue times have a resolution of one second; fractions are dropped.
#pragma once

#include "subtitles/SubtitleCues.h"
#include "subtitles/SubtitleText.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>

// A subtitle file that cannot be read at all (the cue list is left as it was).
class TSubtitleReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TSubtitleReader {
public:
    // Frames per second that MicroDVD frame numbers are divided by. The batch driver sets the source
    // video's frame rate when the probe knows it; 25 otherwise. Zero or less: MicroDVD files give no cues.
    double MicroDvdFrameRate = 25.0;
    // Code page of files that have no byte-order mark and are not valid UTF-8.
    QByteArray LegacyCodePage = DefaultSubtitleCodePage;

    // Reads the file and replaces cues with its cues. A file that does not exist leaves cues untouched
    // and returns false. Malformed lines are skipped silently. Throws TSubtitleReadError (cues
    // untouched) for a SubStation Alpha file without an "[EVENTS]" line.
    bool LoadTXT(const QString& fileName, TSubtitleCueList& cues) const;

    // The same for file content already in memory; fileName only supplies the extension.
    TSubtitleCueList ReadData(const QByteArray& data, const QString& fileName) const;

    // The same for decoded lines; extension is upper case without the point ("SRT", "SSA", ...).
    TSubtitleCueList ReadLines(QStringList lines, const QString& extension) const;
};

// Text of the error raised for a SubStation Alpha file without an events section.
inline constexpr const char* NoEventsSectionMessage = "The subtitle file has no [Events] section";
