// SPDX-License-Identifier: GPL-3.0-or-later
// The time-left estimate over the ring of samples, and its texts.
#include "batch/ConversionProgress.h"

#include <gtest/gtest.h>

namespace {

const std::string kCaption = "Time Left:";

TEST(TimeLeft, FifthTickComparesWithTheFirst)
{
    TTimeLeftEstimator est;
    // Ticks every 3 s; 3 000 ms converted per tick; 48 000 ms left at the fifth tick.
    std::optional<std::string> label;
    for (int tick = 0; tick < 5; ++tick)
        label = est.Tick(100.0 + 3 * tick, 10000 + 3000 * tick, 10000 + 3000 * 4 + 48000, kCaption);
    ASSERT_TRUE(label.has_value());
    EXPECT_EQ(*label, "(Time Left: 00:48)");
}

TEST(TimeLeft, FirstTickHasNothingToCompare)
{
    TTimeLeftEstimator est;
    EXPECT_FALSE(est.Tick(0, 1000, 5000, kCaption).has_value());
    EXPECT_EQ(est.Counter(), 1);
}

TEST(TimeLeft, NoProgressKeepsTheLabel)
{
    TTimeLeftEstimator est;
    est.Tick(0, 1000, 9000, kCaption);
    auto first = est.Tick(3, 2000, 9000, kCaption);
    ASSERT_TRUE(first.has_value());
    // Nothing converted since the oldest kept sample would give an endless estimate: the label stays.
    TTimeLeftEstimator stalled;
    stalled.Tick(0, 1000, 9000, kCaption);
    EXPECT_FALSE(stalled.Tick(3, 1000, 9000, kCaption).has_value());
    EXPECT_EQ(stalled.TimeLeft, "(Time Left: --:--:--)");
}

TEST(TimeLeft, RingKeepsTenSamples)
{
    TTimeLeftEstimator est;
    // First 10 ticks slow (100 ms per tick), then fast (10 000 ms per tick): once the slow samples have left
    // the ring the estimate only sees the fast rate.
    int64_t done = 0;
    double t = 0;
    for (int i = 0; i < 10; ++i, t += 3)
        est.Tick(t, done += 100, 10000000, kCaption);
    std::optional<std::string> label;
    for (int i = 0; i < 10; ++i, t += 3) {
        done += 10000;
        label = est.Tick(t, done, done + 40000, kCaption);
    }
    EXPECT_EQ(est.Counter(), 10);
    // 40 000 ms left at 10 000 ms per 3 s: 12 s (with a slow sample left in the ring it would be more).
    EXPECT_EQ(*label, "(Time Left: 00:12)");
}

TEST(TimeLeftText, Formats)
{
    EXPECT_EQ(TimeLeftText(kCaption, 48000), "(Time Left: 00:48)");
    EXPECT_EQ(TimeLeftText(kCaption, 250000), "(Time Left: 04:10)");
    EXPECT_EQ(TimeLeftText(kCaption, (3600 + 61) * 1000), "(Time Left: 01:01:01)");
    EXPECT_EQ(TimeLeftText(kCaption, int64_t(25) * 3600 * 1000), "(Time Left: --:--:--)");
    EXPECT_EQ(TimeLeftText(kCaption, int64_t(24) * 3600 * 1000), "(Time Left: --:--:--)");
}

TEST(ProgressThrottle, AtMostOncePerTimerTick)
{
    TProgressThrottle throttle;
    EXPECT_FALSE(throttle.TakeDue());
    throttle.Tick();
    int acted = 0;
    for (int i = 0; i < 50; ++i)
        acted += throttle.TakeDue();
    EXPECT_EQ(acted, 1);
}

}  // namespace
