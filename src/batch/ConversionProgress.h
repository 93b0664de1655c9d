// SPDX-License-Identifier: GPL-3.0-or-later
// Time left of a running conversion: a ring of ten (time, done) samples taken every 3 seconds; the
// estimate compares the newest sample with the oldest one kept (up to 27 seconds back).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// Seconds on a steady clock that starts with the first call (for measuring how long jobs take).
double SteadySeconds();

// "(" + caption + " --:--:--)": the text shown while no estimate is possible.
std::string TimeLeftUnknownText(const std::string& caption);
// "(" + caption + " " + time + ")" for a remaining time in milliseconds, the time as "hh:mm:ss" with a
// leading "00:" dropped; 24 hours or more (or a negative time) gives the unknown text.
std::string TimeLeftText(const std::string& caption, int64_t remainingMs);

// A time-left text under another caption: "(" + oldCaption + " ...)" becomes "(" + newCaption + " ...)";
// a text without the old caption is returned as it is.
std::string TimeLeftRecaptioned(const std::string& text, const std::string& oldCaption, const std::string& newCaption);

class TTimeLeftEstimator {
public:
    static constexpr int kSamples = 10;

    // Starts over (every job start).
    void Reset() { FCounter = 0; }
    // One tick of the 3-second timer at nowSeconds (any steady clock in seconds). Returns the new label
    // text when the label changes; TimeLeft holds the last estimate either way.
    std::optional<std::string> Tick(double nowSeconds, int64_t doneMs, int64_t totalMs, const std::string& caption);

    // The last estimate keeps its figure under another caption (another language).
    void Recaption(const std::string& oldCaption, const std::string& newCaption)
    {
        TimeLeft = TimeLeftRecaptioned(TimeLeft, oldCaption, newCaption);
    }

    int Counter() const { return FCounter; }
    std::string TimeLeft;  // the last estimate's text

private:
    struct TSample {
        double Time = 0;
        int64_t DoneMs = 0;
    };
    std::array<TSample, kSamples> FRing{};
    int FCounter = 0;
};

// A throttle for progress events: Due() is true at most once per period of the progress timer.
class TProgressThrottle {
public:
    // The timer's tick (every 100 ms).
    void Tick() { FDue = true; }
    // True when the timer ticked since the last true answer.
    bool TakeDue()
    {
        bool due = FDue;
        FDue = false;
        return due;
    }

private:
    bool FDue = false;
};
