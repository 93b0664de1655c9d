// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/ProbeAhead.h"

// FAhead is raised to at least 1, so the worker may always probe the file at FNext, the one Take
// is waiting for; with 0 it would wait for ever.
TProbeAhead::TProbeAhead(std::vector<std::string> files, size_t ahead)
    : FFiles(std::move(files)), FAhead(std::max<size_t>(ahead, 1)), FResults(FFiles.size())
{
    // The worker starts last, after every member it reads has been set up.
    FWorker = std::thread([this] { Work(); });
}

TProbeAhead::~TProbeAhead()
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FStop = true;
    }
    FChanged.notify_all();
    FWorker.join();
}

void TProbeAhead::Work()
{
    for (size_t i = 0; i < FFiles.size(); ++i) {
        {
            std::unique_lock<std::mutex> lock(FLock);
            // The worker runs at most FAhead files past the first one not taken: with FAhead 8 and
            // FNext 3 it may probe indexes 3 to 10, then waits until Take moves FNext on.
            FChanged.wait(lock, [&] { return FStop || i < FNext + FAhead; });
            if (FStop)
                return;
            if (i < FNext)
                continue;  // passed over while waiting
        }
        TProbeResult result;
        try {
            result = ProbeFileChecked(FFiles[i]);
        } catch (const std::exception& e) {
            result.Error = e.what();
        }
        {
            std::lock_guard<std::mutex> lock(FLock);
            // A result that Take passed over while the probe ran is dropped, not stored.
            if (i >= FNext)
                FResults[i] = std::move(result);
        }
        FChanged.notify_all();
    }
}

TProbeResult TProbeAhead::Take(size_t index)
{
    std::unique_lock<std::mutex> lock(FLock);
    // Results of files that are passed over are freed, so skipping rows does not keep their
    // summaries.
    for (size_t i = FNext; i < index && i < FResults.size(); ++i)
        FResults[i].reset();
    FNext = std::max(FNext, index);
    FChanged.notify_all();
    FChanged.wait(lock, [&] { return FResults[index].has_value(); });
    TProbeResult result = std::move(*FResults[index]);
    FResults[index].reset();
    // Moving FNext past the taken index opens one more slot for the worker, which the notify below
    // wakes.
    FNext = index + 1;
    lock.unlock();
    FChanged.notify_all();
    return result;
}
