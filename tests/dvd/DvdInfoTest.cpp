// SPDX-License-Identifier: GPL-3.0-or-later
#include "dvd/DvdInfo.h"

#include "DvdFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using dvdfixture::DiscTitles;
using dvdfixture::SharedDisc;

// For example, 0 h 1 min 5 s gives 65.
int TotalSeconds(int h, int m, int s)
{
    return h * 3600 + m * 60 + s;
}

// The three ways of naming the disc: its root folder, its VIDEO_TS folder, or the ISO image.
enum class Form { Folder, VideoTs, Iso };

class DvdInfoFormTest : public ::testing::TestWithParam<Form> {
protected:
    // The trailing empty return is only reached for a value outside the three enumerators.
    std::string Path()
    {
        switch (GetParam()) {
        case Form::Folder:
            return SharedDisc().folder;
        case Form::VideoTs:
            return SharedDisc().folder + "/VIDEO_TS";
        case Form::Iso:
            return SharedDisc().iso;
        }
        return {};
    }
};

TEST_P(DvdInfoFormTest, ListsTheAuthoredTitlesChaptersStreamsAndDurations)
{
    // Each form must yield the same title list, checked against the recipe in DiscTitles.
    TDvdInfo info(Path());
    const auto& authored = DiscTitles();
    ASSERT_EQ(info.TitleCount(), int(authored.size()));
    for (int i = 0; i < info.TitleCount(); ++i) {
        SCOPED_TRACE("title " + std::to_string(i + 1));
        TDvdTitle& title = info.Title(i);
        const auto& made = authored[size_t(i)];
        EXPECT_EQ(title.TitleIndex(), i + 1);
        EXPECT_EQ(TotalSeconds(title.Hours(), title.Minutes(), title.Seconds()), made.seconds);
        EXPECT_EQ(title.AngleCount(), 1);
        EXPECT_DOUBLE_EQ(title.AspectRatio(), 4.0 / 3.0);

        ASSERT_EQ(title.ChapterCount(), int(made.chapterStarts.size()));
        for (int c = 0; c < title.ChapterCount(); ++c) {
            // A chapter ends where the next one starts, or at the title length for the last one:
            // title 1 chapter 3 runs from 4 to 6, so 2 s.
            int end = c + 1 < title.ChapterCount() ? made.chapterStarts[size_t(c) + 1] : made.seconds;
            TDvdChapter& chapter = title.Chapter(c);
            EXPECT_EQ(chapter.ChapterIndex(), c + 1);
            EXPECT_EQ(TotalSeconds(chapter.Hours(), chapter.Minutes(), chapter.Seconds()),
                      end - made.chapterStarts[size_t(c)])
                << "chapter " << c + 1;
        }
        ASSERT_EQ(title.AudioCount(), int(made.audioLangs.size()));
        ASSERT_EQ(title.SubtitleCount(), int(made.subpictureLangs.size()));
    }
    // The language strings combine name, codec and channel count; German reads 1ch because
    // AudioChannels(1) is mono.
    EXPECT_EQ(info.Title(0).Audio(0).Lang(), "English (AC3 2ch)");
    EXPECT_EQ(info.Title(0).Subtitle(0).Lang(), "English");
    EXPECT_EQ(info.Title(1).Audio(0).Lang(), "English (AC3 2ch)");
    EXPECT_EQ(info.Title(1).Audio(1).Lang(), "German (AC3 1ch)");
    EXPECT_EQ(info.Title(2).Audio(0).Lang(), "French (AC3 2ch)");
}

INSTANTIATE_TEST_SUITE_P(Forms, DvdInfoFormTest, ::testing::Values(Form::Folder, Form::VideoTs, Form::Iso),
                         [](const auto& info) {
                             return info.param == Form::Folder ? "Folder" : info.param == Form::Iso ? "Iso" : "VideoTs";
                         });

TEST(DvdInfoTest, ATitleThatCannotBeReadIsLeftOutAndTheOthersKeepTheirNumbers)
{
    const std::string copy = dvdfixture::ScratchFile("broken-title-set");
    // overwrite_existing lets a second copy in the same process reuse the scratch name.
    fs::copy(SharedDisc().folder, copy, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // Both the IFO and its backup BUP of title set 2 are zeroed at their full size, so neither
    // copy of that title's navigation data can be read.
    for (const char* name : {"VTS_02_0.IFO", "VTS_02_0.BUP"}) {
        fs::path file = fs::path(copy) / "VIDEO_TS" / name;
        std::string zeros(size_t(fs::file_size(file)), '\0');
        std::ofstream(file, std::ios::binary | std::ios::trunc) << zeros;
    }
    TDvdInfo info(copy);
    // Title 2 is dropped, while title 3 keeps index 3 and its single chapter instead of moving up
    // to 2.
    ASSERT_EQ(info.TitleCount(), 2);
    EXPECT_EQ(info.Title(0).TitleIndex(), 1);
    EXPECT_EQ(info.Title(1).TitleIndex(), 3);
    EXPECT_EQ(info.Title(1).ChapterCount(), 1);
}

TEST(DvdInfoTest, PathsThatAreNoDvdCannotBeOpened)
{
    testsupport::TempDir dir;
    // flush only forces the empty file to exist.
    std::ofstream(dir.file("empty.iso")).flush();
    std::ofstream(dir.file("text.iso")) << std::string(100000, 'x');
    fs::create_directories(dir.path() / "plain" / "VIDEO_TS");
    std::ofstream(dir.file("plain/VIDEO_TS/readme.txt")) << "no disc here";
    // The paths cover a missing path, an empty file, a file of non-DVD bytes, a VIDEO_TS folder
    // without navigation files, and a folder holding no VIDEO_TS at its root. Each must throw
    // runtime_error with the same message.
    for (const std::string& path :
         {dir.file("missing"), dir.file("empty.iso"), dir.file("text.iso"), dir.file("plain"), dir.path().string()}) {
        try {
            TDvdInfo info(path);
            ADD_FAILURE() << path << " opened with " << info.TitleCount() << " titles";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Can not open DVD") << path;
        }
    }
}

}  // namespace
