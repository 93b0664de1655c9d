// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlayerRig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace playertest;
using namespace playback;

namespace {

// A single temporary directory for all tests in this file; the function-local static creates it on
// the first call and keeps it for the rest of the run.
testsupport::TempDir& Dir()
{
    static testsupport::TempDir dir;
    return dir;
}

// 2 s, 25 frames a second, a key frame every second, AAC sound at 44.1 kHz stereo.
const std::string& Clip()
{
    // Generated once, on the first call; a failed generation fails the test that asked for it
    // without stopping the others, and later calls still get the same path.
    static const std::string path = [] {
        std::string p = Dir().file("clip.mp4");
        testsupport::ClipSpec spec;
        spec.codecArgs = {"-c:v", "libx264", "-g", "25", "-pix_fmt", "yuv420p", "-c:a", "aac"};
        EXPECT_TRUE(testsupport::MakeClip(p, spec));
        return p;
    }();
    return path;
}

}  // namespace

TEST(AVPlayer, PlaysEveryFrameOnceInOrder)
{
    PlayerRig rig;
    ASSERT_TRUE(rig.Open(Clip()));
    EXPECT_EQ(rig.player.VideoStreamCount(), 1);
    EXPECT_EQ(rig.player.AudioStreamCount(), 1);
    ASSERT_TRUE(rig.graph.Play());
    ASSERT_TRUE(rig.WaitComplete());
    auto video = rig.Video();
    EXPECT_EQ(int(video.size()), testsupport::CountFrames(Clip()));
    for (size_t i = 1; i < video.size(); ++i)
        EXPECT_LT(video[i - 1].start, video[i].start) << i;
    EXPECT_EQ(rig.video.Stats().dropped, 0);
}
