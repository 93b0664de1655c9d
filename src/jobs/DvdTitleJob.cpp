// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/DvdTitleJob.h"

#include "dvd/DvdInfo.h"
#include "dvd/DvdStream.h"
#include "ffmpeg/StreamProtocol.h"
#include "jobs/ProbeSummary.h"
#include "texts/TextFormats.h"

#include <algorithm>

int64_t ChapterRangeSeconds(TDvdTitle& title, int from, int through)
{
    int64_t seconds = 0;
    // The range is clipped to chapters 1..ChapterCount, e.g. from 0 through 3 counts chapters 1 to
    // 3.
    for (int ch = std::max(from, 1); ch <= through && ch <= title.ChapterCount(); ++ch) {
        const TDvdChapter& chapter = title.Chapter(ch - 1);
        // Only whole seconds count, so fractions of a chapter's length are lost.
        seconds += chapter.Hours() * 3600 + chapter.Minutes() * 60 + chapter.Seconds();
    }
    return seconds;
}

void SetDvdFields(TProbeInfo& p, const TDvdTitleChoice& c, int64_t seconds)
{
    p.DVDPath = c.Path;
    p.DVDTitle = c.Title;
    p.DVDFromChapter = c.FromChapter;
    p.DVDToChapter = c.ToChapter;
    p.DVDAudioID = c.AudioID;
    p.DVDSubtitleID = c.SubtitleID;
    p.DVDSeconds = double(seconds);
    // The range length is kept in milliseconds for the summary.
    p.Duration = seconds * 1000;
    p.DurationText = DurationText(p.Duration);
    // The first audio and video entries get the same length as the whole title.
    p.Audio[0].Duration = p.Video[0].VideoDuration = p.Duration;
    p.Audio[0].DurationText = p.Video[0].VideoDurationText = p.DurationText;
}

TProbeInfo DvdTitleProbe(const TDvdTitleChoice& c)
{
    TDvdInfo info(c.Path);
    TDvdTitle* title = nullptr;
    // The loop does not stop at a match, so the last title with that number wins.
    for (int i = 0; i < info.TitleCount(); ++i)
        if (info.Title(i).TitleIndex() == c.Title)
            title = &info.Title(i);
    if (!title)
        throw EDvdTitleChoice("The DVD has no title " + std::to_string(c.Title));
    // A ToChapter of 0 selects the title's last chapter.
    const int last = c.ToChapter > 0 ? c.ToChapter : title->ChapterCount();
    if (c.FromChapter < 1 || last < c.FromChapter || last > title->ChapterCount())
        throw EDvdTitleChoice("Title " + std::to_string(c.Title) + " has chapters 1 to " +
                              std::to_string(title->ChapterCount()));
    // The audio choice is checked only when the title has audio streams.
    if (title->AudioCount() > 0 && (c.AudioID < 0 || c.AudioID >= title->AudioCount()))
        throw EDvdTitleChoice("Title " + std::to_string(c.Title) + " has " + std::to_string(title->AudioCount()) +
                              " audio streams");

    TProbeInfo p;
    {
        // The inner scope ends the registration (declared later, destroyed first) before the
        // stream it points to is destroyed.
        TDvdStream stream(c.Path, c.Title, 1, c.FromChapter, last);
        TAVStreamRegistration registration(&stream);
        p = ProbeFile(registration.Url());
    }
    // A copy with the resolved last chapter, so DVDToChapter holds the real number instead of 0.
    TDvdTitleChoice range = c;
    range.ToChapter = last;
    SetDvdFields(p, range, ChapterRangeSeconds(*title, c.FromChapter, last));
    return p;
}
