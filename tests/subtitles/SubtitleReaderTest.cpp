// SPDX-License-Identifier: GPL-3.0-or-later
#include "subtitles/SubtitleReader.h"

#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include "QtPrinters.h"

#include <fstream>

namespace {

void WriteFile(const std::string& path, const std::string& bytes)
{
    // Binary mode writes the bytes exactly, with no newline translation, so CR and CRLF cases
    // reach the reader unchanged.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The temporary directory lives only for this call, which is enough because LoadTXT has read
// everything before it returns. The call must also report success.
TSubtitleCueList Load(const std::string& name, const std::string& bytes, const TSubtitleReader& reader = {})
{
    testsupport::TempDir dir;
    WriteFile(dir.file(name), bytes);
    // This sentinel cue is not among any expected list, so the cases also check that loading
    // replaces the list instead of appending to it.
    TSubtitleCueList cues{{99000, "old"}};
    EXPECT_TRUE(reader.LoadTXT(QString::fromStdString(dir.file(name)), cues));
    return cues;
}

struct FormatCase {
    const char* label;
    const char* name;
    std::string content;
    TSubtitleCueList expected;
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.label;
}

class SubtitleFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(SubtitleFormats, ReadsCues)
{
    const FormatCase& c = GetParam();
    const TSubtitleCueList cues = Load(c.name, c.content);
    // The size is checked with ASSERT first so the loop never indexes past the expected list.
    ASSERT_EQ(cues.size(), c.expected.size());
    for (size_t i = 0; i < cues.size(); ++i) {
        EXPECT_EQ(cues[i].Key, c.expected[i].Key) << "cue " << i;
        EXPECT_EQ(cues[i].Text.toStdString(), c.expected[i].Text.toStdString()) << "cue " << i;
    }
}

// The expected keys are whole seconds, truncated. For example 1.5 s gives 1000, 01:02:09,999 gives
// 3729 s, so 3729000, MPL2 "[123]" in tenths gives 12000, and "[5]" gives 0. Unreadable time
// lines, SAMI blocks with Class=ENCC or only &nbsp;, and malformed MicroDVD lines yield no cue.
// SubStation texts keep a leading space, and only their first {...} block is removed.
INSTANTIATE_TEST_SUITE_P(
    Examples, SubtitleFormats,
    testing::Values(
        // A second text line of four characters is not appended and is lost; the last cue is read too.
        FormatCase{"SubRip",
                   "movie.srt",
                   "1\r\n00:00:01,500 --> 00:00:04,000\r\nHello\r\nthere!\r\n\r\n"
                   "2\r\n00:00:05,000 --> 00:00:07,000\r\nFine\r\nYes.\r\n\r\n"
                   "3\r\n01:02:09,999 --> 01:02:10,000\r\nLast one\r\nand more",
                   {{1000, "Hello|there!"}, {5000, "Fine"}, {3729000, "Last one|and more"}}},
        FormatCase{"MPL2",
                   "movie.txt",
                   "[123][456]Text\n[5][60]A\n[77]No end bracket\n[x][9]Bad\n",
                   {{12000, "Text"}, {0, "A"}, {7000, "No end bracket"}}},
        FormatCase{
            "MinuteSecond", "movie.txt", "[01:23]Text\n[10:05]Later|two\n", {{83000, "Text"}, {605000, "Later|two"}}},
        FormatCase{"TMPlayer",
                   "movie.txt",
                   "0:01:02:Hi\n00:01:05=Hi\nnot a time line\n00:00:00:trailer",
                   {{62000, "Hi"}, {65000, "Hi"}}},
        FormatCase{"SAMI",
                   "movie.smi",
                   "<SAMI>\n<BODY>\n<SYNC Start=2500><P>One<br>Two\n<SYNC Start=3000><P Class=ENCC>Three\n"
                   "<SYNC Start=4000>&nbsp;\n<Sync Start=5999><P>Five\n</BODY>\n",
                   {{2000, "One|Two"}, {5000, "Five"}}},
        FormatCase{"SubStationAlpha",
                   "movie.ass",
                   "[Script Info]\nTitle: sample\n\n[Events]\n"
                   "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
                   "Dialogue: 0,0:00:05.00,0:00:07.00,Default,,0,0,0,,{\\i1}Hi, you\n"
                   "Dialogue: 0,0:01:10.50,0:01:12.00,Default,,0,0,0,,One\\NTwo {\\b1}x{\\b0}\n",
                   {{5000, " Hi, you"}, {70000, " One\\NTwo x{\\b0}"}}},
        FormatCase{"SubStationAlphaOldFormat",
                   "movie.ssa",
                   "[events]\nFormat: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
                   "Dialogue: Marked=0,0:00:03.00,0:00:04.00,Default,NTP,0000,0000,0000,,Plain\n",
                   {{3000, " Plain"}}},
        FormatCase{"MicroDVD",
                   "movie.sub",
                   "{100}{200}Hello|World\n{262}{300}Second\n{abc}{1}Bad\n{5}missing\n",
                   {{4000, "Hello|World"}, {10000, "Second"}}},
        // Equal starts: each pair of neighbours is compared once, in order.
        FormatCase{"EqualStarts",
                   "movie.txt",
                   "00:00:10:first\n00:00:10:second\n00:00:10:third\n00:01:20:fourth\n",
                   {{10000, "first"}, {11000, "second"}, {10000, "third"}, {80000, "fourth"}}},
        // Short and SubEdit lines go before the format is chosen from the first line.
        FormatCase{"ShortAndSubEditLinesRemoved",
                   "movie.txt",
                   "OK\nMade with SubEdit\n[10][20]Ten\nNo\n[30][40]Three\n",
                   {{1000, "Ten"}, {3000, "Three"}}}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.label); });

TEST(SubtitleReader, CutsTextsAt255Characters)
{
    const std::string longText(1000, 'x');
    // A TMPlayer line may separate time and text with a space.
    const TSubtitleCueList tm = Load("a.txt", "00:01:01 " + longText + "\n");
    ASSERT_EQ(tm.size(), 1u);
    EXPECT_EQ(tm[0].Text, QString(255, u'x'));

    const TSubtitleCueList srt =
        Load("a.srt", "1\n00:00:01,000 --> 00:00:02,000\n" + longText + "\n" + longText + "\n");
    ASSERT_EQ(srt.size(), 1u);
    EXPECT_EQ(srt[0].Text, QString(255, u'x'));
}

TEST(SubtitleReader, MicroDvdUsesTheFrameRate)
{
    TSubtitleReader reader;
    // Frame 300 at 29.97 frames per second is 10.01 s, truncated to 10000.
    reader.MicroDvdFrameRate = 29.97;
    TSubtitleCueList cues = Load("a.sub", "{300}{400}Ten seconds\n", reader);
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(cues[0].Key, 10000);

    // A frame rate of 0 gives no cues at all.
    reader.MicroDvdFrameRate = 0;
    EXPECT_TRUE(Load("a.sub", "{300}{400}Ten seconds\n", reader).empty());
}

TEST(SubtitleReader, MissingFileLeavesTheCuesAlone)
{
    testsupport::TempDir dir;
    TSubtitleCueList cues{{1000, "kept"}};
    // A missing file returns false and leaves the list exactly as it was.
    EXPECT_FALSE(TSubtitleReader().LoadTXT(QString::fromStdString(dir.file("none.srt")), cues));
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(cues[0].Text, "kept");
}

TEST(SubtitleReader, SubStationAlphaWithoutEventsIsAnErrorAndKeepsTheCues)
{
    // The upper-case ".ASS" takes the same path, so the extension test ignores case.
    for (const char* name : {"a.ssa", "b.ASS"}) {
        testsupport::TempDir dir;
        WriteFile(dir.file(name), "[Script Info]\nTitle: no events\nDialogue: 0,0:00:05.00,0:00:07.00,,,0,0,0,,Hi\n");
        TSubtitleCueList cues{{1000, "kept"}};
        try {
            TSubtitleReader().LoadTXT(QString::fromStdString(dir.file(name)), cues);
            // ADD_FAILURE lets the test go on to the check that the cues are unchanged, where FAIL
            // would return at once.
            ADD_FAILURE() << name << " was read";
        } catch (const TSubtitleReadError& e) {
            EXPECT_STREQ(e.what(), NoEventsSectionMessage);
        }
        ASSERT_EQ(cues.size(), 1u);
        EXPECT_EQ(cues[0].Text, "kept");
    }
}

struct EncodingCase {
    const char* label;
    std::string bytes;
    QByteArray codePage;
    QString expected;
};

TEST(SubtitleText, DecodesByByteOrderMarkThenUtf8ThenCodePage)
{
    // Each case checks one step of the order in the test name. The last case shows that an unknown
    // code page name does not fail: the text still comes out as expected.
    const EncodingCase cases[] = {
        {"utf8-bom", "\xEF\xBB\xBF\xC5\xBB\xC3\xB3\xC5\x82w", DefaultSubtitleCodePage, u"Żółw"_qs},
        {"utf16le-bom", std::string("\xFF\xFE\x7B\x01\x73\x00", 6), DefaultSubtitleCodePage, u"Żs"_qs},
        {"utf16be-bom", std::string("\xFE\xFF\x01\x7B\x00\x73", 6), DefaultSubtitleCodePage, u"Żs"_qs},
        {"utf8-plain", "\xC5\xBB\xC3\xB3\xC5\x82w", DefaultSubtitleCodePage, u"Żółw"_qs},
        {"cp1250", "\xAF\xF3\xB3w \x8A\xB9", DefaultSubtitleCodePage, u"Żółw Šą"_qs},
        {"cp1252", "caf\xE9", "windows-1252", u"café"_qs},
        {"unknown-page", "caf\xE9", "no-such-code-page", u"café"_qs},
    };
    for (const EncodingCase& c : cases)
        EXPECT_EQ(DecodeSubtitleText(QByteArray::fromStdString(c.bytes), c.codePage), c.expected) << c.label;
}

TEST(SubtitleText, SplitsLinesAtCrLfAndCrLf)
{
    // CR, CRLF and LF each end a line. An empty line between two ends is kept, a final line end
    // adds no empty last line, and empty input gives no lines at all.
    EXPECT_EQ(SplitSubtitleLines("a\rb\r\nc\nd"), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitSubtitleLines("a\n\nb\r\n"), (QStringList{"a", "", "b"}));
    EXPECT_EQ(SplitSubtitleLines("\r\n\r"), (QStringList{"", ""}));
    EXPECT_TRUE(SplitSubtitleLines("").isEmpty());
}

// Content that once broke the reader or that must never do so, read under every extension.
TEST(SubtitleReader, SurvivesHostileContent)
{
    // The length is passed explicitly because the bytes contain zeros, which would end a C string
    // early.
    const std::string utf16Odd("\xFF\xFE"
                               "0\x00"
                               "0\x00:\x00"
                               "0\x00"
                               "0\x00:\x00"
                               "0\x00"
                               "1\x00 \x00H",
                               19);
    // The inputs cover empty data, huge runs of one character, very long lines, invalid byte
    // sequences, cut-off section and tag syntax, and numbers outside the 32-bit range.
    const std::vector<std::string> contents = {
        "",
        std::string(200000, '|'),
        std::string(200000, '\n'),
        std::string(300000, ',') + "\n",
        "00:00:01 " + std::string(500000, 'a'),
        "\xFF\xFE\xFD\xC3\x28\xE2\x82\n00:00:05:\xC3\x28 text\n",
        utf16Odd,
        "[Events]\n",
        "[Events]\nFormat: Start\n}{,\n",
        "{9999999999}{1}x\n{-2147483648}{0}neg\n",
        "[99999999999][1]x\n[-5][1]y\n",
        "<SYNC Start=>\n<SYNC Start=12\n<sync =5><p\n",
    };
    // The extension picks the parser, so the same bytes go through each one. Only the .ssa and
    // .ass names may throw, compared in upper case, and every cue kept must have at most 255
    // characters and a whole-second key.
    for (const char* name : {"a.srt", "a.ssa", "a.ass", "a.smi", "a.sub", "a.txt", "noextension"}) {
        for (size_t i = 0; i < contents.size(); ++i) {
            TSubtitleCueList cues;
            try {
                cues = TSubtitleReader().ReadData(QByteArray::fromStdString(contents[i]), name);
            } catch (const TSubtitleReadError&) {
                const QString ext = QString(name).toUpper();
                EXPECT_TRUE(ext.endsWith(".SSA") || ext.endsWith(".ASS")) << name << " content " << i;
            }
            for (const TSubtitleCue& cue : cues) {
                EXPECT_LE(cue.Text.size(), 255) << name << " content " << i;
                EXPECT_EQ(cue.Key % 1000, 0) << name << " content " << i;
            }
        }
    }
}

}  // namespace

TEST(SubtitleReader, LongTimeLineFilesKeepEveryCue)
{
    // Two hours of one cue every two seconds: 3600 lines, all of them read.
    QByteArray data;
    for (int i = 0; i < 3600; ++i) {
        const int t = i * 2;
        data += QString::asprintf("%02d:%02d:%02d:Line %d\n", t / 3600, t / 60 % 60, t % 60, i).toUtf8();
    }
    const TSubtitleCueList cues = TSubtitleReader().ReadData(data, QStringLiteral("film.txt"));
    // Every one of the 3600 lines becomes a cue, and the last one keeps its own text.
    ASSERT_EQ(cues.size(), 3600u);
    EXPECT_EQ(cues.back().Text, QStringLiteral("Line 3599"));
}
