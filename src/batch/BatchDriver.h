// SPDX-License-Identifier: GPL-3.0-or-later
// The batch driver: runs the one conversion engine over the checked jobs of the list, one after another,
// or combines them into one output (join without encoding, join with encoding, adding audio streams).
// It fills the engine for each job, handles the engine's completion, error and stop events, the row's
// Stop link, the progress display, the time-left estimate and the per-frame overlay. Runs on the main
// thread; the engine's error event comes on its worker thread and is handed to the main thread. The
// per-frame overlay runs on the worker (it uses the subtitle renderer, the watermark and the cue list
// there while a job converts, so the front end changes them only between jobs) and posts the preview
// pictures to the main thread.
#pragma once

#include "base/MainThread.h"
#include "settings/AppSettings.h"
#include "batch/BatchFrontEnd.h"
#include "batch/ConversionProgress.h"
#include "batch/FrameOverlay.h"
#include "batch/JoinCopy.h"
#include "batch/JoinGraph.h"
#include "batch/Watermark.h"

#include <QTimer>

#include <filesystem>
#include "base/StringList.h"

#include <atomic>
#include <mutex>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class TAVConverter;
class TAVConvertOptions;
class TAVStreamRegistration;
class TCdTrackStream;
class TDvdStream;
class TJobList;
class TSubtitleRenderer;
struct TOneFile;

// A job whose output would replace one of the list's sources is refused with this text and the path.
inline constexpr const char* kOutputIsSourceMessage =
    "The output file is a source of this batch and is not overwritten: ";

class TBatchDriver {
public:
    // Binds the engine's events. invoker hands calls to the main thread (the engine's events, the error
    // handler, the preview pictures); without one they run where they are made.
    TBatchDriver(TJobList& list, TAVConverter& engine, IBatchFrontEnd& frontEnd, TAppSettings& settings,
                 TSubtitleRenderer& renderer, TAVMainThreadInvoker invoker = {});
    ~TBatchDriver();
    TBatchDriver(const TBatchDriver&) = delete;
    TBatchDriver& operator=(const TBatchDriver&) = delete;

    // Starts a batch with the first checked job (the Convert and Join buttons). Every job of the batch
    // starts from the engine's options as they were when the driver was made, then takes its profile and
    // edits. A job runs once per batch: a failed job stays checked (to be run again later) and the batch
    // goes on with the next checked job when the user says so or the setting "Always go on" is on. A job
    // whose output file exists runs only after the front end's answer (replace, keep both, skip).
    void StartConversion();
    // The continuation after a job: the next checked job starts; after a join or an addition (one run
    // makes one output) every row is unchecked and the batch ends.
    void ConvertNextJob();
    // The action list changed: an index of -1 becomes 0; the Join button shows for an index above 0.
    void SetAction(int index);
    // The row's link: stops its job while it converts (StopJob), else shows the info window.
    void StopJobOrShowInfo(int row);
    // Stops the job of row when it converts (the engine reports the stop, and the batch ends there);
    // false when it does not convert.
    bool StopJob(int row);
    // Stops the job that converts now; false when none does.
    bool StopCurrentJob();

    // The engine's events.
    void AVConverterProgress();
    void AVConverterComplete();
    void AVConverterError(const std::string& errorMsg, const std::string& lastestErrorLog, bool& Handled);
    void AVConverterStopped();
    // The frame event, on the worker thread: the overlay of the running job.
    void AVConverterVideoFrame(TAVVideoFrame& frame);
    // The step after every finished, failed or stopped job (TimerInfoAfter): the output is probed, the
    // info texts loaded, and the next job starts unless the batch ends there.
    void AfterJobEnded();
    // Every three seconds while a job converts (TimerStat): the time-left estimate.
    void UpdateTimeLeft();

    // Called when the batch is over (no job left, or it ended after an error, a stop or a refusal).
    std::function<void()> OnBatchEnded;
    // Called on the main thread for each job once the engine is filled for it and its overlay is chosen,
    // just before the engine starts. Returning false leaves the job unconverted (nothing is opened or
    // written, its row is unchecked) and the batch goes on with the next checked job; a join or an
    // addition ends there. Lets a front end show what a job would be run with.
    std::function<bool(const TAVConverter& engine, const TOverlayJob& overlay)> BeforeEngineStarts;

    // What happened in this driver's runs, for front ends that report it.
    struct TOutcome {
        int Row = -1;
        bool Completed = false;
        bool Stopped = false;
        std::string Error;
        std::string Notice;    // a completed job's note: where its source was damaged
        bool Skipped = false;  // its output existed and the answer was to skip it
        double Seconds = 0;    // from its start to its end
    };
    const std::vector<TOutcome>& Outcomes() const { return FOutcomes; }
    bool Refused() const { return FRefused; }  // a batch that did not start (wrong sources for the action)

    int64_t TotalMs = 0;
    int64_t DoneMs = 0;
    TTimeLeftEstimator TimeLeft;
    TProgressThrottle ProgressDue;
    TFrameOverlay& Overlay() { return FOverlay; }
    // Whether the step after a job is still due (the pause between jobs).
    bool AfterJobPending() const { return FTimerInfoAfter.isActive(); }
    // The step after the job is not taken (the window closes).
    void CancelAfterJobStep() { FTimerInfoAfter.stop(); }

private:
    bool JoinButtonShown() const;
    int CurrentRow() const;  // row of the job whose ListKey is CurrentJob, or -1
    void StartFirstPendingJob();
    void StartOnePendingJob();
    void EndBatch();
    // Whether the job of row (a checked row) is still to run in this batch: not converting, and not run
    // in this batch yet (the current job counts).
    bool Pending(int row) const;
    // The first checked row from row from on whose job is still to run, leaving out except; -1 when none.
    int NextPendingRow(int from, int except = -1) const;
    // The rows from row from on that are checked and still to run: the jobs of a join or an addition.
    std::vector<int> PendingRows(int from) const;
    // Whether a job other than the one of row waits in this batch.
    bool OtherJobsWaiting(int row) const;
    // An existing output: the front end's answer (or the one it gave for all the rest); false when the job
    // is skipped. Keeping both gives the job its free name.
    bool SettleExistingOutput(int row);
    // The job of row is not run because its output exists: it stays as it was, the batch goes on.
    void SkipExistingOutput(int row, int32_t listKeyBefore);
    // After a failure: whether the batch goes on (asked, unless "Always go on" is on or nothing waits).
    bool GoOnAfterFailure(int row, const std::string& message);
    // The steps of starting a job; those that return false have reported why the job does not start.
    bool ChooseCdOutputFolder();  // false when the user cancelled
    bool LoadJobSubtitles(const TOneFile& job, double sourceFrameRate);
    bool CheckJobCanStart(const TOneFile& job, const std::vector<std::string>& outputs);
    bool FillEngine(TOneFile& job);
    void TakeOverlaySettings(const TOneFile& job);  // the running job's overlay settings
    void ShowJobRunning(TOneFile& job);
    // What the engine gets beyond the job's own settings for the action and the source; false when the
    // batch was refused.
    bool ActionSpecific(TOneFile& job);
    bool SetUpExtraction(const TOneFile& job);
    bool SetUpJoinCopy(TOneFile& job);
    bool SetUpJoinEncode(TOneFile& job);
    bool SetUpAddAudio(TOneFile& job);
    void SetUpCdTrack(const TOneFile& job);
    void SetUpDvdTitle(const TOneFile& job);
    // An audio target for a job without sound: the refusal that names the file; empty otherwise.
    std::string NoSoundRefusal(const TOneFile& job) const;
    void Refuse(const std::string& message);
    void HideTimeLeftAndPreview();
    void ClearJoinFlags(TOneFile& job);
    // The job of row is finished (done, failed or stopped): marked, unchecked (unless joining) when asked,
    // the info step due; goOn: the next checked job starts after it.
    void FinishRow(int row, bool uncheck, bool goOn);
    // The rows that took part in the run of job (a join's other rows) take its state.
    void SetTakingPartState(const TOneFile& job);
    void FreeSourceStreams();  // the DVD title or CD track stream of the run
    // The job of row was filled but is not run (BeforeEngineStarts declined it): undone, the batch goes on.
    void SkipJob(int row);
    void StartEngine();
    // An engine error of a join with encoding names the files instead of quoting the whole graph.
    std::string ReadableError(const std::string& errorMsg, const std::string& lastestErrorLog);
    // The job failed (on the main thread): reported, marked, its broken output removed (unless
    // keepOutputs: the readable part of a source that breaks off stays), the batch ended.
    void FailJob(const std::string& message, bool keepOutputs = false);
    // The files the job of row writes (its output).
    std::vector<std::string> JobOutputs(int row) const;
    // Notes how the outputs look before the engine writes them ...
    void RememberOutputs(const std::vector<std::string>& outputs);
    // ... and after a failure removes those the engine created or changed.
    void RemoveBrokenOutputs();
    // Why a finished conversion is not complete: its source ended well before its known length.
    std::string EndedEarly(const TOneFile& job) const;
    // Where the engine found the sources of the last run damaged, one line per stretch ("<file> damaged
    // between 11.1 s and the end: 8.9 s could not be read"); empty when nothing was.
    // For a "Fit a size" target: the video bit rate from the length after trims and the first of two
    // passes, or the job refused with the smallest size that works. True when the job may start.
    bool SetUpFitSize(TOneFile& job);
    // For a job that levels its loudness: the measuring pass first, into nothing. True when it may start.
    bool SetUpLoudness(const TOneFile& job);
    // After the measuring pass: the job's own options with the level applied. False when it failed.
    bool ApplyMeasuredLoudness();
    void StartSecondPass();
    std::string DamageNotice() const;
    // Whether the preview shows the running job (the front end shows one, the selected row converts).
    void UpdatePreviewShown();

    TJobList& FList;
    TAVConverter& FEngine;
    IBatchFrontEnd& FFront;
    TAppSettings& FSettings;
    TSubtitleRenderer& FRenderer;
    TAVMainThreadInvoker FInvoker;
    TWatermark FWatermark;
    TFrameOverlay FOverlay;
    TOverlayJob FOverlayJob;  // the running job's overlay settings, taken at job start
    std::atomic<bool> FPreviewShown{false};
    // What calls posted to the main thread reach the driver through: cleared when it is destroyed.
    std::shared_ptr<std::atomic<TBatchDriver*>> FPostTarget;
    QTimer FTimerInfoAfter, FTimerStat, FTimerProgress;
    int FLastShownProgress = -1;
    // The job the info step reads after a run, and whether the batch goes on after it.
    struct TFinishedJob {
        int Row = 0;
        bool GoOn = false;
    };
    TFinishedJob FFinished;
    std::vector<TOutcome> FOutcomes;
    bool FRefused = false;
    bool FStartingJob = false;                             // within StartFirstPendingJob
    bool FStartAgain = false;                              // the job it started was not run: the next one is due
    std::unique_ptr<TAVConvertOptions> FInitialOptions;    // the engine's options before any job
    std::set<const TOneFile*> FRunInBatch;                 // the jobs this batch has taken
    std::vector<TFailedJob> FUnaskedFailures;              // failed under "Always go on", listed at the end
    std::optional<TExistingOutput> FExistingOutputForAll;  // the answer for all the rest of this batch
    double FJobStartedAt = 0;
    struct TOutputBefore {
        std::string Path;
        bool Existed = false;
        std::uintmax_t Size = 0;
        std::filesystem::file_time_type Time;
    };
    std::vector<TOutputBefore> FOutputsBefore;
    std::unique_ptr<TDvdStream> FDvdStream;
    std::unique_ptr<TAVStreamRegistration> FDvdRegistration;
    std::unique_ptr<TCdTrackStream> FCdStream;
    std::unique_ptr<TAVStreamRegistration> FCdRegistration;
    // A job made to fit a size runs twice: 1 while its first pass runs, 2 in its second, else 0.
    int FFitSizePass = 0;
    std::string FPassLog;  // the running job's first-pass statistics, removed after the job
    QTimer FTimerSecondPass;
    // A job that levels its loudness first runs a pass that only measures its sound (1 while it runs).
    std::atomic<int> FLoudnessPass{0};
    int FLoudnessTarget = 0;
    struct TKeptForLoudness {
        std::string AudioFilters, OutputFormat;
        TStringList OutputFiles, StreamMaps;
        bool VideoDisable = false, SubtitleDisable = false;
    };
    TKeptForLoudness FLoudnessKept;
    std::mutex FMeasureLock;
    std::string FMeasureLog;  // the measuring pass's log, written on the engine's worker
    std::string FJoinGraph;   // the input graph of the running join with encoding
    std::vector<TJoinPart> FJoinParts;
    std::unique_ptr<TTextStream> FJoinList;  // the concat list of the running join without encoding
    std::unique_ptr<TAVStreamRegistration> FJoinListRegistration;
};
