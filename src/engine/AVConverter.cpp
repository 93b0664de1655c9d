// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/AVConverter.h"

#include "engine/AVConverterEngine.h"
#include "engine/AVReadInputThread.h"
#include "engine/AmrNbEncoder.h"
#include "ffmpeg/StreamProtocol.h"

extern "C" {
#include <libavcodec/bsf.h>
#include <libavfilter/avfilter.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdio>
#include <exception>

namespace {

// A handler's exception that is swallowed by design leaves a debug line in the converter's log.
// Called from inside a catch block.
void LogSwallowedException(TAVConverter& converter, const char* handler)
{
    std::string what = "unknown exception";
    try {
        // Rethrows the exception being handled to read its message; anything that is not a
        // std::exception keeps "unknown exception".
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    if (AV_LOG_DEBUG <= converter.GetLogLevel())
        converter.Log(AV_LOG_DEBUG, std::string(handler) + " handler failed: " + what + "\n");
}

}  // namespace

// Example: "Invalid data" for file "a.avi", with no listed name in the message, becomes "Invalid
// data (a.avi)". A message already containing "a.avi" is returned unchanged. Empty list entries
// are skipped, since every message contains an empty string.
std::string TAVConverter::NamingAFile(const std::string& message, const std::string& file) const
{
    auto named = [&](const TStringList& names) {
        for (int i = 0; i < names.Count(); i++)
            if (!names[i].empty() && message.find(names[i]) != std::string::npos)
                return true;
        return false;
    };
    if (file.empty() || named(InputFiles) || named(OutputFiles))
        return message;
    return message + " (" + file + ")";
}

// The target is shared, so calls posted to the main thread can still reach it after the converter
// is gone.
TAVConverter::TAVConverter() : FPostTarget(std::make_shared<std::atomic<TAVConverter*>>(this))
{
    LoadAVLibraries();
}

TAVConverter::~TAVConverter()
{
    // A running conversion is stopped first and its worker waited for; a progress call still on its
    // way to the main thread finds no converter.
    Stop();
    // The worker has ended before the target is cleared, so no new call is posted after that;
    // progress calls still queued then find null and do nothing.
    WaitFor();
    *FPostTarget = nullptr;
    if (FSession) {
        avconv::Engine(*this, *FSession).Cleanup();
        delete FSession;
        FSession = nullptr;
    }
}

std::string TAVConverter::LastErrorMessage() const
{
    std::lock_guard lock(FErrorMutex);
    return FLastErrorMessage;
}

void TAVConverter::SetLastErrorMessage(const std::string& v)
{
    std::lock_guard lock(FErrorMutex);
    FLastErrorMessage = v;
}

void TAVConverter::Log(int32_t level, const std::string& text)
{
    if (level <= AV_LOG_ERROR)
        SetLastErrorMessage(text);
    if (OnLog)
        OnLog(this, level, text);
}

// Example: with the whole source converted, 25 of 100 seconds gives 25. With StartTime 10 s and
// RecordingTime 30 s on 100 s, m = min(30e6, 90e6) = 30e6, so 15 converted seconds gives
// 15*100*1e6/30e6 = 50.
int TAVConverter::Progress() const
{
    double duration = FDuration;
    double converted = FConvertedDuration;
    int64_t T = FOptions.RecordingTime;
    int64_t S = FOptions.StartTime;
    int64_t D = std::llround(duration * 1000000);
    double r;
    if (S <= 0 && T >= D) {
        r = duration <= 0 ? 0 : converted / duration * 100;
    } else {
        int64_t m = std::min(T, D - S);
        r = m == 0 ? 0 : converted * 100 * 1000000 / double(m);
    }
    return int(std::nearbyint(r));  // halves to even under the default rounding mode
}

int64_t TAVConverter::GetLeftTime() const
{
    int p = Progress();
    if (p <= 0)
        return 362439;
    // Extrapolates the seconds used so far: 30 s used at 25 % leaves 30*75/25 = 90 s.
    return GetUsedTime() * (100 - p) / p;
}

bool TAVConverter::DoStep()
{
    if (OnProgress)
        DeliverProgress();
    // Progress goes out first, then the worker may block while paused; a Stop during the pause
    // wakes it and ends the loop below.
    TAVConvertState state = WaitWhilePaused();
    if (FStopRequested || state == csStopped) {
        DoStopped();
        return false;
    }
    return true;
}

void TAVConverter::DeliverProgress()
{
    auto deliver = [](TAVConverter& c) {
        try {
            if (c.OnProgress)
                c.OnProgress(&c);
        } catch (...) {
            LogSwallowedException(c, "OnProgress");
        }
    };
    if (!HandsToMain()) {
        deliver(*this);
        return;
    }
    // The worker does not wait: one call is on its way at a time, and it reads the newest figures.
    const auto now = std::chrono::steady_clock::now();
    // The exchange is reached only once the interval has passed. It sets the flag, and the posted
    // call clears it just before the handler runs, so a new post can be queued while that handler
    // runs.
    if (now - FProgressPostedAt < kProgressPostInterval || FProgressPosted.exchange(true))
        return;
    FProgressPostedAt = now;
    FInvoker.Post([target = FPostTarget, deliver] {
        if (TAVConverter* self = *target) {
            self->FProgressPosted = false;
            deliver(*self);
        }
    });
}

void TAVConverter::DoVideoBuffer(TAVBitmap& Bitmap, double timeStamp, bool& BufferModified)
{
    if (OnVideoBuffer)
        CallMain([&] { OnVideoBuffer(this, Bitmap, timeStamp, BufferModified); });
}

void TAVConverter::DoStopped()
{
    if (OnStopped)
        CallMain([this] { OnStopped(this); });
}

void TAVConverter::DoComplete()
{
    if (OnComplete) {
        try {
            // An exception from OnComplete is logged and swallowed; one from OnStopped is not
            // caught here.
            CallMain([this] { OnComplete(this); });
        } catch (...) {
            LogSwallowedException(*this, "OnComplete");
        }
    }
}

void TAVConverter::DoError(const std::string& errorMsg)
{
    bool handled = false;
    // The last error-level log line is read before the handler runs. If unhandled, "msg:last" is
    // logged at error level, which also makes it the new last error message.
    std::string last = LastErrorMessage();
    if (OnError)
        OnError(this, errorMsg, last, handled);
    if (!handled)  // nobody took the failure: it stays in the log
        Log(AV_LOG_ERROR, errorMsg + ":" + last);
}

void TAVConverter::ConvertSync()
{
    TAVLoggerScope logger(this);
    // A session left from an earlier run is cleaned up before the new one; the counters and damage
    // list are reset with it.
    if (FSession) {
        avconv::Engine(*this, *FSession).Cleanup();
        delete FSession;
    }
    FSession = new avconv::Session();
    FStepCount = 0;
    FProgressPostedAt = {};
    FLastCounters.clear();
    FSourceDamage.clear();
    avconv::Engine engine(*this, *FSession);
    try {
        engine.Setup();
        engine.Transcode();
    } catch (const TAVConvertError& e) {
        // Every failure names the file it concerns, also where the message itself has no name.
        const std::string message = NamingAFile(e.what(), engine.FileInFocus());
        // The message is built before Cleanup, while the engine still reports the file in focus.
        engine.Cleanup();
        delete FSession;
        FSession = nullptr;
        throw TAVConvertError(message);
    } catch (...) {
        engine.Cleanup();
        delete FSession;
        FSession = nullptr;
        throw;
    }
    engine.Cleanup();
    delete FSession;
    FSession = nullptr;
}

bool TAVConverter::Run()
{
    // Runs without a worker or semaphore; only std::exception failures are reported through
    // DoError.
    FState = csRunning;
    bool ok = false;
    try {
        ConvertSync();
        ok = true;
    } catch (const std::exception& e) {
        TAVLoggerScope logger(this);
        DoError(e.what());
    }
    // RequestStop sets only FStopRequested, while Stop also sets csStopped, so both are checked.
    if (ok && FState != csStopped && !FStopRequested)
        DoComplete();
    FState = csNone;
    return ok;
}
