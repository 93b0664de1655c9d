// SPDX-License-Identifier: GPL-3.0-or-later
// Positioning the preview source: the graph's start-position change is handed to the reader thread,
// which seeks the demuxer within the window the seek-position mode allows, starts a new serial in every
// packet queue, and reports where it landed; both pins are flushed and restarted meanwhile.
#include "preview/PushSource.h"
#include "preview/PushSourcePins.h"

#include <chrono>
#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace playback;

HRESULT TFFPushSource::ChangeStart()
{
    {
        std::lock_guard lock(FSeekingLock);
        std::lock_guard seek(FSeekMutex);
        FSeekReq = true;
    }
    continue_read_thread.notify_all();
    {
        // The reader answers once it has queued the first packet after the seek (or met the end).
        // A reader that has ended (input error) or a source being destroyed releases the wait.
        std::unique_lock lock(FSeekMutex);
        while ((FSeekReq || FSeekingChangeReq) && !FAbortRequest && !FReaderDone)
            FSeekCond.wait_for(lock, std::chrono::milliseconds(100));
        FSeekReq = false;
        FSeekingChangeReq = false;
    }
    for (TBCPushPin* pin : {static_cast<TBCPushPin*>(FVideoPinNV.get()), static_cast<TBCPushPin*>(FVideoPinYV.get()),
                            static_cast<TBCPushPin*>(FVideoPinRGB.get()), static_cast<TBCPushPin*>(FAudioPin.get())}) {
        if (!pin->ThreadExists())
            continue;
        pin->DeliverBeginFlush();
        pin->Stop();
        pin->DeliverEndFlush();
        pin->Run();
    }
    return S_OK;
}

void TFFPushSource::HandleSeekRequest()
{
    std::lock_guard lock(FSeekingLock);
    FPlaybackFinished = false;
    PerformSeek();
    queue_attachments_req = true;
    FVideoPin.load()->SetDiscontinue();
    FAudioPin->SetDiscontinue();
    {
        std::lock_guard pts(FPTSMutex);
        FDeltaPTS = -99.0;
    }
    FFileEof = false;
    {
        std::lock_guard seek(FSeekMutex);
        FSeekReq = false;
        FSeekingChangeReq = true;
    }
    audio_buf_index = 0;
    FAudioBufSize = 0;
}

void TFFPushSource::PerformSeek()
{
    if (FRealDuration == 0)
        return;
    const int64_t target = std::min(FStart, FRealDuration);
    const int64_t old = std::min(FOldStart, FRealDuration);
    const int64_t rel = target - old;
    // Positions count from the start of the play range.
    const int64_t base = (FIc->start_time != AV_NOPTS_VALUE ? FIc->start_time : 0) + FStartTime;
    int64_t lower;
    if (rel > 0)
        lower = base + old / 10 + 2;
    else if (rel == 0)
        lower = base + old / 10 - 2;
    else
        lower = INT64_MIN;
    const int64_t ts = target / 10 + base;
    int64_t upper = ts;
    if (FSeekPositionMode == spForwardRequest)
        lower = ts;  // at or after the target
    if (lower > ts)
        lower = ts;
    if (avformat_seek_file(FIc, -1, lower, ts, upper, 0) < 0)
        return;
    for (auto [st, q] : {std::pair{FAudioStream, FAudioQ.get()}, std::pair{FSubtitleStream, FSubtitleQ.get()},
                         std::pair{FVideoStream, FVideoQ.get()}}) {
        if (!st || !q)
            continue;
        q->Flush();
        q->Put(FFlushPkt);
    }
    // An exact seek stays at the position asked for; the decoders pass over what comes before it. Set
    // only once the queues have their new serial: a picture of the old serial still being decoded must
    // not meet the new position and end it (a paused seek back would then show the key picture).
    const double from = FSeekPositionMode == spExactRequest ? double(target) / 10000000.0 : NAN;
    FExactVideoFrom = FVideoStream ? from : NAN;
    FExactAudioFrom = FAudioStream ? from : NAN;
}

void TFFPushSource::ReportSeekPosition(double x)
{
    if (!FSeekingChangeReq)
        return;
    x -= double(FStartTime) / 1000000.0;
    const bool exact = !std::isnan(FExactVideoFrom.load()) || !std::isnan(FExactAudioFrom.load());
    if (x != 0 && !exact) {
        std::lock_guard lock(FSeekingLock);
        FStart = int64_t(std::max(x, 0.0) * 1000000.0) * 10;
    }
    std::lock_guard lock(FSeekMutex);
    FSeekingChangeReq = false;
    FSeekCond.notify_all();
}
