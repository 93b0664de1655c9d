// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/ConversionProgress.h"

#include <QElapsedTimer>

#include <cmath>
#include <cstdio>

// The clock starts on the first call, so the first reading is near 0 and only differences between
// readings carry meaning.
double SteadySeconds()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.nsecsElapsed() / 1e9;
}

std::string TimeLeftUnknownText(const std::string& caption)
{
    return "(" + caption + " --:--:--)";
}

std::string TimeLeftText(const std::string& caption, int64_t remainingMs)
{
    if (remainingMs < 0 || remainingMs >= int64_t(24) * 3600 * 1000)
        return TimeLeftUnknownText(caption);
    int64_t s = remainingMs / 1000;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", int(s / 3600), int(s / 60 % 60), int(s % 60));
    std::string t = text;
    // Only a zero hour is dropped: 125 000 ms gives "00:02:05" and then "02:05", while 3 725 000
    // ms stays "01:02:05".
    if (t.rfind("00", 0) == 0)
        t = t.substr(3);
    return "(" + caption + " " + t + ")";
}

std::string TimeLeftRecaptioned(const std::string& text, const std::string& oldCaption, const std::string& newCaption)
{
    const std::string from = "(" + oldCaption + " ";
    if (text.rfind(from, 0) != 0)
        return text;
    return "(" + newCaption + " " + text.substr(from.size());
}

std::optional<std::string> TTimeLeftEstimator::Tick(double now, int64_t doneMs, int64_t totalMs,
                                                    const std::string& caption)
{
    if (FCounter < kSamples)
        ++FCounter;
    // The ring shifts one place per tick with the newest sample at index 0, and the oldest falls
    // off once all ten are kept, so index FCounter - 1 is always the oldest sample kept.
    for (int i = kSamples - 1; i > 0; --i)
        FRing[size_t(i)] = FRing[size_t(i - 1)];
    FRing[0] = {now, doneMs};
    // A single sample gives no span to measure a rate over.
    if (FCounter == 1)
        return std::nullopt;
    const TSample& k = FRing[size_t(FCounter - 1)];
    double elapsed = now - k.Time;
    int64_t done = doneMs - k.DoneMs;
    // No progress since the oldest sample kept: the label text becomes unknown, but nothing is
    // returned.
    if (done < 1) {
        TimeLeft = TimeLeftUnknownText(caption);
        return std::nullopt;
    }
    double rate = elapsed > 0 ? double(done) / elapsed : 0;  // milliseconds converted per second
    // Example: oldest (0 s, 0 ms), newest (27 s, 54 000 ms), total 600 000 ms: rate 2000 ms per
    // second, remaining 546 000 / 2000 × 1000 = 273 000 ms, shown as "04:33".
    double remaining = rate > 0 ? double(totalMs - doneMs) / rate * 1000 : NAN;
    // A zero rate gives NaN, caught here; the upper bound keeps the cast to int64_t in range.
    if (!std::isfinite(remaining) || remaining > 9.0e15)
        TimeLeft = TimeLeftUnknownText(caption);
    else
        TimeLeft = TimeLeftText(caption, static_cast<int64_t>(remaining));
    return TimeLeft;
}
