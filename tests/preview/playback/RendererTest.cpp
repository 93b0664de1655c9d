// SPDX-License-Identifier: GPL-3.0-or-later
// The renderers' timing against the clock: late pictures are dropped, except the first one after a start
// or a seek, which is shown however late it comes.
#include "preview/playback/ReferenceClock.h"
#include "preview/playback/Renderers.h"

#include <gtest/gtest.h>

using namespace playback;

TEST(VideoRenderer, FirstPictureAfterAStartOrASeekIsShownEvenWhenLate)
{
    TSystemClock clock;
    TNullVideoRenderer video;
    video.SetClock(&clock);
    TMediaType mt;
    mt.majortype = TMajorType::Video;
    mt.formattype = TFormatType::VideoInfo;
    mt.subtype = TSubType::NV12;
    ASSERT_EQ(video.ReceiveConnection(mt), S_OK);
    TMediaSample picture(16);
    picture.SetActualDataLength(16);
    auto deliver = [&](TReferenceTime start) {
        picture.SetTime(start, start + 400'000);
        EXPECT_EQ(video.Receive(picture), S_OK);
    };
    video.Pause();
    // The stream started ten seconds ago: pictures of its first second are all late.
    video.Run(clock.GetTime() - 10 * 10'000'000LL);
    deliver(0);
    deliver(400'000);
    deliver(800'000);
    EXPECT_EQ(video.Stats().presented, 1);
    EXPECT_EQ(video.Stats().dropped, 2);
    // A seek: the first picture after it is shown again.
    video.BeginFlush();
    video.EndFlush();
    deliver(1'200'000);
    deliver(1'600'000);
    EXPECT_EQ(video.Stats().presented, 2);
    EXPECT_EQ(video.Stats().dropped, 3);
    video.Stop();
}
