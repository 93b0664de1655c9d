// SPDX-License-Identifier: GPL-3.0-or-later
// The table of contents of CUE/BIN and TOC images, and what a drive or image that cannot be read says.
#include "cd/CdDisc.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using testsupport::MakeAudioCdImage;
using testsupport::TempDir;

// What ReadCdDisc says about drive, or "" when it reads it.
std::string Refusal(const std::string& drive)
{
    // Empty when the drive reads; only TCdError is caught, so any other exception fails the test.
    try {
        ReadCdDisc(drive);
        return "";
    } catch (const TCdError& e) {
        return e.what();
    }
}

TEST(CdDisc, TracksOfACueBinImage)
{
    TempDir dir;
    // Tracks of 150, 75 and 110 sectors give first sectors 0, 150 and 225 and an end of 150 + 75 +
    // 110 = 335.
    std::string cue = MakeAudioCdImage(dir.path(), {150, 75, 110});
    ASSERT_FALSE(cue.empty());
    TCdDisc disc = ReadCdDisc(cue);
    EXPECT_EQ(disc.Drive, cue);
    EXPECT_EQ(disc.EndSector, 335);
    ASSERT_EQ(disc.Tracks.size(), 3u);
    const int32_t first[] = {0, 150, 225}, sectors[] = {150, 75, 110};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(disc.Tracks[size_t(i)].Number, i + 1);
        EXPECT_EQ(disc.Tracks[size_t(i)].FirstSector, first[i]);
        EXPECT_EQ(disc.Tracks[size_t(i)].Sectors, sectors[i]);
        EXPECT_TRUE(disc.Tracks[size_t(i)].Audio);
    }
}

TEST(CdDisc, TracksOfATocImage)
{
    TempDir dir;
    ASSERT_FALSE(MakeAudioCdImage(dir.path(), {150, 75}).empty());
    std::string toc = dir.file("disc.toc");
    // TOC times are minutes:seconds:frames at 75 frames a second, so 00:02:00 is 150 sectors and
    // 00:01:00 is 75, matching the image's first two tracks.
    std::ofstream(toc) << "CD_DA\nTRACK AUDIO\nFILE \"disc.bin\" 0 00:02:00\nTRACK AUDIO\nFILE \"disc.bin\" 00:02:00 "
                          "00:01:00\n";
    TCdDisc disc = ReadCdDisc(toc);
    ASSERT_EQ(disc.Tracks.size(), 2u);
    EXPECT_EQ(disc.Tracks[1].FirstSector, 150);
    EXPECT_EQ(disc.Tracks[1].Sectors, 75);
}

TEST(CdDisc, DrivesAndImagesThatCannotBeReadSayWhy)
{
    TempDir dir;
    ASSERT_FALSE(MakeAudioCdImage(dir.path(), {150}).empty());
    // A MODE1 data track over audio bytes, so the image has no audio track to offer.
    std::ofstream(dir.file("data.cue")) << "FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    fs::copy_file(dir.file("disc.bin"), dir.file("data.bin"));
    std::ofstream(dir.file("lonely.cue")) << "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    std::ofstream(dir.file("notes.txt")) << "not a disc";
    struct Case {
        std::string drive, says;
    } cases[] = {
        {dir.file("gone.cue"), "There is no drive or disc image at " + dir.file("gone.cue")},
        {"/dev/no-such-drive", "There is no drive or disc image at /dev/no-such-drive"},
        {dir.file("data.cue"), "has no audio tracks"},
        {dir.file("lonely.cue"), dir.file("lonely.bin")},
        {dir.file("notes.txt"), "cannot be read as an audio CD"},
        // A device that holds no disc (the null device answers like an empty drive).
        {"/dev/null", "There is no disc in the drive /dev/null"},
    };
    // Each expected text only has to appear somewhere in the message, which can carry more around
    // it.
    for (const Case& c : cases) {
        std::string says = Refusal(c.drive);
        EXPECT_NE(says.find(c.says), std::string::npos) << c.drive << ": " << says;
    }
}

TEST(CdDisc, SectorsAndMicroseconds)
{
    // 75 sectors make one second; one sector is 1000000 / 75 = 13333.3 µs, stored as 13333.
    EXPECT_EQ(CdSectorsToMicroseconds(75), 1000000);
    EXPECT_EQ(CdSectorsToMicroseconds(1), 13333);
    // Converting back must give the same count despite that truncation, up to 333333 sectors.
    for (int32_t sectors : {0, 1, 74, 150, 225, 333333})
        EXPECT_EQ(CdMicrosecondsToSectors(CdSectorsToMicroseconds(sectors)), sectors) << sectors;
}

}  // namespace
