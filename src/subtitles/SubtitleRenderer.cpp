// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/SubtitleRenderer.h"

#include <algorithm>

void TSubtitleRenderer::ResetRunning()
{
    Clock = 0;
    DisplayLength = 0;
    EndTime = 0;
    Showing = false;
}

void TSubtitleRenderer::NapisyCzasChange()
{
    DisplayLength = Settings.DisplayTimeMs();
}

void TSubtitleRenderer::PiszTXT(const QString& txt, bool wew, int32_t nexttxt, bool tylkopisz, QImage* frame)
{
    // With tylkopisz true and no frame, nothing happens.
    if (!tylkopisz)
        Schedule(txt, wew, nexttxt);
    else if (frame)
        Draw(*frame, txt);
}

void TSubtitleRenderer::Schedule(const QString& txt, bool wew, int32_t nexttxt)
{
    DisplayLength = Settings.DisplayTimeMs();
    if (Settings.IQNapisow()) {
        if (!wew) {
            // While a text shows or others wait, the new one joins the queue, which first drops
            // its oldest entries so that at most MostWaiting remain.
            if (Showing || !Queue.isEmpty()) {
                while (Queue.size() >= MostWaiting)
                    Queue.removeFirst();
                Queue.append(txt);
                NextGap = nexttxt;
                return;
            }
            Queue.clear();
        }
        const int64_t length = txt.size();
        // The reading time is IQTime hundredths of 1.5 times the length: 40 characters and IQTime
        // 5000 give 5000 * 60 / 100 = 3000 ms.
        DisplayLength = Settings.IQTime() * (length + length / 2) / 100;
        if (txt.contains(QLatin1String("www.")))
            DisplayLength /= 4;
        if (Queue.size() > 1)
            DisplayLength = static_cast<int64_t>(DisplayLength * 0.75);
        DisplayLength = std::max<int64_t>(DisplayLength, 800);
        if (Queue.isEmpty())
            NextGap = nexttxt;
        // Doubling needs fewer than two waiting texts and the next cue more than 500 ms away: with
        // NextGap 10000, 3000 becomes 6000, which is below both caps of 9600 and 8000.
        if (Queue.size() < 2 && DisplayLength < NextGap - 500) {
            DisplayLength *= 2;
            DisplayLength = std::min(DisplayLength, NextGap - 400);
            DisplayLength = std::min<int64_t>(DisplayLength, 8000);
        } else {
            DisplayLength = std::min(DisplayLength, MaxReadingTime);
        }
    }
    CurrentText = txt;
    EndTime = Clock + DisplayLength;
    Showing = true;
}
