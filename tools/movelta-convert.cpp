// SPDX-License-Identifier: GPL-3.0-or-later
// movelta-convert IN OUT [options]: runs one conversion through the engine.
//   -vcodec NAME  -acodec NAME   (or "copy")       -s WxH        -r NUM[/DEN]
//   -b BITRATE    -ab BITRATE    -ar RATE          -ac CHANNELS  -threads N
//   -ss SECONDS   -t SECONDS     -fs BYTES         -frames N     -vn  -an  -sn
//   -vf FILTERS   -af FILTERS    -f FORMAT         -deinterlace  -opt NAME=VALUE (repeatable)
//   -vsync N      -map STREAMS (repeatable)           -q            (quiet)
#include "engine/AVConverter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Prints the accepted options to stderr; every path that exits with status 2 calls it first.
static void Usage()
{
    std::fprintf(
        stderr, "usage: movelta-convert IN OUT [-vcodec N] [-acodec N] [-s WxH] [-r R] [-b BPS] [-ab BPS] [-ar HZ]\n"
                "       [-ac N] [-threads N] [-ss S] [-t S] [-fs BYTES] [-frames N] [-vn] [-an] [-sn] [-vf F] [-af F]\n"
                "       [-f FMT] [-deinterlace] [-vsync N] [-map STREAMS] [-opt NAME=VALUE] [-q]\n");
}

int main(int argc, char** argv)
{
    // IN and OUT are positional, so options are read only from argv[3] onwards.
    if (argc < 3) {
        Usage();
        return 2;
    }
    TAVConverter conv;
    TAVConvertOptions& o = conv.ConvertOptions();
    conv.InputFiles.Add(argv[1]);
    conv.OutputFiles.Add(argv[2]);
    bool quiet = false;
    // Each option is matched in order; -ss and -t take seconds and store them times 1e6, so "1.5"
    // becomes 1500000.
    for (int i = 3; i < argc; i++) {
        std::string a = argv[i];
        // Consumes the option's value by advancing i, so the loop does not read it again as an
        // option; a value missing at the end prints usage and exits with 2 straight from inside
        // the loop.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "-vcodec" || a == "-c:v") {
            std::string v = next();
            // "copy" only sets the stream-copy flag and leaves the codec name as it was.
            if (v == "copy")
                o.VideoOptions().VideoStreamCopy = true;
            else
                o.VideoOptions().VideoCodecName = v;
        } else if (a == "-acodec" || a == "-c:a") {
            std::string v = next();
            if (v == "copy")
                o.AudioOptions().AudioStreamCopy = true;
            else
                o.AudioOptions().AudioCodecName = v;
        } else if (a == "-s") {
            int w = 0, h = 0;
            // The return of sscanf is not checked, so a value such as "1280" gives width 1280 and
            // height 0.
            std::sscanf(next().c_str(), "%dx%d", &w, &h);
            o.VideoOptions().FrameWidth = w;
            o.VideoOptions().FrameHeight = h;
        } else if (a == "-r") {
            int n = 0, d = 1;
            std::string v = next();
            // "25" fills only n and keeps d at 1, giving 25/1; "30000/1001" gives 30000/1001; text
            // with no leading number gives 0/1.
            if (std::sscanf(v.c_str(), "%d/%d", &n, &d) < 1)
                n = 0;
            o.VideoOptions().FrameRate = TRational(n, d);
        } else if (a == "-b" || a == "-b:v")
            o.VideoOptions().Bitrate = int(std::strtod(next().c_str(), nullptr));
        else if (a == "-ab" || a == "-b:a")
            o.AudioOptions().Bitrate = int(std::strtod(next().c_str(), nullptr));
        else if (a == "-ar")
            o.AudioOptions().AudioSampleRate = std::atoi(next().c_str());
        else if (a == "-ac")
            o.AudioOptions().AudioChannels = std::atoi(next().c_str());
        else if (a == "-threads")
            o.ThreadCount = std::atoi(next().c_str());
        else if (a == "-ss")
            o.StartTime = int64_t(std::strtod(next().c_str(), nullptr) * 1e6);
        else if (a == "-t")
            o.RecordingTime = int64_t(std::strtod(next().c_str(), nullptr) * 1e6);
        else if (a == "-fs")
            o.LimitFileSize = std::strtoll(next().c_str(), nullptr, 10);
        else if (a == "-frames")
            o.VideoOptions().MaxFrames = std::atoi(next().c_str());
        else if (a == "-vn")
            o.VideoOptions().VideoDisable = true;
        else if (a == "-an")
            o.AudioOptions().AudioDisable = true;
        else if (a == "-sn")
            o.SubtitleOptions().SubtitleDisable = true;
        else if (a == "-vf")
            o.FilterOptions().VideoFilters = next();
        else if (a == "-af")
            o.FilterOptions().AudioFilters = next();
        else if (a == "-f")
            o.OutputFormat = next();
        else if (a == "-deinterlace")
            o.VideoOptions().Deinterlace = true;
        else if (a == "-vsync")
            o.VideoOptions().SetVideoSyncMethod(std::atoi(next().c_str()));
        else if (a == "-map")
            o.StreamMaps.Add(next());
        else if (a == "-opt")
            o.OutputOptions.Add(next());
        else if (a == "-q")
            quiet = true;
        else {
            // An unknown option stops the run before any conversion starts.
            std::fprintf(stderr, "movelta-convert: unknown option %s\n", a.c_str());
            Usage();
            return 2;
        }
    }
    // Quiet mode both lowers the engine's level to errors and silences the log callback.
    conv.LogLevel = quiet ? llError : llWarning;
    // Log text is passed to stderr exactly as the engine writes it, with no newline added.
    conv.OnLog = [&](TAVConverter*, int, const std::string& text) {
        if (!quiet)
            std::fputs(text.c_str(), stderr);
    };
    // The timer covers only ConvertSync, not the option parsing.
    auto t0 = std::chrono::steady_clock::now();
    try {
        conv.ConvertSync();
    } catch (const std::exception& e) {
        // The exception text is followed by the converter's last error message, and the run exits
        // with 1.
        std::fprintf(stderr, "movelta-convert: %s:%s\n", e.what(), conv.LastErrorMessage().c_str());
        return 1;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The summary goes to stderr, so nothing is written to stdout in either mode.
    if (!quiet)
        std::fprintf(stderr, "done: %.2f s, output %lld bytes, video %lld bytes, %.1f kbit/s\n", secs,
                     (long long)conv.TargetFileSize(), (long long)conv.VideoSize(), conv.Bitrate());
    return 0;
}
