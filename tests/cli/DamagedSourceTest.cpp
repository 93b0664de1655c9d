// SPDX-License-Identifier: GPL-3.0-or-later
// Damaged sources through movelta-cli: what can be read is converted, and the job names the file and
// where it was damaged. A source that breaks off fails, keeping its readable part; one that cannot be
// opened at all is refused.
#include "CliSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;

namespace {

constexpr double kSeconds = 12;

// A 12 s MP4 with its index at the front (so that a player knows what a cut file misses).
std::string MakeSource(const testsupport::TempDir& dir)
{
    std::string path = dir.file("whole.mp4");
    if (!testsupport::Ffmpeg({"-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=" + std::to_string(int(kSeconds)), "-f",
                              "lavfi", "-i", "sine=d=" + std::to_string(int(kSeconds)), "-c:v", "libx264", "-preset",
                              "ultrafast", "-c:a", "aac", "-movflags", "+faststart", path}))
        return "";
    return path;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& data)
{
    std::ofstream(path, std::ios::binary) << data;
}

struct DamageCase {
    const char* name;
    // What is done to the whole file's bytes.
    void (*damage)(std::string& bytes);
    int exitCode;
    bool toTheEnd;    // the damage goes on to the end
    double readable;  // seconds the output holds, roughly
};

const DamageCase kCases[] = {
    {"CutAtSixtyPercent", [](std::string& b) { b.resize(b.size() * 6 / 10); }, 1, true, kSeconds * 0.55},
    {"GarbageInTheMiddle",
     [](std::string& b) {
         for (size_t i = 0; i < 65536; ++i)
             b[b.size() / 2 + i] = char((i * 7919 + 13) % 251);
     },
     0, false, kSeconds},
};

class DamagedSource : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedSource, ConvertsWhatCanBeReadAndSaysWhere)
{
    const DamageCase& c = GetParam();
    testsupport::TempDir dir;
    std::string whole = MakeSource(dir);
    ASSERT_FALSE(whole.empty());
    std::string bytes = ReadAll(whole);
    c.damage(bytes);
    const std::string source = dir.file("damaged.mp4");
    WriteAll(source, bytes);
    const std::string out = dir.file("out.mp4");

    auto r = clitest::Cli({"convert", "--no-watermark", "--to", "Video-MP4", "--output", out, source});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // "<file> damaged between 6.5 s and the end: 5.5 s could not be read"
    const std::regex said(std::regex_replace(source, std::regex(R"([.])"), R"(\.)") +
                          R"( damaged between ([0-9.]+) s and (the end|([0-9.]+) s): ([0-9.]+) s could not be read)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, said)) << r.err;
    const double from = std::stod(m[1]);
    const double missing = std::stod(m[4]);
    EXPECT_EQ(m[2] == "the end", c.toTheEnd) << m[0];
    if (c.toTheEnd) {
        EXPECT_NEAR(missing, kSeconds - from, 0.15);
    } else {
        EXPECT_NEAR(missing, std::stod(m[3]) - from, 0.15);
        EXPECT_GT(from, 1.0);
        EXPECT_LT(std::stod(m[3]), kSeconds - 1.0);
    }
    // The readable part is the output, also when the job failed.
    ASSERT_TRUE(fs::exists(out)) << r.err;
    const double length = testsupport::ProbeDuration(out);
    EXPECT_NEAR(length, c.readable, kSeconds * 0.1);
    if (c.toTheEnd) {
        EXPECT_NEAR(length, from, 0.6);
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, DamagedSource, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DamageCase>& i) { return std::string(i.param.name); });

TEST(DamagedSource, AFileThatCannotBeOpenedIsRefusedByName)
{
    testsupport::TempDir dir;
    const std::string source = dir.file("noise.mp4");
    WriteAll(source, std::string(200000, '\x5a'));
    auto r = clitest::Cli({"convert", "--no-watermark", "--to", "Video-MP4", "--output", dir.file("out.mp4"), source});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find(source), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.file("out.mp4")));
}

}  // namespace
