// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion engine: TAVConverter opens the inputs, builds output streams and filter graphs,
// runs the transcoding loop and writes the outputs. ConvertSync runs one whole conversion on the
// calling thread and throws TAVConvertError with a fixed message on failure; every FFmpeg object
// is released on every path. Threads, pause/resume and main-thread delivery are built on the
// virtual hooks below (DoStep, DoVideoBuffer, DoStopped, DoComplete, GetInputPacket).
#pragma once

#include "engine/AVBitmap.h"
#include "engine/AVConvertOptions.h"
#include "ffmpeg/AVLib.h"
#include "base/MainThread.h"
#include "engine/AVConverterTypes.h"
#include "engine/AVVideoFrame.h"
#include "base/StringList.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

struct AVPacket;
struct AVFrame;

// A conversion failure; what() is the exact message.
class TAVConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum TAVConvertState { csNone, csRunning, csStopped, csPaused, csWaiting };

// OnProgress goes to the main thread at most this often: every post wakes it, and a conversion
// makes thousands of steps a second.
inline constexpr std::chrono::milliseconds kProgressPostInterval{20};

class TAVConverter : public IAVLogger {
public:
    // Event types (Sender first; in-out flags by reference).
    using TAVLogEvent = std::function<void(TAVConverter* Sender, int level, const std::string& Log)>;
    using TAVNotifyEvent = std::function<void(TAVConverter* Sender)>;
    // Bitmap: 32-bit BGRA, bottom-up rows, of the encoder's size.
    using TAVOnVideoBufferEvent =
        std::function<void(TAVConverter* Sender, TAVBitmap& Bitmap, double timeStamp, bool& BufferModified)>;
    using TAVOnAudioBufferEvent = std::function<void(TAVConverter* Sender, const uint8_t* AudioBuf, int DataSize)>;
    using TAVErrorEvent = std::function<void(TAVConverter* Sender, const std::string& errorMsg,
                                             const std::string& lastestErrorLog, bool& Handled)>;
    using TAVVideoStatsEvent = std::function<void(TAVConverter* Sender, int VideoWidth, int VideoHeight, double Bitrate,
                                                  double AvgBitrate, int FrameNumber, double elapse)>;
    // Frame: the frame about to be encoded; its pixels are converted only where the handler asks.
    using TAVVideoFrameEvent = std::function<void(TAVConverter* Sender, TAVVideoFrame& Frame)>;

    TAVConverter();
    ~TAVConverter() override;
    TAVConverter(const TAVConverter&) = delete;
    TAVConverter& operator=(const TAVConverter&) = delete;

    TAVConvertOptions& ConvertOptions() { return FOptions; }
    const TAVConvertOptions& ConvertOptions() const { return FOptions; }
    void SetConvertOptions(const TAVConvertOptions& Value) { FOptions.Assign(Value); }
    TAVConvertOptions& Options() { return FOptions; }

    TStringList InputFiles;
    TStringList OutputFiles;
    TAVLogLevel LogLevel = llInfo;

    TAVLogEvent OnLog;
    TAVNotifyEvent OnProgress;
    TAVNotifyEvent OnComplete;
    TAVNotifyEvent OnStopped;
    TAVOnVideoBufferEvent OnVideoBuffer;
    TAVOnAudioBufferEvent OnAudioBuffer;
    TAVErrorEvent OnError;
    TAVVideoStatsEvent OnVideoStats;
    // For every filtered video frame of every encoded video output, on the worker thread, before
    // OnVideoBuffer: a handler that draws into few frames or few rows costs only what it converts.
    TAVVideoFrameEvent OnVideoFrame;

    // Starts the conversion on a worker thread of its own and returns at once. With a semaphore,
    // the worker first waits for admission (State csWaiting). OnVideoBuffer, OnStopped and
    // OnComplete are run through the main-thread invoker while the worker waits; OnProgress is
    // posted to the main thread and the worker goes on (one call at a time is on its way, at most
    // one every kProgressPostInterval, and it reads the figures as they are when it runs; calls
    // posted before OnStopped or OnComplete run before them). With ConvertOptions().Synchronous or without an invoker all of them run
    // directly on the worker. OnError, OnAudioBuffer, OnVideoStats, OnVideoFrame and OnLog run on
    // the worker. Calling it from a handler of the previous conversion (a chain of runs) is
    // allowed: the new run starts once the previous one has ended.
    void Convert(TAVSemaphore* ASem = nullptr);
    // csRunning -> csPaused; gives the admission slot back while paused.
    void Pause();
    // csPaused -> csRunning; the worker takes an admission slot again before it goes on.
    void Resume();
    // csRunning or csPaused -> csStopped: the loop ends after its current step, OnStopped is
    // delivered and the output files are finalised.
    void Stop();
    // Waits until the worker thread (if any) has ended. Not from a main-thread handler.
    void WaitFor();
    // How handlers are run on the application's main thread.
    void SetMainThreadInvoker(TAVMainThreadInvoker invoker) { FInvoker = std::move(invoker); }

    // Runs one whole conversion on the calling thread (set-up, loop, flush, trailers, release).
    // Registers this converter as the calling thread's logger for the duration. Throws
    // TAVConvertError on failure (after releasing everything). A stop request ends the loop
    // early; the output is still finalised.
    void ConvertSync();
    // Like ConvertSync, but reports a failure through DoError/OnError instead of throwing, and
    // a normal end through DoComplete. Returns true when the conversion completed.
    bool Run();

    // Asks a running conversion to stop: the loop ends after its current step, and blocking
    // FFmpeg calls (opening, reading) are interrupted.
    void RequestStop() { FStopRequested = true; }
    bool StopRequested() const { return FStopRequested; }
    void ClearStopRequest() { FStopRequested = false; }

    // Public figures (safe to read from another thread).
    int64_t TargetFileSize() const { return FTargetFileSize; }
    int64_t SourceFileSize() const { return FSourceFileSize; }
    int64_t StartTime() const { return FStartTime; }
    int64_t LastTime() const { return FLastTime; }
    double ConvertedDuration() const { return FConvertedDuration; }
    double Duration() const { return FDuration; }
    double Bitrate() const { return FBitrate; }
    int64_t VideoSize() const { return FVideoSize; }
    std::string LastErrorMessage() const;
    void SetLastErrorMessage(const std::string& v);
    TAVConvertState State() const { return FState; }
    void SetState(TAVConvertState s) { FState = s; }
    // Percentage done; see the progress rule (may leave 0..100).
    int Progress() const;
    int64_t GetUsedTime() const { return (FLastTime - FStartTime) / 1000000; }
    int64_t GetLeftTime() const;

    // Counters of the last/current conversion, for tests and reports.
    struct TStreamCounters {
        int64_t FramesWritten = 0;  // frames (video) or packets written to the stream
        int64_t PacketsWritten = 0;
        int64_t BytesWritten = 0;
    };
    const std::vector<TStreamCounters>& LastStreamCounters() const { return FLastCounters; }
    // Parts of the sources that could not be read in the last conversion (decoding errors, a file that
    // breaks off), in seconds of the source's own time, one entry per stretch. Written by the worker
    // thread while it converts; read once the conversion has ended.
    struct TSourceDamage {
        std::string FileName;
        double From = 0;
        double To = -1;      // -1: to the end
        double Missing = 0;  // seconds that could not be read (0 when the source's length is unknown)
    };
    const std::vector<TSourceDamage>& SourceDamage() const { return FSourceDamage; }
    int64_t StepCount() const { return FStepCount; }
    // True while input reader threads feed the loop (conversions of two or more inputs).
    bool ReaderThreadsRunning() const;

    // IAVLogger
    void Log(int32_t level, const std::string& text) override;
    int32_t GetLogLevel() override { return AVLogLevelToFFmpeg(LogLevel); }

protected:
    // Called after every successful loop step; returns false to end the loop (stop). The default
    // delivers (posts) OnProgress and returns !StopRequested(); on a stop it calls DoStopped first.
    virtual bool DoStep();
    virtual void DoVideoBuffer(TAVBitmap& Bitmap, double timeStamp, bool& BufferModified);
    virtual void DoStopped();
    virtual void DoComplete();
    // Delivers OnError; the default formats "%s:%s" when the handler leaves Handled false.
    virtual void DoError(const std::string& errorMsg);
    // Reads the next packet of an input file (the default reads directly; reader threads replace it).
    // Returns 0, AVERROR(EAGAIN) or another negative error (AVERROR_EOF at the end).
    virtual int GetInputPacket(avconv::InputFile& file, AVPacket* pkt);
    // Called when the loop starts / ends (reader threads are started / stopped here).
    virtual void DoLoopStart();
    virtual void DoLoopEnd();

    // The working state of the current conversion.
    avconv::Session* FSession = nullptr;

private:
    // The message as it is when it names one of the conversion's files, otherwise followed by "(file)".
    std::string NamingAFile(const std::string& message, const std::string& file) const;
    friend struct avconv::Engine;
    struct TReaders;
    // Runs the call on the main thread when on the worker and an invoker is set, else directly.
    void CallMain(const std::function<void()>& call);
    // True when events for the main thread are handed to it (on the worker, an invoker set, not
    // Synchronous).
    bool HandsToMain() const;
    // OnProgress, posted to the main thread unless one is on its way already or the last one was
    // posted less than kProgressPostInterval ago.
    void DeliverProgress();
    // Body of the worker thread.
    void Execute(uint64_t generation);
    // Waits while paused; takes an admission slot again after a resume. Returns the state seen.
    TAVConvertState WaitWhilePaused();
    void ReleaseAdmission();

    TAVMainThreadInvoker FInvoker;
    // What posted calls reach the converter through: cleared when it is destroyed.
    std::shared_ptr<std::atomic<TAVConverter*>> FPostTarget;
    std::atomic<bool> FProgressPosted{false};
    std::chrono::steady_clock::time_point FProgressPostedAt;  // worker only
    std::thread FThread;
    std::thread::id FWorkerId;
    std::mutex FStateLock;  // guards state transitions and the admission slot
    std::condition_variable FStateChanged;
    TAVSemaphore* FSem = nullptr;
    bool FSemHeld = false;
    std::atomic<uint64_t> FGeneration{0};
    std::unique_ptr<TReaders> FReaders;  // input reader threads of a multi-input conversion

    TAVConvertOptions FOptions;
    std::atomic<bool> FStopRequested{false};
    std::atomic<TAVConvertState> FState{csNone};
    std::atomic<int64_t> FTargetFileSize{0}, FSourceFileSize{0}, FStartTime{0}, FLastTime{0}, FVideoSize{0};
    std::atomic<double> FConvertedDuration{0}, FDuration{0}, FBitrate{0};
    mutable std::mutex FErrorMutex;
    std::string FLastErrorMessage;
    std::vector<TStreamCounters> FLastCounters;
    std::vector<TSourceDamage> FSourceDamage;
    std::atomic<int64_t> FStepCount{0};
    // Working values kept between conversions of the same converter.
    int FAudioChannels = 0, FAudioSampleRate = 0, FAudioSampleFmt = -1, FFrameWidth = 0, FFrameHeight = 0;
};
