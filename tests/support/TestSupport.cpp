// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

// Passed to posix_spawn and posix_spawnp, so each child gets this process's environment, including
// variables the tests have set.
extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    // The name combines this shared counter, the process id and a random number. When the name
    // already exists, create_directory returns false and the loop tries again. After 100 failed
    // attempts the constructor throws.
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = fs::temp_directory_path() / ("movelta-test-" + std::to_string(getpid()) + "-" +
                                                      std::to_string(counter++) + "-" + std::to_string(rd() % 100000));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    std::error_code ec;
    // If MOVELTA_KEEP_TEST_FILES is set to any value, the folder stays on disk. Removal errors go
    // into ec and are ignored, so the destructor never throws.
    if (!getenv("MOVELTA_KEEP_TEST_FILES"))
        fs::remove_all(path_, ec);
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& errFile, int outFd)
{
    // argv needs non-const char*, so the strings are copied into all, which stays alive until
    // posix_spawn has returned.
    std::vector<std::string> all = args;
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard error is truncated on every spawn, and the file is created with mode 0644 when
    // missing.
    posix_spawn_file_actions_addopen(&actions, 2, errFile.empty() ? "/dev/null" : errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // outFd is duplicated onto descriptor 1 in the child only. The caller's own outFd stays open,
    // and the caller closes it.
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn does no PATH lookup, so argv[0] must be a path. Standard input is inherited.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Spawn does not wait for the child; the caller reaps it with waitpid.
    return rc == 0 ? pid : -1;
}

RunResult Run(const std::vector<std::string>& argv)
{
    RunResult result;
    if (argv.empty())
        return result;
    int outPipe[2], errPipe[2];
    // O_CLOEXEC keeps the pipe ends out of the child. Only the dup2 copies on descriptors 1 and 2
    // reach it.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    // With standard input at /dev/null, a program that reads input gets end of file instead of
    // blocking.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write ends at once. Otherwise it would itself still hold a writer, and
    // its reads would never see end of file.
    close(outPipe[1]);
    close(errPipe[1]);
    // When the program cannot be started, exitCode stays -1 and err holds the message.
    if (rc != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        result.err = "cannot start " + argv[0];
        return result;
    }
    // Both pipes are drained together through poll, so a child blocked on a full stderr pipe
    // cannot stall a parent that waits on stdout.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    char buf[65536];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP and POLLERR also trigger a read, which returns 0 or fails and closes that
            // pipe. Closed entries carry fd -1, which poll ignores and this loop skips.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buf, size_t(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal reports 128 + its number, so signal 9 gives 137, as a shell
    // would.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

bool Ffmpeg(const std::vector<std::string>& args)
{
    // -nostdin stops ffmpeg reading input, -y overwrites an existing output, and -loglevel error
    // keeps err short for the failure message.
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult r = Run(argv);
    // EXPECT_EQ records a non-fatal failure, so the test goes on and the caller decides from the
    // return value.
    EXPECT_EQ(r.exitCode, 0) << "ffmpeg failed: " << r.err;
    return r.exitCode == 0;
}

bool MakeClip(const std::string& path, const ClipShape& shape)
{
    std::vector<std::string> args;
    const std::string dur = std::to_string(shape.seconds);
    if (shape.video) {
        // With the defaults, the filter reads "testsrc2=size=320x240:rate=25:duration=2.000000".
        args.insert(args.end(), {"-f", "lavfi", "-i",
                                 "testsrc2=size=" + std::to_string(shape.width) + "x" + std::to_string(shape.height) +
                                     ":rate=" + shape.rate + ":duration=" + dur});
    }
    if (shape.audio) {
        args.insert(args.end(),
                    {"-f", "lavfi", "-i",
                     "sine=frequency=440:sample_rate=" + std::to_string(shape.sampleRate) + ":duration=" + dur});
        args.insert(args.end(), {"-ac", std::to_string(shape.channels)});
    }
    // Non-empty codecArgs replace every codec choice. Otherwise codecs follow the extension, and
    // any extension not listed here leaves the codecs to ffmpeg.
    if (shape.codecArgs.empty()) {
        std::string ext = fs::path(path).extension().string();
        if (ext == ".mp4" || ext == ".mkv" || ext == ".mov") {
            if (shape.video)
                args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
            if (shape.audio)
                args.insert(args.end(), {"-c:a", "aac"});
        } else if (ext == ".avi") {
            if (shape.video)
                args.insert(args.end(), {"-c:v", "mpeg4"});
            if (shape.audio)
                args.insert(args.end(), {"-c:a", "libmp3lame"});
        }
    } else {
        args.insert(args.end(), shape.codecArgs.begin(), shape.codecArgs.end());
    }
    // The output path must come last, after all inputs and options.
    args.push_back(path);
    return Ffmpeg(args);
}

std::string ProbeEntry(const std::string& path, const std::string& entry, const std::string& streams)
{
    std::vector<std::string> argv = {"ffprobe", "-v", "error"};
    if (!streams.empty())
        argv.insert(argv.end(), {"-select_streams", streams});
    // noprint_wrappers=1 with nokey=1 makes ffprobe print bare values, one per line.
    argv.insert(argv.end(), {"-show_entries", entry, "-of", "default=noprint_wrappers=1:nokey=1", path});
    RunResult r = Run(argv);
    // The exit code is not checked: a failed probe prints nothing on stdout, which gives an empty
    // result.
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    // Several streams/lines: keep the first line only.
    auto nl = out.find('\n');
    if (nl != std::string::npos)
        out = out.substr(0, nl);
    return out;
}

double ProbeDuration(const std::string& path)
{
    std::string s = ProbeEntry(path, "format=duration");
    // ffprobe prints "N/A" when the container has no duration.
    if (s.empty() || s == "N/A")
        return -1;
    return std::atof(s.c_str());
}

int CountFrames(const std::string& path, const std::string& streams)
{
    // -count_frames decodes the whole selected stream to count its frames.
    RunResult r = Run({"ffprobe", "-v", "error", "-count_frames", "-select_streams", streams, "-show_entries",
                       "stream=nb_read_frames", "-of", "default=noprint_wrappers=1:nokey=1", path});
    if (r.exitCode != 0 || r.out.empty())
        return -1;
    // atoi reads only the leading number, so when several streams match, the first count is
    // returned.
    return std::atoi(r.out.c_str());
}

std::vector<int16_t> DecodeAudio(const std::string& path, int rate, double from, double length)
{
    // -ss placed before -i seeks in the input before decoding starts.
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-ss", std::to_string(from)};
    if (length >= 0)
        argv.insert(argv.end(), {"-t", std::to_string(length)});
    // Maps the first audio stream, downmixes it to mono, resamples it to rate and writes raw
    // 16-bit samples to standard output ("-").
    argv.insert(argv.end(), {"-i", path, "-map", "0:a:0", "-ac", "1", "-ar", std::to_string(rate), "-f", "s16le", "-"});
    RunResult r = Run(argv);
    std::vector<int16_t> samples;
    if (r.exitCode != 0)
        return samples;
    // Two bytes make one sample; an odd trailing byte is dropped.
    samples.resize(r.out.size() / 2);
    std::memcpy(samples.data(), r.out.data(), samples.size() * 2);
    return samples;
}

double ToneHz(const std::vector<int16_t>& samples, int rate)
{
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    // A sine changes sign twice per cycle. For example, one second of 440 Hz at 44100 samples
    // gives about 880 crossings, and 880 / 2 / (44100 / 44100) = 440.
    return samples.empty() ? 0 : crossings / 2.0 / (double(samples.size()) / rate);
}

int PeakLevel(const std::vector<int16_t>& samples)
{
    // Starting at -1 separates an empty vector (-1) from silence (0). The sample is widened to int
    // before abs, so -32768 gives 32768.
    int peak = -1;
    for (int16_t v : samples)
        peak = std::max(peak, std::abs(int(v)));
    return peak;
}

RgbFrame ReadFrame(const std::string& path, double seconds)
{
    RgbFrame f;
    // When ffprobe finds no video stream, atoi of the empty text gives 0.
    f.width = std::atoi(ProbeEntry(path, "stream=width", "v:0").c_str());
    f.height = std::atoi(ProbeEntry(path, "stream=height", "v:0").c_str());
    RunResult r = Run({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-ss", std::to_string(seconds), "-i",
                       path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    // The output is kept only when its size is exactly width × height × 3, for example 230400
    // bytes for 320x240; otherwise rgb stays empty.
    if (r.exitCode == 0 && r.out.size() == size_t(f.width) * size_t(f.height) * 3)
        f.rgb = r.out;
    return f;
}

double RgbFrame::Mean(int x, int y, int w, int h, int component) const
{
    double sum = 0;
    int n = 0;
    // The rectangle is clipped at the right and bottom edges, and n counts only the pixels
    // visited. With no pixel inside, the result is -1.
    for (int j = y; j < y + h && j < height; ++j)
        for (int i = x; i < x + w && i < width; ++i, ++n)
            sum += static_cast<unsigned char>(rgb[(size_t(j) * size_t(width) + size_t(i)) * 3 + size_t(component)]);
    return n ? sum / n : -1;
}

int RgbFrame::MaxDeviation(int x, int y, int w, int h, int r, int g, int b) const
{
    // Starting at 0 means a rectangle with no pixels reports no deviation.
    int worst = 0;
    const int want[3] = {r, g, b};
    for (int j = y; j < y + h && j < height; ++j)
        for (int i = x; i < x + w && i < width; ++i)
            for (int c = 0; c < 3; ++c) {
                int v = static_cast<unsigned char>(rgb[(size_t(j) * size_t(width) + size_t(i)) * 3 + size_t(c)]);
                worst = std::max(worst, std::abs(v - want[c]));
            }
    return worst;
}

std::string MakeAudioCdImage(const fs::path& dir, const std::vector<int>& trackSectors)
{
    // 2352 bytes / 4 bytes per stereo frame = 588 samples; 75 sectors × 588 = 44100, one second.
    constexpr int kSectorBytes = 2352;  // 588 stereo 16-bit samples
    std::string bin = (dir / "disc.bin").string();
    std::string cue = "FILE \"disc.bin\" BINARY\n";
    std::vector<std::string> args;
    std::string graph;
    int sector = 0;
    for (size_t i = 0; i < trackSectors.size(); ++i) {
        int samples = trackSectors[i] * (kSectorBytes / 4);
        // Track i gets a tone of 220 × (i + 1) Hz, generated 0.1 s longer than needed. atrim then
        // cuts it to the exact sample count, so each track fills whole sectors. For example, 75
        // sectors become 44100 samples.
        args.insert(args.end(), {"-f", "lavfi", "-i",
                                 "sine=frequency=" + std::to_string(220 * (i + 1)) +
                                     ":sample_rate=44100:duration=" + std::to_string(samples / 44100.0 + 0.1)});
        graph += "[" + std::to_string(i) + ":a]atrim=end_sample=" + std::to_string(samples) + "[t" + std::to_string(i) +
                 "];";
        char index[128];
        // INDEX positions are MM:SS:FF with 75 frames per second: sector 80 gives 00:01:05, and
        // sector 4500 gives 01:00:00.
        std::snprintf(index, sizeof index, "  TRACK %02d AUDIO\n    INDEX 01 %02d:%02d:%02d\n", int(i + 1),
                      sector / 75 / 60, sector / 75 % 60, sector % 75);
        cue += index;
        // sector now holds the first sector of the next track.
        sector += trackSectors[i];
    }
    for (size_t i = 0; i < trackSectors.size(); ++i)
        graph += "[t" + std::to_string(i) + "]";
    // concat joins the trimmed tracks in order into the single output stream.
    graph += "concat=n=" + std::to_string(trackSectors.size()) + ":v=0:a=1[out]";
    args.insert(args.end(),
                {"-filter_complex", graph, "-map", "[out]", "-ac", "2", "-c:a", "pcm_s16le", "-f", "s16le", bin});
    // When ffmpeg fails or the cue file cannot be opened, the result is an empty path.
    if (!Ffmpeg(args))
        return "";
    std::string cuePath = (dir / "disc.cue").string();
    FILE* f = std::fopen(cuePath.c_str(), "w");
    if (!f)
        return "";
    std::fputs(cue.c_str(), f);
    std::fclose(f);
    return cuePath;
}

}  // namespace testsupport
