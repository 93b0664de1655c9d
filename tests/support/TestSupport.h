// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the test suites: temporary folders, running tools without a shell,
// generating media fixtures with the ffmpeg command-line tool and reading them back with ffprobe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Makes a folder the current one for its lifetime, then returns to the previous one.
class CurrentDirScope {
public:
    explicit CurrentDirScope(const std::filesystem::path& dir) : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~CurrentDirScope()
    {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
    }
    CurrentDirScope(const CurrentDirScope&) = delete;
    CurrentDirScope& operator=(const CurrentDirScope&) = delete;

private:
    std::filesystem::path previous_;
};

struct RunResult {
    int exitCode = -1;  // exit status, or 128 + signal number
    std::string out;    // standard output
    std::string err;    // standard error
};

// Runs a program (looked up on PATH) with the given arguments; no shell is involved.
RunResult Run(const std::vector<std::string>& argv);

// Starts a program (argv[0] a path) without waiting; its standard error goes to errFile (nowhere when
// empty), its standard output to outFd (nowhere when -1). The process id, or -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& errFile = {}, int outFd = -1);

// Runs "ffmpeg -hide_banner -loglevel error -y <args...>" and fails the current test if it fails.
// Returns true on success.
bool Ffmpeg(const std::vector<std::string>& args);

// Makes a clip with generated picture and/or sound.
struct ClipShape {
    double seconds = 2.0;
    int width = 320;
    int height = 240;
    std::string rate = "25";
    bool video = true;
    bool audio = true;
    int sampleRate = 44100;
    int channels = 2;
    std::vector<std::string>
        codecArgs;  // e.g. {"-c:v","libx264","-c:a","aac"}; defaults chosen by extension when empty
};
bool MakeClip(const std::string& path, const ClipShape& shape = {});

// ffprobe's value of one entry, e.g. ProbeEntry(file, "format=duration") or
// ProbeEntry(file, "stream=codec_name", "v:0"). Empty when absent.
std::string ProbeEntry(const std::string& path, const std::string& entry, const std::string& streams = "");
double ProbeDuration(const std::string& path);  // container duration in seconds, -1 when unknown
int CountFrames(const std::string& path, const std::string& streams = "v:0");  // decoded frame count

// The first audio stream of a file decoded to mono 16-bit samples at rate, from seconds on, for length
// seconds (all of it when negative); empty when nothing could be decoded.
std::vector<int16_t> DecodeAudio(const std::string& path, int rate = 44100, double from = 0, double length = -1);
// The main frequency of a tone, from the zero crossings of its samples.
double ToneHz(const std::vector<int16_t>& samples, int rate);
// The loudest sample (absolute value); -1 for no samples.
int PeakLevel(const std::vector<int16_t>& samples);

// One decoded picture of a file (the first at or after seconds) as 8-bit RGB.
struct RgbFrame {
    int width = 0;
    int height = 0;
    std::string rgb;  // width x height x 3 bytes, rows from the top; empty when nothing could be read
    // Mean of one colour component (0 red, 1 green, 2 blue) over a rectangle.
    double Mean(int x, int y, int w, int h, int component) const;
    // Largest difference of any component from the colour over a rectangle.
    int MaxDeviation(int x, int y, int w, int h, int r, int g, int b) const;
};
RgbFrame ReadFrame(const std::string& path, double seconds = 0);

// Writes an audio-CD image into dir: "disc.bin" (raw 44.1 kHz 16-bit stereo sectors, one sine tone per
// track) and "disc.cue" listing one audio track per entry of trackSectors (lengths in 1/75 s sectors).
// Returns the path of the .cue file, which libcdio (and FFmpeg's "libcdio" input) opens like a drive.
std::string MakeAudioCdImage(const std::filesystem::path& dir, const std::vector<int>& trackSectors);

}  // namespace testsupport
