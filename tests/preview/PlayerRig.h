// SPDX-License-Identifier: GPL-3.0-or-later
// A player in a playback graph with the null renderers, recording what they present, for tests.
#pragma once

#include "preview/AVPlayer.h"
#include "preview/playback/FilterGraph.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace playertest {

struct Presented {
    playback::TReferenceTime start;   // sample start time
    playback::TReferenceTime stop;    // sample stop time
    playback::TReferenceTime stream;  // stream time at presentation
    int bytes;
    bool discontinuity;
};

class PlayerRig {
public:
    PlayerRig()
    {
        // Late pictures are kept rather than dropped, so the video log records every picture the
        // player delivers, whatever the machine's speed.
        video.SetDropLate(false);
        video.SetKeepLastPicture(true);
        graph.SetVideoRenderer(&video);
        graph.SetAudioRenderer(&audio);
        player.SetFilterGraph(&graph);
        // The renderer, graph and player callbacks all capture this, so the rig must stop the
        // graph before its members go; the destructor does that first.
        video.SetOnPresented(
            [this](const playback::TMediaSample& s, playback::TReferenceTime t) { Record(videoLog, s, t); });
        audio.SetOnPresented(
            [this](const playback::TMediaSample& s, playback::TReferenceTime t) { Record(audioLog, s, t); });
        graph.SetOnComplete([this] {
            std::lock_guard lock(mutex);
            complete = true;
            cond.notify_all();
        });
        // A counter rather than a flag, so a test can tell whether playback finished more than
        // once; ClearLogs leaves it alone.
        player.SetOnPlaybackFinished([this](TFFPushSource*) {
            std::lock_guard lock(mutex);
            ++finished;
            cond.notify_all();
        });
    }
    // The destructor body runs before any member is destroyed, so the graph is inactive before the
    // player, renderers and mutex that its callbacks use are gone.
    ~PlayerRig() { graph.SetActive(false); }

    // Opens and activates; false when the player refuses the input.
    bool Open(const std::string& name)
    {
        // Deactivated first, so the graph is never active while OpenFile runs; on a refused input
        // it stays inactive.
        graph.SetActive(false);
        if (!player.OpenFile(name))
            return false;
        graph.SetActive(true);
        return true;
    }

    // Waits (generously) until pred holds; true when it did.
    bool WaitFor(const std::function<bool()>& pred, double seconds = 120)
    {
        // The predicate is evaluated with the mutex held, so it may read the logs and flags
        // directly. wait_for returns the predicate's last value: true only when it held before the
        // time ran out.
        std::unique_lock lock(mutex);
        return cond.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return pred(); });
    }
    bool WaitComplete(double seconds = 240)
    {
        return WaitFor([this] { return complete; }, seconds);
    }
    // Waits until n more samples of the log were presented.
    bool WaitPresented(const std::vector<Presented>& log, size_t n, double seconds = 120)
    {
        // n is compared with the log's total size, so after ClearLogs it counts from zero. The log
        // should be videoLog or audioLog, the only logs that Record appends to and notifies under
        // the mutex.
        return WaitFor([&] { return log.size() >= n; }, seconds);
    }

    // Returns a copy taken under the lock, so a test can inspect it while the renderers keep
    // appending.
    std::vector<Presented> Video()
    {
        std::lock_guard lock(mutex);
        return videoLog;
    }
    std::vector<Presented> Audio()
    {
        std::lock_guard lock(mutex);
        return audioLog;
    }
    void ClearLogs()
    {
        std::lock_guard lock(mutex);
        videoLog.clear();
        audioLog.clear();
        // complete is reset with the logs, so a later WaitComplete waits for a new completion.
        complete = false;
    }

    playback::TFilterGraph graph;
    playback::TNullVideoRenderer video;
    playback::TNullAudioRenderer audio;
    TAVPlayer player;
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<Presented> videoLog, audioLog;
    bool complete = false;
    int finished = 0;

private:
    // The sample's fields are read before the lock is taken; only the append and the wake-up need
    // the mutex.
    void Record(std::vector<Presented>& log, const playback::TMediaSample& s, playback::TReferenceTime t)
    {
        // Zero-initialised, so every field has a defined value before the getters fill it.
        Presented p{};
        s.GetTime(p.start, p.stop);
        p.stream = t;
        p.bytes = s.GetActualDataLength();
        p.discontinuity = s.IsDiscontinuity();
        std::lock_guard lock(mutex);
        log.push_back(p);
        cond.notify_all();
    }
};

}  // namespace playertest
