// SPDX-License-Identifier: GPL-3.0-or-later
// Picture and sound stay together: clips whose pictures carry their numbers and flash with a beep every two
// seconds are converted by movelta-cli through trims, frame-rate changes and catalogue targets; the file
// read back must start with the source picture at the trim start and show each flash with its beep.
#include "CliSupport.h"
#include "MediaMarks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace {

// One marked source per kind, made once for the whole test program.
struct SourceKind {
    const char* file;
    int rate;
    std::vector<std::string> codecs;
};

const std::map<std::string, SourceKind>& SourceKinds()
{
    static const std::map<std::string, SourceKind> kinds = {
        {"phone", {"phone.mp4", 30, {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}}},
        {"mp4-25", {"clip25.mp4", 25, {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}}},
        {"wmv", {"clip.wmv", 25, {"-c:v", "wmv2", "-b:v", "1M", "-c:a", "wmav2"}}},
        {"mkv", {"clip.mkv", 25, {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "libvorbis"}}},
    };
    return kinds;
}

constexpr double kSeconds = 6;

const std::string& Source(const std::string& kind)
{
    static testsupport::TempDir dir;
    static std::map<std::string, std::string> made;
    auto it = made.find(kind);
    if (it != made.end())
        return it->second;
    const SourceKind& k = SourceKinds().at(kind);
    std::string path = dir.file(k.file);
    if (!marks::MakeMarkedClip(path, k.rate, kSeconds, k.codecs))
        path.clear();
    return made[kind] = path;
}

// Converts the source with the arguments; the marks of the output.
marks::Marks Convert(const std::string& source, const std::string& target, const std::string& extension,
                     const std::vector<std::string>& extra, testsupport::TempDir& dir)
{
    std::string out = dir.file("out" + extension);
    std::vector<std::string> args = {"convert", "--to", target, "--no-watermark", "--output", out};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(source);
    auto r = clitest::Cli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return marks::ReadMarks(out);
}

void ExpectTogether(const marks::Marks& m, size_t flashes, double tolerance)
{
    ASSERT_EQ(m.flashes.size(), flashes);
    ASSERT_EQ(m.beeps.size(), flashes);
    for (double lead : marks::PictureLeads(m))
        EXPECT_LE(std::fabs(lead), tolerance)
            << "picture " << (lead > 0 ? "after" : "before") << " the sound by " << std::fabs(lead) * 1000 << " ms";
}

// ---- trims and frame-rate changes

struct EditCase {
    const char* name;
    const char* source;
    std::vector<std::string> args;
    double outputRate;
    int firstPicture;  // the source picture at the start
    size_t flashes;
};

class Edit : public ::testing::TestWithParam<EditCase> {};

TEST_P(Edit, StartsWithTheSourcePictureAtTheStartAndKeepsTheSoundWithIt)
{
    const EditCase& c = GetParam();
    const std::string& source = Source(c.source);
    ASSERT_FALSE(source.empty());
    testsupport::TempDir dir;
    marks::Marks m = Convert(source, "Video-MP4", ".mp4", c.args, dir);
    // Within one frame of the source: the picture shown at the start is the one due at the trim start.
    EXPECT_NEAR(m.firstPicture, c.firstPicture, 1.0);
    EXPECT_NEAR(m.firstPictureTime, 0, 1 / c.outputRate / 2);
    ExpectTogether(m, c.flashes, std::max(0.020, 1 / c.outputRate) + 1e-3);
}

const EditCase kEdits[] = {
    {"Trim25", "mp4-25", {"--trim", "2000,6000"}, 25, 50, 2},
    {"Trim30", "phone", {"--trim", "2000,6000"}, 30, 60, 2},
    {"Rate30To25", "phone", {"--fps", "25"}, 25, 0, 3},
    {"Rate30To25Trimmed", "phone", {"--fps", "25", "--trim", "2000,6000"}, 25, 60, 2},
    {"Rate25To30", "mp4-25", {"--fps", "30"}, 30, 0, 3},
};

INSTANTIATE_TEST_SUITE_P(Sync, Edit, ::testing::ValuesIn(kEdits),
                         [](const ::testing::TestParamInfo<EditCase>& i) { return std::string(i.param.name); });

// ---- catalogue targets

struct TargetCase {
    const char* name;
    const char* source;
    const char* target;
    const char* extension;
    double outputRate;
};

class Target : public ::testing::TestWithParam<TargetCase> {};

TEST_P(Target, KeepsPictureAndSoundTogetherAndTheLength)
{
    const TargetCase& c = GetParam();
    const std::string& source = Source(c.source);
    ASSERT_FALSE(source.empty());
    testsupport::TempDir dir;
    marks::Marks m = Convert(source, c.target, c.extension, {}, dir);
    // 20 ms, or one frame where the target's rate puts pictures further apart than that.
    const int sourceRate = SourceKinds().at(c.source).rate;
    const double tolerance = std::fabs(c.outputRate - sourceRate) < 0.1 ? 0.020 : std::max(0.020, 1 / c.outputRate);
    ExpectTogether(m, 3, tolerance + 1e-3);
    EXPECT_NEAR(m.pictures / c.outputRate, kSeconds, 1.5 / c.outputRate) << m.pictures << " pictures";
}

const TargetCase kTargets[] = {
    {"PhoneToMp4", "phone", "Video-MP4", ".mp4", 30},
    {"PhoneToWmv", "phone", "Windows Mobile-General Pocket PC Video", ".wmv", 25},
    {"PhoneTo3gpp", "phone", "Mobile-3GPP", ".3gp", 15000.0 / 1001},
    {"PhoneToFlash", "phone", "Video-Flash Video", ".flv", 15000.0 / 1001},
    {"PhoneToDvd", "phone", "Video-DVD MPEG TS(PAL)", ".vob", 25},
    {"WmvToMp4", "wmv", "Video-MP4", ".mp4", 25},
    {"WmvToAvi", "wmv", "Video-AVI+MP3 (XVID)", ".avi", 25},
    {"WmvToDvd", "wmv", "Video-DVD MPEG TS(PAL)", ".vob", 25},
    {"WmvToWmv", "wmv", "Windows Mobile-General Pocket PC Video", ".wmv", 25},
    {"MkvToMatroska", "mkv", "Video-Matroska Video", ".mkv", 25},
    {"MkvToMkv", "mkv", "Video-MKV", ".mkv", 25},
    {"MkvTo3gpp", "mkv", "Mobile-3GPP", ".3gp", 15000.0 / 1001},
    {"Mp4ToFlash", "mp4-25", "Video-Flash Video", ".flv", 15000.0 / 1001},
    {"Mp4ToWebm", "mp4-25", "Video-WEBM(640x480)", ".webm", 25},
};

INSTANTIATE_TEST_SUITE_P(Sync, Target, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<TargetCase>& i) { return std::string(i.param.name); });

}  // namespace
