// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/Messages.h"
#include "texts/TextFormats.h"

#include <gtest/gtest.h>

TEST(TextFormats, Duration)
{
    EXPECT_EQ(DurationText(0), "00:00:00");
    // 90500 ms is 90.5 s. The half second is dropped rather than rounded, and 3599999 likewise
    // stays below one hour.
    EXPECT_EQ(DurationText(90500), "00:01:30");
    EXPECT_EQ(DurationText(3599999), "00:59:59");
    EXPECT_EQ(DurationText(int64_t(100) * 3600000 + 61000), "100:01:01");  // hours are not limited to 24
}

TEST(TextFormats, Size)
{
    struct Case {
        int64_t bytes;
        const char* text;
    };
    // 1572864 is 1.5 × 1048576. 1073741824 is 1024³, the first size shown in GB.
    const Case cases[] = {
        {0, "0.00 MB"},
        {1572864, "1.50 MB"},
        {1073741823, "1024.00 MB"},  // just below 1024 MB, rounded when shown
        {1073741824, "1.00 GB"},
        {1610612736, "1.50 GB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
}

TEST(TextFormats, AspectLabel)
{
    struct Case {
        double aspect;
        const char* text;
    };
    // 1.771 and 16/9 (1.7778) get different labels, so the match is close to exact. Values that
    // match no label are printed with three decimals.
    const Case cases[] = {
        {4.0 / 3, "TV(4:3)"}, {1.771, "HDTV(16:9)"}, {16.0 / 9, "16:9"}, {1.8, "16:9"},
        {1.5238, "3:2"},      {1.25, "5:4"},         {2.35, "2.350"},    {1.0, "1.000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AspectLabel(c.aspect), c.text) << c.aspect;
}

TEST(TextFormats, KiloBits)
{
    // 1411200 / 1000 = 1411.2, and the fraction is dropped.
    EXPECT_EQ(KbText(1411200), "1411 kb");
    EXPECT_EQ(KbText(96000), "96 kb");
    EXPECT_EQ(KbText(0), "0 kb");
}

TEST(Messages, BuiltInTextsAndReset)
{
    TMessages m;
    EXPECT_EQ(m[1], "File");
    EXPECT_EQ(m[2], "allready exists in Convert List!");
    EXPECT_EQ(m[19], "Connect without decoding can only files encoded h264 codec");
    EXPECT_EQ(m[23], "");
    EXPECT_EQ(m[msgJoinNoPicture], "it has no picture");
    EXPECT_EQ(m[msgJobWaiting], "waiting");
    m[2] = "changed";
    m[24] = "Edit";
    m[msgJoinNoPicture] = "changed";
    m[msgKeepBoth] = "changed";
    // Reset restores only some ranges, as the checks below show.
    m.Reset();
    EXPECT_EQ(m[2], "allready exists in Convert List!");  // 0 to 22 come back
    EXPECT_EQ(m[24], "Edit");                             // 23 to 25 keep what they hold
    EXPECT_EQ(m[msgJoinNoPicture], "it has no picture");  // the refusals come back
    EXPECT_EQ(m[msgKeepBoth], "Keep both");               // and the batch's texts
    // An index of kMessageCount or above throws out_of_range.
    EXPECT_THROW(m[kMessageCount], std::out_of_range);
}

TEST(FillIn, PutsTheValuesInTheirPlaces)
{
    struct Case {
        const char* text;
        std::initializer_list<std::string> values;
        const char* expected;
    };
    // "%3" without a value and a bare "%" stay as they are. An inserted value is not scanned
    // again, so "%2" from a value is kept literally.
    const Case cases[] = {
        {"%1 and %2", {"a", "b"}, "a and b"},
        {"%2 before %1", {"a", "b"}, "b before a"},
        {"%1%1", {"x"}, "xx"},
        {"%3 has no value, 100% stays", {"a"}, "%3 has no value, 100% stays"},
        {"ends in %", {"a"}, "ends in %"},
        {"%1", {"%2"}, "%2"},  // a value is not filled in again
    };
    for (const Case& c : cases)
        EXPECT_EQ(FillIn(c.text, c.values), c.expected) << c.text;
}
