// SPDX-License-Identifier: GPL-3.0-or-later
// The probes of a long add, made on a worker thread a few files ahead of the list: while one file is
// listed (its row made, its output named, the window drawn), the next ones are already being read.
// Results are taken in the order of the files; a file that is never taken (already listed) is passed.
#pragma once

#include "jobs/ProbeSummary.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class TProbeAhead {
public:
    // Starts probing files; at most ahead results wait to be taken.
    explicit TProbeAhead(std::vector<std::string> files, size_t ahead = 8);
    // Stops the worker (after the probe it is making) and waits for it.
    ~TProbeAhead();
    TProbeAhead(const TProbeAhead&) = delete;
    TProbeAhead& operator=(const TProbeAhead&) = delete;

    // Whether the file at index is path (the add goes through the files in the order given).
    bool Holds(size_t index, const std::string& path) const { return index < FFiles.size() && FFiles[index] == path; }
    // The probe of the file at index, waiting for it when it is not made yet; the results of the files
    // before it are dropped. Each index is taken at most once, in increasing order.
    TProbeResult Take(size_t index);

private:
    void Work();

    const std::vector<std::string> FFiles;
    const size_t FAhead;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<std::optional<TProbeResult>> FResults;  // guarded by FLock
    size_t FNext = 0;                                   // the first index not taken yet (guarded)
    bool FStop = false;                                 // guarded
    std::thread FWorker;
};
