// SPDX-License-Identifier: GPL-3.0-or-later
// movelta-preview FILE [--seeks N] [--seed S]: plays one input in real time through the preview player
// with the null renderers and prints what happened:
//   opened      milliseconds from OpenFile to the first picture presented
//   opened_cpu  processor milliseconds the program used until then (its share on a busy machine)
//   presented   pictures presented, dropped: pictures dropped as late
//   dropped_first_second  pictures dropped until one presented picture starts at 1 s or later
//   first_stream  stream time (ms) at which the first picture was presented (0: before the clock ran)
//   av_offset   largest difference between how late a picture and the sound around it were presented (ms)
//   sound       seconds of sound presented
// With --seeks N (instead of playing through) it seeks N times to random points while playing and prints
// the median and largest seek-to-picture time in milliseconds.
#include "preview/AVPlayer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

using namespace playback;
using Clock = std::chrono::steady_clock;

namespace {

struct Run {
    std::mutex mutex;
    std::condition_variable cond;
    bool complete = false;
    int64_t pictures = 0;
    bool firstSecondPassed = false;
    TReferenceTime firstStream = -1;
    TReferenceTime lastAudioLateness = 0;
    bool haveAudio = false;
    TReferenceTime maxOffset = 0;
    int64_t soundBytes = 0;
};

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// User and system time of the whole process so far, in milliseconds.
double CpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: movelta-preview FILE [--seeks N] [--seed S]\n");
        return 2;
    }
    int seeks = 0;
    unsigned seed = 1;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seeks"))
            seeks = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seed"))
            seed = unsigned(std::atoi(argv[i + 1]));
    }
    Run run;
    TFilterGraph graph;
    TNullVideoRenderer video;
    TNullAudioRenderer audio;
    graph.SetVideoRenderer(&video);
    graph.SetAudioRenderer(&audio);
    graph.SetOnComplete([&] {
        std::lock_guard lock(run.mutex);
        run.complete = true;
        run.cond.notify_all();
    });
    audio.SetOnPresented([&](const TMediaSample& s, TReferenceTime t) {
        TReferenceTime start, stop;
        s.GetTime(start, stop);
        std::lock_guard lock(run.mutex);
        run.lastAudioLateness = t - start;
        run.haveAudio = true;
        run.soundBytes += s.GetActualDataLength();
    });
    video.SetOnPresented([&](const TMediaSample& s, TReferenceTime t) {
        TReferenceTime start, stop;
        s.GetTime(start, stop);
        std::lock_guard lock(run.mutex);
        if (run.haveAudio)
            run.maxOffset = std::max(run.maxOffset, std::abs((t - start) - run.lastAudioLateness));
        ++run.pictures;
        if (run.firstStream < 0)
            run.firstStream = t;
        if (start >= UNITS)
            run.firstSecondPassed = true;
        run.cond.notify_all();
    });
    TAVPlayer player;
    player.SetFilterGraph(&graph);
    const auto t0 = Clock::now();
    const double cpu0 = CpuMs();
    if (!player.OpenFile(argv[1])) {
        std::fprintf(stderr, "movelta-preview: cannot open %s\n", argv[1]);
        return 1;
    }
    graph.SetActive(true);
    player.SetSeekPositionMode(spBackwardRequest);
    graph.Play();
    {
        std::unique_lock lock(run.mutex);
        run.cond.wait(lock, [&] { return run.pictures > 0 || run.complete; });
    }
    const double opened = Ms(Clock::now() - t0);
    const double openedCpu = CpuMs() - cpu0;

    if (seeks > 0) {
        std::mt19937 random(seed);
        const int64_t duration = graph.Duration();
        std::vector<double> times;
        for (int i = 0; i < seeks; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const int64_t target =
                std::uniform_int_distribution<int64_t>(0, std::max<int64_t>(duration - 2 * UNITS, 1))(random);
            int64_t before;
            {
                std::lock_guard lock(run.mutex);
                before = run.pictures;
            }
            const auto s0 = Clock::now();
            graph.SetPosition(target);
            std::unique_lock lock(run.mutex);
            run.cond.wait(lock, [&] { return run.pictures > before; });
            times.push_back(Ms(Clock::now() - s0));
        }
        std::sort(times.begin(), times.end());
        std::printf("opened %.1f\nopened_cpu %.1f\nseek_median %.1f\nseek_max %.1f\n", opened, openedCpu,
                    times[times.size() / 2], times.back());
        graph.SetActive(false);
        return 0;
    }

    {
        std::unique_lock lock(run.mutex);
        run.cond.wait(lock, [&] { return run.firstSecondPassed || run.complete; });
    }
    const int64_t droppedFirstSecond = video.Stats().dropped;
    {
        std::unique_lock lock(run.mutex);
        run.cond.wait(lock, [&] { return run.complete; });
    }
    const auto stats = video.Stats();
    std::printf("opened %.1f\nopened_cpu %.1f\nfirst_stream %.1f\ndropped_first_second %lld\npresented %lld\n"
                "dropped %lld\nav_offset %.1f\nsound %.3f\nwall %.3f\n",
                opened, openedCpu, run.firstStream / 10000.0, (long long)droppedFirstSecond, (long long)stats.presented,
                (long long)stats.dropped, run.maxOffset / 10000.0,
                audio.ConnectedType().wave.nAvgBytesPerSec
                    ? double(run.soundBytes) / audio.ConnectedType().wave.nAvgBytesPerSec
                    : 0.0,
                std::chrono::duration<double>(Clock::now() - t0).count());
    graph.SetActive(false);
    return 0;
}
