// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiles/AVProfile.h"
#include "profiles/IniFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Reads in binary mode so the comparison sees the exact bytes written, including bare LF line
// ends.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(IniFile, TypedValuesSurviveAWriteAndReread)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("a.ini");
    {
        TIniFile ini(path);
        ini.WriteString("One", "Text", "a = b, \"c\"");
        ini.WriteInteger("One", "Int", -42);
        ini.WriteBool("Two", "Flag", true);
        ini.WriteFloat("Two", "Real", 12.2);
        ini.WriteFloat("Two", "Tiny", 0.1 + 0.2);
        ini.WriteString("One", "Text", "replaced = yes");
        ini.UpdateFile();
    }
    EXPECT_EQ(ReadAll(path),
              "[One]\nText=replaced = yes\nInt=-42\n\n[Two]\nFlag=1\nReal=12.2\nTiny=0.30000000000000004\n");
    TIniFile ini(path);
    // Section and key lookups ignore case: "one" and "TEXT" find Text in [One].
    EXPECT_EQ(ini.ReadString("one", "TEXT", "?"), "replaced = yes");
    EXPECT_EQ(ini.ReadInteger("One", "Int", 0), -42);
    EXPECT_TRUE(ini.ReadBool("Two", "Flag", false));
    // Exact equality holds because the written decimal text reads back to the same double as 0.1 +
    // 0.2.
    EXPECT_EQ(ini.ReadFloat("Two", "Real", 0), 12.2);
    EXPECT_EQ(ini.ReadFloat("Two", "Tiny", 0), 0.1 + 0.2);
    EXPECT_FALSE(ini.ValueExists("Two", "Missing"));
    EXPECT_EQ(ini.ReadInteger("Two", "Missing", 7), 7);
}

TEST(IniFile, UnreadableValuesGiveTheDefault)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("b.ini");
    // The file has CRLF line ends, a comment, a key before any section, a padded key and value, a
    // second "n" and a line with no "=".
    std::ofstream(path) << "; comment\r\nloose=1\r\n[S]\r\n  n = 12x \r\nr=1,5\r\nb=\r\nn=99\r\nnoequals\r\n";
    TIniFile ini(path);
    // A key placed before any section header cannot be reached, not even under the empty section
    // name.
    EXPECT_FALSE(ini.ValueExists("", "loose"));
    EXPECT_EQ(ini.ReadInteger("S", "n", 5), 5);    // "12x" is not a number; the first "n" wins
    EXPECT_EQ(ini.ReadFloat("S", "r", 2.5), 2.5);  // a comma is not a decimal separator
    // An empty value is not a valid bool, so the default true comes back, while ReadString returns
    // the empty text itself.
    EXPECT_TRUE(ini.ReadBool("S", "b", true));
    EXPECT_EQ(ini.ReadString("S", "b", "x"), "");
    // A line break inside a value is refused with std::invalid_argument when it is written.
    EXPECT_THROW(ini.WriteString("S", "k", "two\nlines"), std::invalid_argument);
}

TEST(ProfileIni, RoundTripKeepsEveryStoredValue)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("profiles.ini");
    // Every field is given a non-default value so that each one's round trip is actually tested.
    // Description and Options contain commas and quotes, which the storage has to keep.
    TAVCustomVideoProfile video;
    video.Description = "My, \"special\" profile";
    video.SetExtension(".mkv");
    video.Category = "Video";
    video.SampleRate = 22050;
    video.AudioEncoder = TCustomAudioEncoder::VORBIS;
    video.AudioChannels = TCustomAudioChannels::stereo2;
    video.AudioBitrate = 12.2;
    video.Format = TCustomAVFormat::F_MKV;
    video.Options = {"flags=bitexact", "VideoFrameSize=Auto,352x288 - cif", "x=\"q\""};
    video.FrameWidth = 852;
    video.FrameHeight = 480;
    video.VideoEncoder = TCustomVideoEncoder::HEVC;
    video.FrameRate = TCustomFrameRate::r2397;
    video.VideoBitrate = 35000;
    // Pass and FrameAspectRatio are set here, yet the checks below expect 0 and AR_NONE, because
    // neither is written.
    video.Pass = 2;
    video.FrameAspectRatio = TAVAspectRatio::AR4_3;

    TAVCustomAudioProfile audio;
    audio.Description = "Sound";
    audio.SetExtension("extract");
    audio.AudioBitrate = 7.4;
    audio.Options = {"SampleRate=Auto,8000", "VideoEncoder=H263,H264"};  // stored text starts and ends with a quote
    {
        TIniFile ini(path);
        // Both profiles share one "Profile" section and are told apart by their index suffix.
        // Index 3 gives Description3, IsVideo3 and so on, and index 4 gives IsVideo4 false for the
        // audio profile.
        video.SaveToFile(ini, 3);
        audio.SaveToFile(ini, 4);
        ini.UpdateFile();
    }
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Profile", "Description3", ""), "My, \"special\" profile");
    EXPECT_TRUE(ini.ReadBool("Profile", "IsVideo3", false));
    EXPECT_FALSE(ini.ReadBool("Profile", "IsVideo4", true));
    EXPECT_FALSE(ini.ValueExists("Profile", "Pass3"));

    TAVCustomVideoProfile back;
    back.LoadFromFile(ini, 3);
    EXPECT_EQ(back.Description, video.Description);
    EXPECT_EQ(back.Extension(), ".mkv");
    EXPECT_EQ(back.Category, "Video");
    EXPECT_EQ(back.SampleRate, 22050);
    EXPECT_EQ(back.AudioEncoder, TCustomAudioEncoder::VORBIS);
    EXPECT_EQ(back.AudioChannels, TCustomAudioChannels::stereo2);
    EXPECT_EQ(back.AudioBitrate, 12.2);
    EXPECT_EQ(back.Format, TCustomAVFormat::F_MKV);
    EXPECT_EQ(back.Options, video.Options);
    EXPECT_EQ(back.FrameWidth, 852);
    EXPECT_EQ(back.FrameHeight, 480);
    EXPECT_EQ(back.VideoEncoder, TCustomVideoEncoder::HEVC);
    EXPECT_EQ(back.FrameRate, TCustomFrameRate::r2397);
    EXPECT_EQ(back.VideoBitrate, 35000);
    EXPECT_EQ(back.Pass, 0);  // not stored
    EXPECT_EQ(back.FrameAspectRatio, TAVAspectRatio::AR_NONE);

    TAVCustomAudioProfile audioBack;
    audioBack.LoadFromFile(ini, 4);
    EXPECT_EQ(audioBack.Extension(), "extract");
    EXPECT_EQ(audioBack.AudioBitrate, 7.4);
    EXPECT_EQ(audioBack.Options, audio.Options);
}

TEST(ProfileIni, MissingKeysLeaveValuesAndDamagedEnumsFailOnApply)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("damaged.ini");
    std::ofstream(path) << "[Profile]\nDescription0=Broken\nVideoEncoder0=77\n";
    TIniFile ini(path);
    TAVCustomVideoProfile p;
    p.Category = "Keep";
    p.Options = {"g=1"};
    p.FrameWidth = 320;
    // LoadFromFile leaves every field that has no key in the file unchanged, so Category, Options
    // and FrameWidth keep the values set before loading.
    p.LoadFromFile(ini, 0);
    EXPECT_EQ(p.Description, "Broken");
    EXPECT_EQ(p.Category, "Keep");
    EXPECT_EQ(p.Options, TStringList{"g=1"});
    EXPECT_EQ(p.FrameWidth, 320);
    TAVConvertOptions o;
    // The out-of-range VideoEncoder value 77 loads without complaint. It fails only when
    // ApplyProfile uses it, as an EAVProfileError with this exact message.
    try {
        p.ApplyProfile(o);
        FAIL() << "no error";
    } catch (const EAVProfileError& e) {
        EXPECT_STREQ(e.what(), "Invalid VideoEncoder value: 77");
    }
}

TEST(ProfileIni, TargetProfilesStoreOnlyTheCommonKeys)
{
    testsupport::TempDir dir;
    TIniFile ini(dir.file("t.ini"));
    TAVVcdProfile vcd;
    vcd.Target = TAVTarget::ntsc;
    vcd.SaveToFile(ini, 0);
    // "VCD" and ".mpg" are the profile's own starting values, since the test sets only Target.
    // Only Description, Extension and Category are written; Target and IsVideo are not.
    EXPECT_EQ(ini.ReadString("Profile", "Description0", ""), "VCD");
    EXPECT_EQ(ini.ReadString("Profile", "Extension0", ""), ".mpg");
    EXPECT_TRUE(ini.ValueExists("Profile", "Category0"));
    EXPECT_FALSE(ini.ValueExists("Profile", "Target0"));
    EXPECT_FALSE(ini.ValueExists("Profile", "IsVideo0"));
}

}  // namespace
