// SPDX-License-Identifier: GPL-3.0-or-later
#include "DvdCommand.h"

#include "dvd/DvdInfo.h"

#include <cstdio>
#include <iostream>

namespace {
// Each part is printed with at least two digits: hours 1, minutes 5 and seconds 9 give "01:05:09".
std::string Hms(int h, int m, int s)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", h, m, s);
    return text;
}
}  // namespace

// Prints each title, then its chapters, audio and subtitle streams indented beneath it. Returns 0
// after the listing, or 1 when the DVD has no title or any std::exception is thrown, with the path
// in the message.
int ListDvd(const std::string& path)
{
    try {
        TDvdInfo info(path);
        if (info.TitleCount() == 0) {
            std::cerr << "error: no DVD title(s) found in " << path << "\n";
            return 1;
        }
        for (int i = 0; i < info.TitleCount(); ++i) {
            TDvdTitle& t = info.Title(i);
            std::cout << "Title " << t.TitleIndex() << ": " << Hms(t.Hours(), t.Minutes(), t.Seconds()) << ", "
                      << t.ChapterCount() << " chapters, " << t.AngleCount() << " angles\n";
            for (int c = 0; c < t.ChapterCount(); ++c) {
                TDvdChapter& ch = t.Chapter(c);
                std::cout << "  Chapter " << ch.ChapterIndex() << ": " << Hms(ch.Hours(), ch.Minutes(), ch.Seconds())
                          << "\n";
            }
            // Audio and subtitle streams are numbered by their position from 0, while titles and
            // chapters print their own index.
            for (int a = 0; a < t.AudioCount(); ++a)
                std::cout << "  Audio " << a << ": " << t.Audio(a).Lang() << "\n";
            for (int s = 0; s < t.SubtitleCount(); ++s)
                std::cout << "  Subtitle " << s << ": " << t.Subtitle(s).Lang() << "\n";
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << ": " << path << "\n";
        return 1;
    }
}
