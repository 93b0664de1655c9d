// SPDX-License-Identifier: GPL-3.0-or-later
// movelta-cli on generated clips: joins, adding audio, extraction, picture edits, overlays, Ctrl+C and
// the failures a batch must report.
#include "CliSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;
using clitest::Cli;
using clitest::Start;
using testsupport::ProbeDuration;
using testsupport::ProbeEntry;

namespace {

// Returns a one-second 160x120 clip shape by default. Tests change a copy (length, size, codecs,
// no video) before passing it to Clip.
testsupport::ClipShape Tiny(double seconds = 1)
{
    testsupport::ClipShape c;
    c.seconds = seconds;
    c.width = 160;
    c.height = 120;
    return c;
}

// Fixture whose helpers create source files inside the per-test folder dir. PictureEdit derives
// from it to reuse Quadrants.
class Convert : public ::testing::Test {
protected:
    // A failed generation is recorded as a test failure but the path is still returned, so the
    // test goes on and fails again at the conversion.
    std::string Clip(const std::string& name, const testsupport::ClipShape& clip = Tiny())
    {
        std::string path = dir.file(name);
        EXPECT_TRUE(testsupport::MakeClip(path, clip));
        return path;
    }
    // A 160x120 picture: left half red, right half blue; top half brighter than the bottom half.
    std::string Quadrants(const std::string& name)
    {
        std::string path = dir.file(name);
        // Lossless H.264 (qp 0) in yuv444p keeps full colour resolution, so the red/blue and
        // bright/dark edges stay sharp and the quadrant means measured later are not blurred by
        // chroma subsampling. The half-transparent black box darkens the bottom half.
        EXPECT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i",
                                         "color=c=red:s=160x120:r=25:d=2,drawbox=x=80:y=0:w=80:h=120:color=blue:t=fill,"
                                         "drawbox=x=0:y=60:w=160:h=60:color=black@0.5:t=fill",
                                         "-f", "lavfi", "-i", "sine=d=2", "-c:v", "libx264", "-preset", "ultrafast",
                                         "-pix_fmt", "yuv444p", "-qp", "0", "-c:a", "aac", path}));
        return path;
    }
    testsupport::TempDir dir;
};

TEST_F(Convert, ProfilesListsTheOfferedTargets)
{
    // Each line is a profile name, a tab and the extension. The extract profile shows the word
    // extract in place of a fixed extension.
    auto r = Cli({"profiles"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Video-Matroska Video\t.mkv\n"), std::string::npos);
    EXPECT_NE(r.out.find("Audio-MP3 Audio\t.mp3\n"), std::string::npos);
    EXPECT_NE(r.out.find("Audio-Extract Audio Stream\textract\n"), std::string::npos);
}

TEST_F(Convert, ProbeWritesJson)
{
    std::string clip = Clip("p.mp4");
    // The second path does not exist, so the exit code is 1. The JSON array still holds one entry
    // per path, in argument order, with opened false for the missing one.
    auto r = Cli({"probe", "--json", clip, dir.file("missing.mp4")});
    EXPECT_EQ(r.exitCode, 1);  // one file could not be opened
    auto j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j.size(), 2u);
    EXPECT_EQ(j[0]["opened"], true);
    EXPECT_EQ(j[0]["video"][0]["codec"], "h264");
    EXPECT_EQ(j[0]["video"][0]["width"], 160);
    EXPECT_EQ(j[0]["audio"][0]["sample_rate"], 44100);
    EXPECT_EQ(j[1]["opened"], false);
}

TEST_F(Convert, JoinCopyGivesOneMatroskaFileAndNoPartFiles)
{
    std::vector<std::string> args = {"convert", "--action", "join-copy", "--output", dir.file("joined.mkv")};
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"})
        args.push_back(Clip(name));
    auto r = Cli(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // ffprobe names Matroska as "matroska,webm". Three one-second clips add up to about 3 s.
    EXPECT_EQ(ProbeEntry(dir.file("joined.mkv"), "format=format_name"), "matroska,webm");
    EXPECT_NEAR(ProbeDuration(dir.file("joined.mkv")), 3.0, 0.3);
    // No file with a .ts extension may be left in the source folder after the join.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().extension(), ".ts") << entry.path();
}

TEST_F(Convert, JoinEncodeReadsNamesWithFilterGraphCharacters)
{
    std::vector<std::string> args = {"convert", "--action", "join-encode", "--output", dir.file("joined.mkv")};
    // The names hold brackets, quotes, semicolons, colons, equals signs and a backslash, all of
    // which have meaning in ffmpeg filter-graph syntax. The join must still open all three files
    // under these names.
    for (const char* name : {"one [1], it's.mp4", "two; x:y.mp4", "three = \\ 'q'.mp4"})
        args.push_back(Clip(name));
    auto r = Cli(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NEAR(ProbeDuration(dir.file("joined.mkv")), 3.0, 0.3);
    // Checking for the first audio stream confirms the sound was joined along with the pictures.
    EXPECT_EQ(ProbeEntry(dir.file("joined.mkv"), "stream=codec_type", "a:0"), "audio");
}

TEST_F(Convert, AddAudioGivesTheVideoAndTheAddedStreams)
{
    testsupport::ClipShape sound = Tiny();
    // Audio-only clips serve as the added sound files, in two different containers.
    sound.video = false;
    std::string video = Clip("video.mp4");
    std::string first = Clip("first.wav", sound);
    std::string second = Clip("second.mp3", sound);
    std::string out = dir.file("with-sound.mkv");
    auto r = Cli({"convert", "--action", "add-audio", "--output", out, video, first, second});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto types =
        testsupport::Run({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", out});
    // One video stream, then one audio stream for each added file, in argument order.
    EXPECT_EQ(types.out, "video\naudio\naudio\n");
}

TEST_F(Convert, ExtractionCopiesTheAc3Stream)
{
    testsupport::ClipShape clip = Tiny(2);
    // AC-3 sound in Matroska with MPEG-4 pictures. The extract profile must keep the AC-3 codec
    // and name the file .ac3.
    clip.codecArgs = {"-c:v", "mpeg4", "-c:a", "ac3", "-b:a", "192k"};
    std::string source = Clip("film.mkv", clip);
    auto r = Cli({"convert", "--to", "Audio-Extract Audio Stream", source});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // With no --output, the result sits beside the source: the source's stem, then _(Movelta),
    // then the stream's own extension.
    std::string out = dir.file("film_(Movelta).ac3");
    ASSERT_TRUE(fs::exists(out));
    EXPECT_EQ(ProbeEntry(out, "stream=codec_name", "a:0"), "ac3");
    // Copied, not re-encoded: the same packets as the source's stream.
    auto hash = [](const std::string& file) {
        // The md5 muxer hashes the copied audio packets, so equal hashes mean identical packet
        // data, which a re-encode would not give.
        return testsupport::Run(
                   {"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-map", "0:a", "-c", "copy", "-f", "md5", "-"})
            .out;
    };
    EXPECT_EQ(hash(out), hash(source));
}

// Each job's line holds what its engine would be started with; no output is opened, not even one that exists.
TEST_F(Convert, PrintOptionsWritesWhatEachJobWouldRunWithAndConvertsNothing)
{
    // first already exists and holds four bytes of text. The print-options run must not create,
    // truncate or open it.
    const std::string a = Clip("a.mp4"), b = Clip("b.mp4"), first = dir.file("first.mp3");
    std::ofstream(first) << "keep";
    // Trim takes milliseconds. 200,700 gives a start of 200000 µs and a recording time of 700 −
    // 200 = 500 ms, which is 500000 µs, as checked below.
    auto r = Cli({"convert", "--print-options", "--to", "Audio-MP3 Audio", "--trim", "200,700", "--watermark", "Hello",
                  "--output", first, a, b});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<nlohmann::json> lines;
    std::istringstream out(r.out);
    // Each job prints one JSON object per line, so the output is parsed line by line and not as
    // one document.
    for (std::string line; std::getline(out, line);)
        lines.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(lines.size(), 2u) << r.out;
    for (size_t i = 0; i < 2; ++i) {
        const nlohmann::json& e = lines[i]["engine"];
        EXPECT_EQ(lines[i]["row"], int(i));
        // Each row's input list holds only its own source: a for row 0, b for row 1.
        EXPECT_EQ(e["input_files"], nlohmann::json::array({i == 0 ? a : b}));
        EXPECT_EQ(e["audio"]["codec"], "libmp3lame");
        EXPECT_EQ(e["audio"]["bitrate"], 192000);
        EXPECT_EQ(e["audio"]["sample_rate"], 48000);
        EXPECT_EQ(e["video"]["disable"], true);
        EXPECT_EQ(e["start_time_us"], 200000);
        EXPECT_EQ(e["recording_time_us"], 500000);
        EXPECT_EQ(lines[i]["overlay"]["watermark"]["on"], true);
        EXPECT_EQ(lines[i]["overlay"]["watermark"]["text"], "Hello");
    }
    // The explicit --output goes to the first job only. The second job gets a different, generated
    // name, and that file is not created either.
    EXPECT_EQ(lines[0]["engine"]["output_files"], nlohmann::json::array({first}));
    const std::string second = lines[1]["engine"]["output_files"][0];
    EXPECT_NE(second, first);
    EXPECT_FALSE(fs::exists(second));
    std::ifstream kept(first);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");

    const std::string srt = dir.file("a.srt");
    std::ofstream(srt) << "1\n00:00:00,000 --> 00:00:01,000\nHi\n\n";
    // A single job prints one line, so here the whole output parses as one document.
    r = Cli({"convert", "--print-options", "--to", "Video-MP4", "--no-watermark", "--size", "320x240", "--subtitles",
             srt, a});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["engine"]["video"]["codec"], "libx264");
    EXPECT_EQ(j["engine"]["video"]["width"], 320);
    EXPECT_EQ(j["engine"]["video"]["height"], 240);
    EXPECT_EQ(j["engine"]["audio"]["codec"], "aac");
    const auto& options = j["engine"]["output_options"];
    // output_options is an array of strings, so the preset is searched for as one whole element.
    EXPECT_NE(std::find(options.begin(), options.end(), "preset=faster"), options.end()) << options;
    EXPECT_EQ(j["overlay"]["watermark"]["on"], false);
    EXPECT_EQ(j["overlay"]["subtitles"]["on"], true);
    EXPECT_EQ(j["overlay"]["subtitles"]["file"], srt);
    EXPECT_FALSE(fs::exists(j["engine"]["output_files"][0].get<std::string>()));
}

TEST_F(Convert, TrimAndCropShowInDurationAndSize)
{
    std::string source = Clip("src.mp4", Tiny(3));
    std::string out = dir.file("edited.mkv");
    // Trimming 500–1500 ms leaves 1 s. The crop removes 10 + 20 columns and 30 + 40 rows, so
    // 160x120 becomes 130x50.
    auto r = Cli({"convert", "--trim", "500,1500", "--crop", "10,20,30,40", "--no-watermark", "--output", out, source});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NEAR(ProbeDuration(out), 1.0, 0.15);
    EXPECT_EQ(ProbeEntry(out, "stream=width", "v:0"), "130");
    EXPECT_EQ(ProbeEntry(out, "stream=height", "v:0"), "50");
}

// A job's H.264 encoder runs the threads x264 picks for the machine (1.5 frame threads a processor, at
// most one for every two rows of 16 lines), as the ffmpeg tool lets it, not a fixed two. The encoder
// writes its settings into the stream.
TEST_F(Convert, TheH264EncoderPicksItsThreadsForTheMachine)
{
    // At 320x240 the row limit is (240 + 15) / 16 / 2 = 7 threads. Only a machine with at least
    // five usable processors reaches that limit (5 · 3 / 2 = 7).
    testsupport::ClipShape shape = Tiny();
    shape.width = 320;
    shape.height = 240;
    std::string out = dir.file("threads.mp4");
    auto r = Cli({"convert", "--to", "Video-MP4", "--no-watermark", "--no-subtitles", "--output", out,
                  Clip("threads-src.mp4", shape)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::ifstream in(out, std::ios::binary);
    // The whole file is read as raw bytes because x264 stores its option string as plain text in
    // the stream, where " threads=N " can be matched.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch threads;
    ASSERT_TRUE(std::regex_search(bytes, threads, std::regex(" threads=(\\d+) "))) << "no x264 settings in " << out;
    cpu_set_t cpus;
    // The processor count comes from the affinity mask, the set of processors this process may run
    // on, and not from the machine's total.
    ASSERT_EQ(sched_getaffinity(0, sizeof cpus, &cpus), 0);
    const int height = std::stoi(ProbeEntry(out, "stream=height", "v:0"));
    // With 8 usable processors: min(12, 7) = 7. With 4: min(6, 7) = 6.
    const int expected = std::min(CPU_COUNT(&cpus) * 3 / 2, std::max(1, (height + 15) / 16 / 2));
    EXPECT_EQ(std::stoi(threads[1]), expected);
}

// One picture-edit case: the options added to the command, and where the red half and the bright
// half must end up.
struct PictureCase {
    const char* name;
    std::vector<std::string> args;
    bool redLeft;    // red on the left (else on the right)
    bool brightTop;  // the brighter half on top
};

// gtest calls this overload to print the parameter in failure messages, so a failing case shows
// its name instead of raw bytes.
void PrintTo(const PictureCase& c, std::ostream* os)
{
    *os << c.name;
}

// Combines the Convert fixture with a PictureCase parameter, so each case gets its own dir and the
// Quadrants helper.
class PictureEdit : public Convert, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(PictureEdit, MovesThePixels)
{
    std::string source = Quadrants("q.mp4");
    std::string out = dir.file("out.mkv");
    std::vector<std::string> args = {"convert", "--no-watermark", "--output", out};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    args.push_back(source);
    auto r = Cli(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Reads the frame at 0.5 s as RGB. An empty buffer means no frame could be read.
    testsupport::RgbFrame f = testsupport::ReadFrame(out, 0.5);
    ASSERT_FALSE(f.rgb.empty());
    ASSERT_EQ(f.width, 160);
    // Sample well inside the quarters (a rotation by 180 degrees keeps them whole).
    double leftRed = f.Mean(10, 10, 40, 100, 0), rightRed = f.Mean(110, 10, 40, 100, 0);
    // Top and bottom each add channels 0 and 2, so both the red and the blue quarter count, and
    // the darkened half loses in both channels.
    double top = f.Mean(10, 10, 140, 30, 0) + f.Mean(10, 10, 140, 30, 2);
    double bottom = f.Mean(10, 80, 140, 30, 0) + f.Mean(10, 80, 140, 30, 2);
    // A margin of 50 on the 0–255 scale separates a real edge from encoding noise. Each comparison
    // must come out exactly as the case expects, whether true or false.
    EXPECT_EQ(leftRed > rightRed + 50, GetParam().redLeft) << leftRed << " / " << rightRed;
    EXPECT_EQ(top > bottom + 50, GetParam().brightTop) << top << " / " << bottom;
}

// The last argument names each test after its case, for example
// Edits/PictureEdit.MovesThePixels/HFlip.
INSTANTIATE_TEST_SUITE_P(Edits, PictureEdit,
                         ::testing::Values(PictureCase{"None", {}, true, true},
                                           PictureCase{"HFlip", {"--hflip"}, false, true},
                                           PictureCase{"VFlip", {"--vflip"}, true, false},
                                           PictureCase{"Rotate180", {"--rotate", "180"}, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Convert, SubtitleAndWatermarkAppearWhereExpected)
{
    std::string source = dir.file("gray.mp4");
    // A flat 0x404040 grey at 320x240, losslessly encoded, so any pixel far from that grey in the
    // result was drawn by an overlay.
    ASSERT_TRUE(testsupport::Ffmpeg({"-f", "lavfi", "-i", "color=c=0x404040:s=320x240:r=25:d=3", "-f", "lavfi", "-i",
                                     "sine=d=3", "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-c:a", "aac",
                                     source}));
    std::string subtitles = dir.file("gray.srt");
    // One cue covers the whole 3 s, so the frame read at 1 s shows it.
    std::ofstream(subtitles) << "1\n00:00:00,000 --> 00:00:03,000\nHELLO\n\n";
    std::string with = dir.file("with.mkv"), without = dir.file("without.mkv");
    // Opacity 100 makes the watermark fully opaque, so its pixels differ strongly from the grey.
    auto r = Cli({"convert", "--subtitles", subtitles, "--watermark", "MARK", "--watermark-opacity", "100", "--output",
                  with, source});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Cli({"convert", "--no-subtitles", "--no-watermark", "--output", without, source});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    testsupport::RgbFrame a = testsupport::ReadFrame(with, 1.0), b = testsupport::ReadFrame(without, 1.0);
    ASSERT_FALSE(a.rgb.empty());
    ASSERT_FALSE(b.rgb.empty());
    const int g = 0x40;
    // Watermark: lower right corner; subtitle: bottom middle; nothing in the upper half.
    EXPECT_GT(a.MaxDeviation(220, 200, 90, 30, g, g, g), 100);
    EXPECT_GT(a.MaxDeviation(60, 195, 80, 40, g, g, g), 100);
    // The upper 120 rows of the overlaid frame, and the whole frame without overlays, must stay
    // within 12 of the grey, the room left for encoding drift.
    EXPECT_LT(a.MaxDeviation(0, 0, 320, 120, g, g, g), 12);
    EXPECT_LT(b.MaxDeviation(0, 0, 320, 240, g, g, g), 12);
}

// Waits until the job in errFile shows progress above 0 %.
bool WaitForProgress(const std::string& errFile)
{
    // Polls every 50 ms for at most 30 s. The file is reopened each time, so lines the child added
    // since the last pass are read. Only the last progress line counts.
    for (int i = 0; i < 600; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(errFile);
        std::string line, last;
        while (std::getline(in, line))
            if (line.rfind("progress: ", 0) == 0)
                last = line;
        // The value is the last space-separated field. atoi reads its leading digits, so a
        // trailing percent sign still parses, while a zero or empty value keeps waiting.
        size_t blank = last.rfind(' ');
        if (blank != std::string::npos && std::atoi(last.substr(blank + 1).c_str()) > 0)
            return true;
    }
    return false;
}

// Ctrl+C, a kill or a logout: the job stops with a valid file and the batch ends.
TEST_F(Convert, StopSignalsKeepAValidFileAndEndTheBatch)
{
    // A 30 s, 320x240 first job runs long enough to be caught mid-encode. The short second clip
    // shows whether the batch went on.
    testsupport::ClipShape longer = Tiny(30);
    longer.width = 320;
    longer.height = 240;
    std::string first = Clip("long.mp4", longer);
    std::string second = Clip("next.mp4");
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        std::string out = dir.file("stopped-" + std::to_string(sig) + ".mp4");
        // All three signals reuse one error file, which each Start is given again.
        std::string err = dir.file("err.txt");
        pid_t pid = Start({"convert", "--to", "Video-MP4", "--output", out, first, second}, err);
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(WaitForProgress(err));
        kill(pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
        // The status is 128 plus the signal number: 130, 143 and 129 for SIGINT, SIGTERM and
        // SIGHUP. The process must exit on its own, not be ended by the signal.
        EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
        // An MP4 is readable only with its index, written when the job stops.
        double partial = ProbeDuration(out);
        EXPECT_GT(partial, 0) << sig;
        // A duration above 0 s means the file is readable. Under 29 of the 30 s means the job was
        // cut short.
        EXPECT_LT(partial, 29) << sig;
        // The second clip's default output name must not exist, because the batch ends with the
        // stopped job.
        EXPECT_FALSE(fs::exists(dir.file("next_(Movelta).mp4")));
    }
}

// A killed job (kill -9, a crash, power loss) leaves nothing under the final name, only a part file
// recognisable by its name; the same command then runs again, writes the file and the part is gone.
TEST_F(Convert, AKilledJobLeavesNoFileUnderItsNameAndTheSameCommandRunsAgain)
{
    testsupport::ClipShape longer = Tiny(30);
    longer.width = 320;
    longer.height = 240;
    std::string source = Clip("long.mp4", longer);
    std::string out = dir.file("killed.mp4");
    const std::vector<std::string> args = {"convert", "--no-watermark", "--to", "Video-MP4", "--output", out, source};
    std::string err = dir.file("err.txt");
    pid_t pid = Start(args, err);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(WaitForProgress(err));
    // SIGKILL cannot be caught, so the tool gets no chance to finish or rename the file. What
    // remains is what a crash leaves.
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(fs::exists(out));
    std::vector<std::string> left;
    // Only entries whose names start with "killed" are collected, which skips the source and
    // err.txt.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().filename().string().rfind("killed", 0) == 0)
            left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"killed.mp4.movelta-part"});

    // The identical arguments, without --overwrite, succeed. The leftover part file does not block
    // the rerun and is gone afterwards.
    auto r = Cli(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NEAR(ProbeDuration(out), 30, 0.5);
    EXPECT_FALSE(fs::exists(out + ".movelta-part"));
}

TEST_F(Convert, SourcesAndExistingFilesAreNotOverwritten)
{
    std::string a = Clip("a.mp4"), b = Clip("b.mp4");
    const auto size = fs::file_size(a);
    // Relative paths in the cases below resolve against dir for the rest of the test.
    testsupport::CurrentDirScope here(dir.path());
    fs::create_symlink(a, dir.file("link.mp4"));
    // Four ways to name a source as the output: its own relative name; its absolute path, even
    // with --overwrite; a path through sub/.. that resolves to b.mp4; and a symlink to a.mp4, with
    // --overwrite.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--output", "a.mp4", "a.mp4"},
                                                 {"--output", a, a, "--overwrite"},
                                                 {"--output", "./sub/../b.mp4", "a.mp4", "b.mp4"},
                                                 {"--output", "link.mp4", "a.mp4", "--overwrite"}}) {
        // sub must exist so that ./sub/../b.mp4 resolves to b.mp4 as a path.
        fs::create_directories(dir.file("sub"));
        std::vector<std::string> all = {"convert", "--no-watermark"};
        all.insert(all.end(), args.begin(), args.end());
        auto r = Cli(all);
        // Each case is a usage error with exit code 2. Nothing is printed as done, and both
        // sources keep their size.
        EXPECT_EQ(r.exitCode, 2) << args[1];
        EXPECT_NE(r.err.find("is a source of this batch"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(fs::file_size(a), size);
        EXPECT_EQ(fs::file_size(b), size);
    }
    // The source still decodes to all 25 frames, so it was not rewritten at the same size.
    EXPECT_EQ(testsupport::CountFrames(a), 25);

    // An existing file that is no source: kept unless --overwrite is given.
    std::string existing = dir.file("existing.mkv");
    std::ofstream(existing) << "keep me";
    auto refused = Cli({"convert", "--no-watermark", "--output", existing, a});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("--overwrite"), std::string::npos) << refused.err;
    // "keep me" is 7 bytes, so an unchanged size means the refused run did not touch the file.
    EXPECT_EQ(fs::file_size(existing), 7u);
    auto replaced = Cli({"convert", "--no-watermark", "--overwrite", "--output", existing, a});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    // With --overwrite the file is replaced, and its path is printed as the one finished output.
    EXPECT_EQ(replaced.out, existing + "\n");
    EXPECT_NEAR(ProbeDuration(existing), 1.0, 0.15);
}

// A small filesystem of its own (tmpfs, needs root), unmounted on destruction; otherwise empty.
class SmallDisk {
public:
    // Without the right to mount, mount fails, mounted_ stays false, and the folder is just an
    // ordinary empty directory.
    explicit SmallDisk(const std::string& folder) : folder_(folder)
    {
        fs::create_directories(folder);
        mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=96k") == 0;
    }
    ~SmallDisk()
    {
        // MNT_DETACH unmounts lazily, so the call succeeds even if a file in the filesystem is
        // still open.
        if (mounted_)
            umount2(folder_.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return mounted_; }

private:
    std::string folder_;
    bool mounted_ = false;
};

TEST_F(Convert, FullDiskFailsWithTheReasonAndLeavesNoFile)
{
    // The output of a 6 s 320x240 source must exceed the 96k tmpfs for the "No space left" check
    // below to hold.
    testsupport::ClipShape clip = Tiny(6);
    clip.width = 320;
    clip.height = 240;
    std::string source = Clip("big.mp4", clip);
    SmallDisk disk(dir.file("disk"));
    std::string out = dir.file("disk/out.mp4");
    std::vector<std::string> args = {"convert", "--no-watermark", "--to", "Video-MP4", "--output", out, source};
    if (!disk.Mounted()) {
        // Without a filesystem to fill, the output is a link to the device that is always full.
        fs::create_symlink("/dev/full", out);
        // The link already sits at the output path, so without --overwrite the run would be
        // refused for an existing file instead of failing on write. Writes to /dev/full fail with
        // ENOSPC.
        args.push_back("--overwrite");
    }
    auto r = Cli(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");  // no output path printed as done
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    // No 100% progress may be reported for a job whose writes failed.
    EXPECT_EQ(r.err.find("100%"), std::string::npos) << r.err;
    // With the tmpfs, the folder must be empty afterwards. In the fallback, /dev/full must still
    // exist, so the link's target was neither removed nor replaced.
    if (disk.Mounted())
        EXPECT_TRUE(fs::is_empty(dir.file("disk"))) << "neither the output nor its part file is left";
    else
        EXPECT_TRUE(fs::exists("/dev/full"));
}

TEST_F(Convert, ABatchGoesFromJobToJobWithoutPausing)
{
    std::vector<std::string> args = {"convert", "--to", "Video-Matroska Video"};
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"})
        args.push_back(Clip(name));
    int out[2];
    // O_CLOEXEC keeps the read end out of the child. The parent then closes its copy of the write
    // end, so read returns 0 once the child exits and the loop ends.
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    pid_t pid = Start(args, dir.file("err.txt"), out[1]);
    close(out[1]);
    ASSERT_GT(pid, 0);
    // Each output's name is printed when the step after its job has run, just before the next job
    // starts: the time from the file's last write to that line is the pause between the jobs.
    std::vector<std::pair<std::string, double>> lines;
    std::string pending;
    char buffer[4096];
    // Bytes collect in pending, and each complete line is stamped when it is found. A partial line
    // waits for the next read.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        pending.append(buffer, size_t(n));
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            timespec now{};
            // Wall-clock time is used because st_mtim is wall-clock, and a steady clock could not
            // be compared with it.
            clock_gettime(CLOCK_REALTIME, &now);
            lines.emplace_back(pending.substr(0, end), now.tv_sec + now.tv_nsec / 1e9);
        }
    }
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(lines.size(), 3u);
    // printed − written is the gap between an output's last write and its printed name. Under 0.5
    // s for every output means no pause between the jobs.
    for (const auto& [file, printed] : lines) {
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0) << file;
        const double written = st.st_mtim.tv_sec + st.st_mtim.tv_nsec / 1e9;
        EXPECT_LT(printed - written, 0.5) << file;  // a pause of a second would show here
    }
}

TEST_F(Convert, FailuresAreReportedAndNothingIsClaimed)
{
    std::string clip = Clip("ok.mp4");

    // An unknown profile name fails the run and is named in the error.
    auto unknown = Cli({"convert", "--to", "Video-Betamax", clip});
    EXPECT_NE(unknown.exitCode, 0);
    EXPECT_NE(unknown.err.find("Video-Betamax"), std::string::npos) << unknown.err;

    // A rate of 33 fps is refused with a nonzero exit.
    auto badFps = Cli({"convert", "--fps", "33", clip});
    EXPECT_NE(badFps.exitCode, 0);

    // A folder that cannot exist (a file has its name); read-only folders do not stop the root user.
    auto unwritable = Cli({"convert", "--output", clip + "/out.mkv", clip});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_NE(unwritable.err.find("error: "), std::string::npos) << unwritable.err;
    EXPECT_EQ(unwritable.out, "");

    std::string ssa = dir.file("broken.ssa");
    // An SSA file with only a [Script Info] section has no [Events] section, and the error must
    // name it.
    std::ofstream(ssa) << "[Script Info]\nTitle: x\n";
    auto badSubtitles = Cli({"convert", "--subtitles", ssa, clip});
    EXPECT_EQ(badSubtitles.exitCode, 1);
    EXPECT_NE(badSubtitles.err.find("[Events]"), std::string::npos) << badSubtitles.err;

    // A source that does not exist fails the run as well.
    auto missing = Cli({"convert", dir.file("nothing-here.mp4")});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_FALSE(fs::exists(dir.file("ok_(Movelta).mkv")));  // none of the runs above claimed an output
}

}  // namespace

namespace {

// Five minutes do not fit 8 MB at a watchable picture beside the sound: the job is refused before
// anything is written, and the message names the file, the size and a smallest size that works.
TEST_F(Convert, TooLongForItsSizeIsRefusedNamingTheSmallestSize)
{
    // A 300 s clip at only 64x48, one frame a second and 8 kHz sound is quick to make, yet still
    // five minutes long.
    testsupport::ClipShape clip = Tiny(300);
    clip.width = 64;
    clip.height = 48;
    clip.rate = "1";
    clip.sampleRate = 8000;
    const std::string source = Clip("long.mp4", clip);
    const std::string out = dir.file("long-fit.mp4");
    auto r = Cli({"convert", "--to", "Fit a size-H.264 MP4 to fit 8 MB", "--output", out, source});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("\"" + source + "\" is too long to fit 8 MB"), std::string::npos) << r.err;
    const size_t at = r.err.find("the smallest size that works is ");
    ASSERT_NE(at, std::string::npos) << r.err;
    // atof reads the number right after the phrase and stops at the first character that cannot
    // belong to it.
    const double smallest = std::atof(r.err.c_str() + at + std::string("the smallest size that works is ").size());
    EXPECT_GT(smallest, 8);
    EXPECT_LT(smallest, 25);  // the next of the sizes offered does fit five minutes
    // The refusal comes before any output file is created.
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
