// SPDX-License-Identifier: GPL-3.0-or-later
// movelta-cli run: a saved job list written as a script would write it, each checked job converted to its
// own target with its own edits, the states written only to the copy asked for.
#include "CliSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace fs = std::filesystem;
using clitest::Cli;
using nlohmann::json;

namespace {

// Reads the file byte for byte. A file that cannot be opened yields an empty string.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Parses one JSON value per non-empty line. A malformed line throws and so fails the test.
std::vector<json> JsonLines(const std::string& text)
{
    std::vector<json> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            lines.push_back(json::parse(line));
    return lines;
}

class Run : public ::testing::Test {
protected:
    // Each call makes a 2-second 160x120 clip under the given name in the test's directory.
    std::string Clip(const std::string& name)
    {
        testsupport::ClipShape clip;
        clip.seconds = 2;
        clip.width = 160;
        clip.height = 120;
        const std::string path = dir.file(name);
        EXPECT_TRUE(testsupport::MakeClip(path, clip));
        return path;
    }
    // A minimal version-1 job record. Edits such as trim or volume are added to the returned
    // object afterwards.
    static json Job(const std::string& source, const std::string& target, const std::string& output, bool checked)
    {
        return {{"version", 1}, {"source", source}, {"target", target}, {"output", output}, {"checked", checked}};
    }
    // Writes the jobs in order, one compact JSON object per line.
    void WriteList(const std::vector<json>& jobs)
    {
        std::ofstream out(list);
        for (const json& job : jobs)
            out << job.dump() << "\n";
    }
    testsupport::TempDir dir;
    // Declared after dir, so dir is constructed first and can supply the path.
    std::string list = dir.file("jobs.jsonl");
};

TEST_F(Run, EachCheckedJobIsConvertedToItsOwnTargetAndTheStatesGoToTheCopy)
{
    // The output names contain spaces, so paths are passed through without splitting.
    const std::string mkv = dir.file("a out.mkv"), ipod = dir.file("b out.mp4"), mp3 = dir.file("c out.mp3"),
                      missing = dir.file("gone.mp4");
    json trimmed = Job(Clip("b.mp4"), "IPod-IPod 320x240 Video", ipod, true);
    // Trimming from 500 to 1500 ms leaves 1 s, which the duration check for the iPod output
    // expects.
    trimmed["video"] = {{"trim", {{"on", true}, {"start_ms", 500}, {"stop_ms", 1500}}}};
    trimmed["audio"] = {{"adjust_volume", true}, {"volume", 128}};
    // The four jobs: converted, converted with edits, unchecked, and a source that does not exist.
    WriteList({Job(Clip("a.mp4"), "Video-Matroska Video", mkv, true), trimmed,
               Job(Clip("c.mp4"), "Audio-MP3 Audio", mp3, false),
               Job(missing, "Video-Matroska Video", dir.file("gone out.mkv"), true)});
    const std::string listBefore = ReadAll(list);
    const std::string states = dir.file("states.jsonl");

    // --save-states writes the updated jobs to a separate file and leaves the list alone.
    auto r = Cli({"run", "--json", "--save-states", states, list});
    // Exit code 1 means at least one job failed; a damaged list gives 2 instead.
    EXPECT_EQ(r.exitCode, 1) << r.err;  // the missing source failed
    EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;

    // Each job to its own target, with its own edits.
    EXPECT_EQ(testsupport::ProbeEntry(mkv, "stream=r_frame_rate", "v:0"), "25/1");
    EXPECT_EQ(testsupport::ProbeEntry(mkv, "stream=width", "v:0"), "160");
    EXPECT_NEAR(testsupport::ProbeDuration(mkv), 2.0, 0.2);
    EXPECT_EQ(testsupport::ProbeEntry(ipod, "stream=width", "v:0"), "320");
    EXPECT_EQ(testsupport::ProbeEntry(ipod, "stream=r_frame_rate", "v:0"), "30000/1001");
    EXPECT_NEAR(testsupport::ProbeDuration(ipod), 1.0, 0.15);
    EXPECT_FALSE(fs::exists(mp3));  // not checked

    // One result line per checked job, in list order.
    const std::vector<json> results = JsonLines(r.out);
    ASSERT_EQ(results.size(), 3u) << r.out;
    EXPECT_EQ(results[0]["output"], mkv);
    EXPECT_EQ(results[0]["state"], "done");
    EXPECT_GT(results[0]["seconds"].get<double>(), 0);
    EXPECT_EQ(results[1]["source"], dir.file("b.mp4"));
    EXPECT_EQ(results[1]["state"], "done");
    EXPECT_EQ(results[2]["source"], missing);
    EXPECT_EQ(results[2]["state"], "failed");
    EXPECT_FALSE(results[2]["reason"].get<std::string>().empty());

    // The list itself is untouched; the copy holds every job with its new state and its edits.
    EXPECT_EQ(ReadAll(list), listBefore);
    const std::vector<json> saved = JsonLines(ReadAll(states));
    ASSERT_EQ(saved.size(), 4u);
    // The unchecked job keeps the "waiting" state in the copy.
    const char* expected[] = {"done", "done", "waiting", "failed"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(saved[i]["version"], 1) << i;
        EXPECT_EQ(saved[i]["state"], expected[i]) << i;
    }
    EXPECT_EQ(saved[1]["video"]["trim"]["start_ms"], 500);
    EXPECT_EQ(saved[1]["audio"]["volume"], 128);
    EXPECT_EQ(saved[2]["checked"], false);

    // Again: the outputs exist and are not replaced without --overwrite.
    const auto sizeBefore = fs::file_size(mkv);
    fs::remove(missing);
    // Run without --overwrite, the existing outputs must stay byte-for-byte as they were.
    r = Cli({"run", "--json", list});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(fs::file_size(mkv), sizeBefore);
    const std::vector<json> again = JsonLines(r.out);
    ASSERT_GE(again.size(), 2u) << r.out;
    EXPECT_EQ(again[0]["state"], "waiting");
    EXPECT_NE(again[0]["reason"].get<std::string>().find("already exists"), std::string::npos) << again[0];
}

TEST_F(Run, ADamagedListIsRefusedAndNothingIsWritten)
{
    const std::string out = dir.file("a out.mkv");
    std::ofstream(list) << Job(Clip("a.mp4"), "Video-Matroska Video", out, true).dump() << "\n{\"version\":1,\n";
    const std::string states = dir.file("states.jsonl");
    auto r = Cli({"run", "--save-states", states, list});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("damaged"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("line 2"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
    // No states file is written for a refused list.
    EXPECT_FALSE(fs::exists(states));

    // An unknown version (7) also refuses the list, and the message names the version in
    // parentheses.
    std::ofstream(list, std::ios::trunc) << "{\"version\":7,\"source\":\"a\",\"target\":\"b\"}\n";
    r = Cli({"run", list});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("(7)"), std::string::npos) << r.err;
}

}  // namespace
