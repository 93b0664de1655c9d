// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/BatchDriver.h"

#include "cd/CdTrackStream.h"
#include "dvd/DvdStream.h"
#include "jobs/OutputChoice.h"
#include "batch/FitSize.h"
#include "batch/Loudness.h"
#include "profiles/ExtraTargets.h"
#include "engine/AVConverter.h"
#include "engine/AVConvertOptions.h"
#include "ffmpeg/StreamProtocol.h"
#include "base/StringFormat.h"
#include "jobs/EditForms.h"
#include "batch/JobEngineFill.h"
#include "jobs/JobList.h"
#include "jobs/OutputNaming.h"
#include "batch/JoinGraph.h"
#include "texts/Messages.h"
#include "jobs/ProbeSummary.h"
#include "texts/TextFormats.h"
#include "profiles/AVProfile.h"
#include "subtitles/SubtitleReader.h"
#include "subtitles/SubtitleRenderer.h"

#include <algorithm>
#include <filesystem>
#include <limits>

namespace fs = std::filesystem;

namespace {

// A conversion that ends more than this (or a tenth of the length) before the source's known end failed.
constexpr int64_t kEndedEarlyMs = 2000;

void ReplaceAll(std::string& text, const std::string& what, const std::string& with)
{
    // Searching again after the inserted text keeps a replacement that contains what from being
    // replaced again. "%1%1" with "%1" replaced by "x" gives "xx".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

}  // namespace

// FPostTarget is a shared atomic pointer to this driver. Posted preview calls hold their own copy
// of it and find it null once the destructor has run.
TBatchDriver::TBatchDriver(TJobList& list, TAVConverter& engine, IBatchFrontEnd& frontEnd, TAppSettings& settings,
                           TSubtitleRenderer& renderer, TAVMainThreadInvoker invoker)
    : FList(list), FEngine(engine), FFront(frontEnd), FSettings(settings), FRenderer(renderer),
      FInvoker(std::move(invoker)), FOverlay(renderer, FWatermark),
      FPostTarget(std::make_shared<std::atomic<TBatchDriver*>>(this))
{
    // The application defaults are set before the snapshot, so FInitialOptions holds them.
    // FillEngine restores them before every job.
    FEngine.ConvertOptions().SetApplicationDefaults();
    FInitialOptions = std::make_unique<TAVConvertOptions>();
    ResetToInitialOptions(*FInitialOptions, FEngine.ConvertOptions());
    FInitialOptions->Synchronous = FEngine.ConvertOptions().Synchronous;
    if (FInvoker)
        FEngine.SetMainThreadInvoker(FInvoker);
    FEngine.OnProgress = [this](TAVConverter*) { AVConverterProgress(); };
    FEngine.OnComplete = [this](TAVConverter*) { AVConverterComplete(); };
    FEngine.OnStopped = [this](TAVConverter*) { AVConverterStopped(); };
    FEngine.OnVideoFrame = [this](TAVConverter*, TAVVideoFrame& frame) { AVConverterVideoFrame(frame); };
    // The log is collected only during a loudness measuring run. FMeasureLock pairs with the locks
    // in SetUpLoudness and ApplyMeasuredLoudness, which clear and parse the log.
    FEngine.OnLog = [this](TAVConverter*, int, const std::string& text) {
        if (FLoudnessPass == 1) {
            std::lock_guard<std::mutex> lock(FMeasureLock);
            FMeasureLog += text;
        }
    };
    FEngine.OnError = [this](TAVConverter*, const std::string& msg, const std::string& log, bool& handled) {
        AVConverterError(msg, log, handled);
    };
    // On the worker: a copy of the picture goes to the main thread, and the worker goes on.
    FOverlay.ShowPreview = [this](const QImage& picture, double pixelAspect) {
        // The shared pointer is captured by value, so the atomic outlives the driver.
        // picture.copy() gives the main thread its own pixels.
        FInvoker.Post([target = FPostTarget, copy = picture.copy(), pixelAspect] {
            // The target is null when the driver was destroyed before the posted call ran; the
            // call then does nothing.
            if (TBatchDriver* self = *target) {
                self->FFront.SetPreviewVisible(true);
                self->FFront.ShowPreviewFrame(copy, pixelAspect);
            }
        });
    };

    // This timer repeats, but AfterJobEnded stops it first, so it runs once per start. FinishRow
    // starts it with the front end's pause between jobs.
    FTimerInfoAfter.setInterval(1000);
    FTimerInfoAfter.setSingleShot(false);
    QObject::connect(&FTimerInfoAfter, &QTimer::timeout, [this] { AfterJobEnded(); });
    FTimerSecondPass.setSingleShot(true);
    // The second pass starts from the event loop with a zero delay, after AVConverterComplete has
    // returned, not from inside the engine's completion callback.
    FTimerSecondPass.setInterval(0);
    QObject::connect(&FTimerSecondPass, &QTimer::timeout, [this] { StartSecondPass(); });
    FTimerStat.setInterval(3000);
    QObject::connect(&FTimerStat, &QTimer::timeout, [this] { UpdateTimeLeft(); });
    FTimerProgress.setInterval(100);
    // Every 100 ms ProgressDue is ticked. AVConverterProgress asks TakeDue before doing anything.
    QObject::connect(&FTimerProgress, &QTimer::timeout, [this] { ProgressDue.Tick(); });
    FTimerProgress.start();
}

TBatchDriver::~TBatchDriver()
{
    // Every engine callback is cleared, so an engine that outlives the driver calls nothing on it.
    FEngine.OnProgress = nullptr;
    FEngine.OnComplete = nullptr;
    FEngine.OnStopped = nullptr;
    FEngine.OnVideoFrame = nullptr;
    FEngine.OnError = nullptr;
    FEngine.OnLog = nullptr;
    *FPostTarget = nullptr;
}

TExistingOutput AnswerForExistingOutput(IBatchFrontEnd& front, std::optional<TExistingOutput>& forAllTheRest,
                                        const std::string& output, const std::string& freeName)
{
    // Once the user ticked the choice for all, every later existing output gets the same answer
    // without asking. StartConversion forgets it.
    if (forAllTheRest)
        return *forAllTheRest;
    bool forAll = false;
    const TExistingOutput answer = front.AskExistingOutput(output, freeName, forAll);
    if (forAll)
        forAllTheRest = answer;
    return answer;
}

bool TBatchDriver::JoinButtonShown() const
{
    return FList.UpdateControls().JoinVisible;
}

int TBatchDriver::CurrentRow() const
{
    // Returns -1 when no job is current; otherwise the list row that GetListaPoz gives for
    // CurrentJob.
    return FList.CurrentJob < 0 ? -1 : FList.GetListaPoz(FList.CurrentJob);
}

void TBatchDriver::EndBatch()
{
    if (!FUnaskedFailures.empty()) {
        // The failures are moved out before they are shown. A moved-from vector is valid but
        // unspecified, so clear makes it empty.
        const std::vector<TFailedJob> failed = std::move(FUnaskedFailures);
        FUnaskedFailures.clear();
        FFront.ShowFailedJobs(failed);
    }
    FFront.ApplyControls(FList.UpdateControls());
    if (OnBatchEnded)
        OnBatchEnded();
}

void TBatchDriver::Refuse(const std::string& message)
{
    // FRefused records that the batch ended by refusal. StartConversion resets it.
    FRefused = true;
    FFront.ShowMessage(message);
    FList.BatchRunning = false;
    EndBatch();
}

void TBatchDriver::StartConversion()
{
    FRefused = false;
    // Every run starts with no job marked as run, no failures collected, and no remembered answer
    // for existing outputs.
    FRunInBatch.clear();
    FUnaskedFailures.clear();
    FExistingOutputForAll.reset();
    StartFirstPendingJob();
}

void TBatchDriver::ConvertNextJob()
{
    // A join or an addition is one run: nothing follows it.
    if (FList.CombinesJobs()) {
        // After a combined run, every row is unchecked, so the rows it took are not offered again.
        FList.SetAllChecked(false);
        EndBatch();
        return;
    }
    StartFirstPendingJob();
}

void TBatchDriver::StartFirstPendingJob()
{
    // A job that is not run (skipped, declined) goes on to the next one at once: this loop takes it
    // instead of a call within the call, so that thousands of such jobs do not pile up on the stack.
    if (FStartingJob) {
        // A nested call, for example SkipJob calling ConvertNextJob from inside
        // StartOnePendingJob, only sets FStartAgain. The loop below then takes the next job.
        FStartAgain = true;
        return;
    }
    struct TStarting {
        bool& flag;
        explicit TStarting(bool& f) : flag(f) { flag = true; }
        ~TStarting() { flag = false; }
    } starting(FStartingJob);
    do {
        FStartAgain = false;
        StartOnePendingJob();
    } while (FStartAgain);
}

void TBatchDriver::StartOnePendingJob()
{
    // The cue cursor and CurrentJob are reset before the search, so a batch that has nothing left
    // does not keep the previous job as current.
    FOverlay.ResetCueCursor();
    FList.CurrentJob = -1;
    const int row = NextPendingRow(0);
    if (row < 0) {
        EndBatch();
        return;
    }
    FOutputsBefore.clear();
    FList.CurrentJob = row;
    // A front end may have set the job's output itself: the list's names follow it.
    FList.RefreshPaths(row);
    TOneFile& job = FList.GetOneFile(row);
    // The job is recorded by address, so Pending does not pick it again in this batch, even though
    // a failed job stays checked.
    FRunInBatch.insert(&job);
    TEditForms forms = WczytajDoFormy(job);
    // The CD output folder is asked for once per list. Cancelling the dialog ends the batch.
    if (job.IsAudioCD && FList.CDOutputFolder.empty() && !ChooseCdOutputFolder()) {
        EndBatch();
        return;
    }

    FList.BatchRunning = true;
    FFront.ApplyControls(FList.UpdateControls());
    FList.PreviewStopped = true;
    FFront.PrepareForJob();
    // Pending events are processed here so the front end can show the prepared state before the
    // engine is filled.
    FFront.ProcessPendingEvents();

    // From here on the job is the running one: a failure before the engine starts is reported for it.
    const int32_t listKeyBefore = job.ListKey;
    // ListKeyBefore is kept so that SkipExistingOutput can give the job back its key when its
    // output is skipped.
    job.ListKey = FList.CurrentJob;
    FJobStartedAt = SteadySeconds();
    // Each failing check below has already reported the failure through FailJob or Refuse, which
    // decide how the batch goes on.
    if (!LoadJobSubtitles(job, forms.SourceFrameRate))
        return;
    // The outputs are checked against the list's sources before SettleExistingOutput, and read
    // again at 991 because the choice to keep both files renames the output.
    if (!CheckJobCanStart(job, JobOutputs(row)))
        return;
    if (!SettleExistingOutput(row)) {
        SkipExistingOutput(row, listKeyBefore);
        return;
    }
    const std::vector<std::string> outputs = JobOutputs(row);
    FOverlay.ResetFrameCounter();
    job.JoinDuration = 0;
    job.Opcje.Started = 1;
    if (!FillEngine(job))
        return;
    TakeOverlaySettings(job);
    // BeforeEngineStarts may veto a job that is fully set up. The job is then unchecked and the
    // next one starts.
    if (BeforeEngineStarts && !BeforeEngineStarts(FEngine, FOverlayJob)) {
        SkipJob(row);
        return;
    }
    // The outputs' state is recorded right before the engine starts, so RemoveBrokenOutputs can
    // tell which files the run created or changed.
    RememberOutputs(outputs);
    ShowJobRunning(job);
    StartEngine();
}

bool TBatchDriver::Pending(int row) const
{
    const TOneFile& job = FList.GetOneFile(row);
    // The current row stays pending even though it is in FRunInBatch. So PendingRows(CurrentJob)
    // includes it until ShowJobRunning sets Converting.
    return !job.Converting && (row == FList.CurrentJob || !FRunInBatch.count(&job));
}

int TBatchDriver::NextPendingRow(int from, int except) const
{
    // Only the checked rows are looked at.
    int row = FList.NextCheckedRow(from);
    // Example: rows 1 to 3 are checked, except is 1, and row 2 is converting; the result is 3.
    while (row >= 0 && (row == except || !Pending(row)))
        row = FList.NextCheckedRow(row + 1);
    return row;
}

std::vector<int> TBatchDriver::PendingRows(int from) const
{
    std::vector<int> rows;
    for (int row = NextPendingRow(from); row >= 0; row = NextPendingRow(row + 1))
        rows.push_back(row);
    return rows;
}

bool TBatchDriver::OtherJobsWaiting(int row) const
{
    // True when some pending checked row other than row exists. Without one, a failure asks no
    // question.
    return NextPendingRow(0, row) >= 0;
}

bool TBatchDriver::SettleExistingOutput(int row)
{
    TOneFile& job = FList.GetOneFile(row);
    const std::string output = FList.RunOutput(row);
    std::error_code ec;
    // An error while checking counts as no existing output.
    if (!fs::exists(output, ec))
        return true;
    switch (AnswerForExistingOutput(FFront, FExistingOutputForAll, output, FList.KeepBothOutputName(row))) {
    case TExistingOutput::Replace:
        return true;
    case TExistingOutput::KeepBoth:
        // Keeping both files renames this job's output. RefreshPaths makes the list's names
        // follow.
        job.Opcje.OutputFile = FList.KeepBothOutputName(row);
        FList.RefreshPaths(row);
        return true;
    case TExistingOutput::Skip:
        break;
    }
    // Only Skip returns false.
    return false;
}

void TBatchDriver::SkipExistingOutput(int row, int32_t listKeyBefore)
{
    TOneFile& job = FList.GetOneFile(row);
    job.ListKey = listKeyBefore;
    // The sixth field is true only for this skipped outcome, and its time is 0. The row stays
    // checked but is in FRunInBatch, so the batch does not pick it again.
    FOutcomes.push_back({row, false, false, {}, {}, true, 0});
    FList.BatchRunning = false;
    FFront.RepaintList();
    ConvertNextJob();
}

bool TBatchDriver::ChooseCdOutputFolder()
{
    std::string folder;
    if (!FFront.FolderDialog(folder))
        return false;
    FList.CDOutputFolder = folder;
    // Each CD row's output option is set again now that a folder is known, not only the row that
    // asked.
    for (int i = 0; i < FList.Count(); ++i)
        if (FList.GetOneFile(i).IsAudioCD)
            FList.SetOutputOption(i, "CD", FList.GetOneFile(i).ConvertTo);
    return true;
}

bool TBatchDriver::LoadJobSubtitles(const TOneFile& job, double sourceFrameRate)
{
    // The cues are cleared first, so a job without subtitles draws none left from the previous
    // job.
    FOverlay.Cues.clear();
    if (!job.SubtitleOn)
        return true;
    TSubtitleReader reader;
    // The MicroDVD frame rate is set only when the source's rate is known and positive.
    if (sourceFrameRate > 0)
        reader.MicroDvdFrameRate = sourceFrameRate;
    try {
        reader.LoadTXT(QString::fromStdString(job.SubtitleFile), FOverlay.Cues);
    } catch (const TSubtitleReadError& e) {
        FailJob(std::string(e.what()) + ": " + job.SubtitleFile);
        return false;
    }
    return true;
}

bool TBatchDriver::CheckJobCanStart(const TOneFile& job, const std::vector<std::string>& outputs)
{
    for (const std::string& output : outputs)
        if (!FList.SourceAt(output).empty()) {
            FailJob(kOutputIsSourceMessage + output);
            return false;
        }
    // A trim that starts at or after the known end leaves nothing to convert. An unknown duration
    // (0 or below) skips this check.
    if (job.VideoEdit.Trim && job.Duration > 0 && job.VideoEdit.TrimStart >= job.Duration) {
        FailJob("The trim starts at " + DurationText(job.VideoEdit.TrimStart) + ", after the end of the source (" +
                DurationText(job.Duration) + "): " + job.FileName);
        return false;
    }
    return true;
}

bool TBatchDriver::FillEngine(TOneFile& job)
{
    // Options that a previous job changed, such as join inputs, extraction maps, or loudness
    // filters, are undone by restoring the snapshot taken in the constructor.
    ResetToInitialOptions(FEngine.ConvertOptions(), *FInitialOptions);
    try {
        FillEngineForJob(FEngine, job);
    } catch (const std::exception& e) {
        FailJob(e.what());
        return false;
    }
    try {
        // The steps run in order and stop at the first false one, which has already reported why.
        // An exception frees any DVD or CD stream that ActionSpecific opened.
        return ActionSpecific(job) && SetUpFitSize(job) && SetUpLoudness(job);
    } catch (const std::exception& e) {
        FreeSourceStreams();
        FailJob(e.what());
        return false;
    }
}

void TBatchDriver::TakeOverlaySettings(const TOneFile& job)
{
    FOverlayJob.WatermarkOn = FSettings.WatermarkOn;
    FOverlayJob.WatermarkText = QString::fromStdString(FSettings.WatermarkText);
    // The setting is a percentage. 40 gives an opacity of 0.4.
    FOverlayJob.WatermarkOpacity = FSettings.WatermarkOpacity / 100.0;
    FOverlayJob.SubtitleOn = job.SubtitleOn != 0;
    FOverlayJob.SourceDurationMs = job.Duration;
}

void TBatchDriver::ShowJobRunning(TOneFile& job)
{
    job.ListKey = FList.CurrentJob;
    // Setting Converting makes Pending false for this row and lets the preview and the stop button
    // treat it as running.
    job.Converting = 1;
    job.State = TJobState::Converting;
    job.Reason.clear();
    job.Notice.clear();
    TimeLeft.Reset();
    FTimerStat.start();
    FFront.SetTimeLeft(TimeLeftUnknownText(FList.Messages[msgTimeLeft]), true);
    FFront.RepaintList();
    FFront.SetPreviewVisible(true);
    FRenderer.ResetRunning();
    FLastShownProgress = -1;
    UpdatePreviewShown();
}

void TBatchDriver::SkipJob(int row)
{
    FreeSourceStreams();
    TOneFile& job = FList.GetOneFile(row);
    // When a join has already claimed rows, Converting is cleared on every row, not only on this
    // one.
    if (job.JoinDuration > 0)  // the rows a join took
        for (int i = 0; i < FList.Count(); ++i)
            FList.GetOneFile(i).Converting = 0;
    job.JoinDuration = 0;
    FList.Row(row).Checked = false;
    FList.BatchRunning = false;
    ConvertNextJob();
}

void TBatchDriver::StartEngine()
{
    FEngine.Convert();
}

std::vector<std::string> TBatchDriver::JobOutputs(int row) const
{
    return {FList.RunOutput(row)};
}

void TBatchDriver::RememberOutputs(const std::vector<std::string>& outputs)
{
    // Only JobOutputs' paths are recorded. Size and time are kept to tell later whether the run
    // touched an existing file.
    FOutputsBefore.clear();
    for (const std::string& path : outputs) {
        TOutputBefore before;
        before.Path = path;
        std::error_code ec;
        before.Existed = fs::exists(path, ec);
        if (before.Existed) {
            before.Size = fs::file_size(path, ec);
            before.Time = fs::last_write_time(path, ec);
        }
        FOutputsBefore.push_back(std::move(before));
    }
}

void TBatchDriver::RemoveBrokenOutputs()
{
    for (const TOutputBefore& before : FOutputsBefore) {
        std::error_code ec;
        if (!fs::is_regular_file(before.Path, ec))  // never a device, a pipe or a folder
            continue;
        // A file is removed only if the run created it or changed its size or time. An existing
        // output left untouched survives a failure.
        bool changed = !before.Existed || fs::file_size(before.Path, ec) != before.Size ||
                       fs::last_write_time(before.Path, ec) != before.Time;
        if (changed)
            fs::remove(before.Path, ec);
    }
    // Clearing the list makes a second call remove nothing.
    FOutputsBefore.clear();
}

std::string TBatchDriver::EndedEarly(const TOneFile& job) const
{
    // Joins, added audio, DVD titles and CD tracks are measured otherwise.
    if (job.IsDVD || job.IsAudioCD || job.JoinDuration > 0 || job.Duration <= 0 || JoinButtonShown())
        return {};
    const bool trim = job.VideoEdit.Trim != 0;
    // The end is clipped to the source length. The length of the converted part sets the margin
    // below.
    const int64_t end = trim ? std::min(job.Duration, job.VideoEdit.TrimStop) : job.Duration;
    const int64_t start = trim ? job.VideoEdit.TrimStart : 0;
    const int64_t length = end - start;
    // The converted length counts from the start of the output, that is from the trim's start.
    const int64_t reached = start + static_cast<int64_t>(FEngine.ConvertedDuration() * 1000);
    // Lengths in headers are estimates for some formats: only a clear shortfall counts.
    if (end - reached <= std::max<int64_t>(kEndedEarlyMs, length / 10))
        return {};
    return "The source ended at " + DurationText(reached) + " of " + DurationText(end) + ": " + job.FileName;
}

std::string TBatchDriver::DamageNotice() const
{
    // Times are shown with one decimal: 12.34 becomes "12.3 s".
    const auto seconds = [](double s) { return movelta::Fmt("%.1f s", s); };
    std::string notice;
    for (const TAVConverter::TSourceDamage& d : FEngine.SourceDamage()) {
        std::string text = FList.Messages[msgSourceDamaged];
        ReplaceAll(text, "%1", seconds(d.From));
        // A negative To means the damage runs to the end of the source, and the source-end text is
        // used.
        ReplaceAll(text, "%2", d.To < 0 ? FList.Messages[msgSourceEnd] : seconds(d.To));
        ReplaceAll(text, "%3", seconds(d.Missing));
        // Each damaged region is one line, beginning with its file name.
        notice += (notice.empty() ? "" : "\n") + d.FileName + " " + text;
    }
    return notice;
}

void TBatchDriver::FreeSourceStreams()
{
    // Each registration goes before its stream, because a registration was made from the stream's
    // raw pointer.
    FDvdRegistration.reset();
    FDvdStream.reset();
    FCdRegistration.reset();
    FCdStream.reset();
}

bool TBatchDriver::ActionSpecific(TOneFile& job)
{
    // Join state from a previous job is dropped, so ReadableError does not match a stale graph.
    FJoinGraph.clear();
    FJoinParts.clear();
    FJoinListRegistration.reset();
    FJoinList.reset();
    FEngine.ConvertOptions().SetInputOption("safe", "");  // only a join without encoding reads a list
    if (std::string why = NoSoundRefusal(job); !why.empty()) {
        Refuse(why);
        return false;
    }
    // An extraction profile wins over any join action.
    if (job.Opcje.Profile->Extension() == "extract")
        return SetUpExtraction(job);
    // Join and addition actions apply only with more than one checked row. A single row converts
    // normally.
    if (FList.CheckedCount() > 1) {
        switch (FList.ActionIndex) {
        case jaJoinCopy:
            return SetUpJoinCopy(job);
        case jaJoinEncode:
            return SetUpJoinEncode(job);
        case jaAddAudio:
            return SetUpAddAudio(job);
        default:
            break;
        }
    }
    // CD and DVD inputs are replaced by a stream this driver feeds.
    if (job.IsAudioCD)
        SetUpCdTrack(job);
    else if (job.IsDVD)
        SetUpDvdTitle(job);
    return true;
}

bool TBatchDriver::SetUpExtraction(const TOneFile& job)
{
    // The chosen stream is clamped into the probe's range before it is indexed.
    const int stream = std::clamp(job.AudioStream, 0, kMaxProbeStreams - 1);
    const TFFProbe& sound = job.Source.Audio[size_t(stream)];
    const std::string format = ExtractOutputFormat(sound.CodecID, job.Opcje.OutputFile);
    if (format.empty()) {
        Refuse(FillIn(FList.Messages[msgExtractWrongName],
                      {job.FileName, job.Opcje.OutputFile, sound.CodecName, ExtractExtension(sound.CodecID)}));
        return false;
    }
    TAVConvertOptions& o = FEngine.ConvertOptions();
    o.StreamMaps.Clear();
    // Only a stream other than the first is mapped. AudioStream 2 gives the map "0:3"; AudioStream
    // 0 leaves the default.
    if (job.AudioStream > 0)
        o.StreamMaps.Add("0:" + std::to_string(job.AudioStream + 1));
    o.VideoOptions().VideoDisable = true;
    o.SubtitleOptions().SubtitleDisable = true;
    o.AudioOptions().AudioStreamCopy = true;
    o.VideoOptions().VideoStreamCopy = false;
    o.OutputFormat = format;
    return true;
}

std::string TBatchDriver::NoSoundRefusal(const TOneFile& job) const
{
    const bool combined = FList.CombinesJobs() && FList.CheckedCount() > 1;  // joins check their own files
    // A job is refused only when its target is sound-only and the source has no sound or its sound
    // is disabled.
    if (combined || !IsSoundOnlyJob(job) || (job.Source.AudioCount > 0 && !job.Opcje.AudioDisabled))
        return {};
    return FillIn(FList.Messages[msgNoSoundForAudio], {job.FileName, job.ConvertTo});
}

bool TBatchDriver::SetUpJoinCopy(TOneFile& job)
{
    const std::vector<int> rows = PendingRows(FList.CurrentJob);
    std::vector<TCopyClip> clips;
    std::vector<std::string> files;
    for (int i : rows) {
        // Absolute paths are used because the list is read with safe set to 0.
        files.push_back(fs::absolute(FList.GetOneFile(i).FileName).string());
        clips.push_back(ReadCopyClip(files.back()));
    }
    // ReadCopyClip reads each clip once, and JoinCopyRefusal decides from all of them whether they
    // can be joined without encoding.
    if (std::string why = JoinCopyRefusal(clips, FList.Messages); !why.empty()) {
        Refuse(why);
        return false;
    }
    job.Opcje.Started = 1;
    job.Opcje.OutputFile = FList.RunOutput(FList.CurrentJob);
    FList.RefreshPaths(FList.CurrentJob);
    job.ConvertTo = "Video-Matroska Video";
    job.JoinDuration = 0;
    for (int i : rows) {
        TOneFile& j = FList.GetOneFile(i);
        j.Converting = 1;
        j.State = TJobState::Converting;
        // The sum of the clips' durations becomes the join's length. AVConverterProgress uses it
        // as the total.
        job.JoinDuration += j.Duration;
    }
    FFront.RepaintList();
    // One run over all clips: the concat demuxer reads them in order from a list handed over in memory.
    FJoinList = std::make_unique<TTextStream>(ConcatListText(files));
    FJoinListRegistration = std::make_unique<TAVStreamRegistration>(FJoinList.get());
    TAVConvertOptions& o = FEngine.ConvertOptions();
    o.InputFormats.Clear();
    o.InputFormats.Add("concat");
    o.SetInputOption("safe", "0");  // the list names files by their full paths
    FEngine.InputFiles.Clear();
    FEngine.InputFiles.Add(FJoinListRegistration->Url());
    FEngine.OutputFiles.Clear();
    FEngine.OutputFiles.Add(job.Opcje.OutputFile);
    o.OutputFormat = "matroska";
    o.StreamMaps.Clear();
    o.VideoOptions().VideoDisable = false;
    o.SubtitleOptions().SubtitleDisable = true;
    o.DataOptions().DataDisable = true;
    o.VideoOptions().VideoStreamCopy = true;
    o.AudioOptions().AudioStreamCopy = true;
    o.FilterOptions().VideoBitstreamFilters.clear();
    o.StartTime = 0;  // a trim of the first clip is no trim of the join
    // The largest recording time puts no limit on the join's length.
    o.RecordingTime = std::numeric_limits<int64_t>::max();
    return true;
}

bool TBatchDriver::SetUpJoinEncode(TOneFile& job)
{
    TAVConvertOptions& o = FEngine.ConvertOptions();
    TAVCustomVideoProfile& profile = *job.Opcje.Profile;
    job.Opcje.Started = 1;
    job.JoinDuration = 0;
    o.StreamMaps.Clear();
    o.InputFormats.Clear();
    o.InputFormats.Add("lavfi");
    o.AudioOptions().AudioStreamCopy = false;
    o.VideoOptions().VideoStreamCopy = false;
    // PendingRows starts at the current row, which is still pending, so the first part is this
    // job's own file.
    const std::vector<int> rows = PendingRows(FList.CurrentJob);
    std::vector<TJoinPart> parts;
    for (int i : rows) {
        const TOneFile& j = FList.GetOneFile(i);
        parts.push_back({fs::absolute(j.FileName).string(), j.Source.VideoCount > 0, j.Source.AudioCount > 0,
                         j.Duration, j.Source.Video[0].Rotation});
    }
    // A picture when the first file has one and the target keeps it; sound when any file has some (the
    // others get silence) and the target keeps it.
    const bool withVideo = job.Source.VideoCount > 0 && !o.VideoOptions().VideoDisable;
    const bool withAudio = !o.AudioOptions().AudioDisable &&
                           std::any_of(parts.begin(), parts.end(), [](const TJoinPart& p) { return p.HasAudio; });
    // The check runs before any row is marked, so a refusal leaves the rows as they were.
    std::string refusal = JoinRefusal(parts, withVideo, withAudio);
    if (!refusal.empty()) {
        Refuse(refusal);
        return false;
    }
    FEngine.InputFiles.Clear();
    // With no frame size in the profile, every part is scaled to the size kept from the first
    // file's upright picture.
    if (withVideo && profile.FrameWidth == 0) {
        const TFFProbe& v = job.Source.Video[0];
        const TFrameSize kept = KeptFrameSize(UprightWidth(v), UprightHeight(v));
        profile.FrameWidth = kept.Width;
        profile.FrameHeight = kept.Height;
    }
    for (int i : rows) {
        TOneFile& j = FList.GetOneFile(i);
        j.Converting = 1;
        j.State = TJobState::Converting;
        job.JoinDuration += j.Duration;
    }
    // FJoinGraph is kept because ReadableError looks for it in the engine's error message.
    FJoinGraph = JoinGraphText(parts, withVideo, withAudio, profile.FrameWidth, profile.FrameHeight);
    FJoinParts = std::move(parts);
    FEngine.InputFiles.Add(FJoinGraph);
    return true;
}

bool TBatchDriver::SetUpAddAudio(TOneFile& job)
{
    TAVConvertOptions& o = FEngine.ConvertOptions();
    o.StreamMaps.Clear();
    if (job.Source.VideoCount == 0) {
        Refuse(FList.Messages[msgAddAudioNeedsOneVideo]);
        return false;
    }
    // The current job supplies the picture as input 0.
    o.StreamMaps.Add("0:0");
    int k = 0;
    // Rows after the current one become inputs 1, 2, and so on, each mapped by its first stream.
    // Two extra rows give 0:0, 1:0 and 2:0.
    for (int i : PendingRows(FList.CurrentJob + 1)) {
        const TOneFile& j = FList.GetOneFile(i);
        if (j.Source.VideoCount > 0) {
            // A second file with video refuses the whole addition.
            Refuse(FList.Messages[msgAddAudioNeedsOneVideo]);
            return false;
        }
        ++k;
        o.StreamMaps.Add(std::to_string(k) + ":0");
        FEngine.InputFiles.Add(j.FileName);
    }
    job.Opcje.Started = 1;
    return true;
}

void TBatchDriver::SetUpCdTrack(const TOneFile& job)
{
    // The track's own sectors as a WAV stream: reading ends at the track's end, on a stop, and at a
    // sector that cannot be read. A trim of the job counts from the track's start.
    TAVConvertOptions& o = FEngine.ConvertOptions();
    o.StreamMaps.Clear();
    o.InputFormats.Clear();
    o.InputFormats.Add("wav");
    // Any previous stream and its registration go before the new stream is made.
    FreeSourceStreams();
    FCdStream = TCdTrackStream::ForTrackTimes(job.CDDrive, job.TrackStart, job.TrackEnd);
    FCdRegistration = std::make_unique<TAVStreamRegistration>(FCdStream.get());
    FEngine.InputFiles.Clear();
    FEngine.InputFiles.Add(FCdRegistration->Url());
}

void TBatchDriver::SetUpDvdTitle(const TOneFile& job)
{
    TAVConvertOptions& o = FEngine.ConvertOptions();
    FEngine.InputFiles.Clear();
    FreeSourceStreams();
    FDvdStream = std::make_unique<TDvdStream>(job.Source.DVDPath, job.Source.DVDTitle, 1, job.Source.DVDFromChapter,
                                              job.Source.DVDToChapter);
    FDvdRegistration = std::make_unique<TAVStreamRegistration>(FDvdStream.get());
    FEngine.InputFiles.Add(FDvdRegistration->Url());
    o.DataOptions().DataDisable = true;
    o.SubtitleOptions().SubtitleDisable = true;
    o.StreamMaps.Clear();
    // Explicit maps are set only when an audio track other than the first, or a subtitle, was
    // chosen. The audio index is clamped before Audio is read.
    if (job.Source.DVDAudioID > 0 || job.Source.DVDSubtitleID >= 0) {
        int a = std::clamp(job.Source.DVDAudioID, 0, kMaxProbeStreams - 1);
        o.StreamMaps.Add("0:1");
        o.StreamMaps.Add(Format("0:%d", job.Source.Audio[size_t(a)].StreamIndex));
    }
}

void TBatchDriver::HideTimeLeftAndPreview()
{
    FFront.SetTimeLeft(TimeLeftUnknownText(FList.Messages[msgTimeLeft]), false);
    FFront.SetPreviewVisible(false);
}

void TBatchDriver::ClearJoinFlags(TOneFile& job)
{
    if (job.JoinDuration > 0) {
        job.JoinDuration = 0;
        // The final state is copied while the Converting flags still mark the rows that took part;
        // only after that are they cleared.
        SetTakingPartState(job);
        for (int i = 0; i < FList.Count(); ++i)
            FList.GetOneFile(i).Converting = 0;
    }
}

void TBatchDriver::SetTakingPartState(const TOneFile& job)
{
    for (int i = 0; i < FList.Count(); ++i) {
        TOneFile& other = FList.GetOneFile(i);
        // Every row still converting, other than the job itself, takes the job's state, reason and
        // notice.
        if (&other != &job && other.Converting) {
            other.State = job.State;
            other.Reason = job.Reason;
            other.Notice = job.Notice;
        }
    }
}

bool TBatchDriver::SetUpFitSize(TOneFile& job)
{
    FFitSizePass = 0;
    TAVConvertOptions& o = FEngine.ConvertOptions();
    const int64_t target = FitSizeBytes(job.Opcje.Profile->Options);
    const bool combined = FList.CombinesJobs() && FList.CheckedCount() > 1;
    // Fitting to a size applies only to a single job with a picture and a positive target.
    if (target <= 0 || combined || job.Source.VideoCount <= 0 || o.VideoOptions().VideoDisable)
        return true;
    int64_t length = job.Duration;
    if (job.VideoEdit.Trim) {
        // Example: duration 120000 ms and a trim from 30000 to 200000 gives stop 120000 and length
        // 90000.
        const int64_t stop = job.Duration > 0 ? std::min(job.VideoEdit.TrimStop, job.Duration) : job.VideoEdit.TrimStop;
        length = stop - job.VideoEdit.TrimStart;
    }
    const bool sound = job.Source.AudioCount > 0 && !o.AudioOptions().AudioDisable;
    const TFitSizePlan plan = PlanFitSize(target, length, sound ? o.AudioOptions().Bitrate : 0);
    // When even the smallest result exceeds the target, the job fails and names both sizes.
    if (!plan.Fits) {
        FailJob(FillIn(FList.Messages[msgFitSizeTooSmall],
                       {job.FileName, MegabytesText(target), DurationText(length), MegabytesText(plan.SmallestBytes)}));
        return false;
    }
    o.VideoOptions().Bitrate = static_cast<int32_t>(plan.VideoBitrate);
    FPassLog = PassLogFile(job.Opcje.OutputFile);
    // The first pass writes its statistics to FPassLog. AfterJobEnded removes that file.
    o.SetAdvancedOption("stats", FPassLog);
    o.VideoOptions().SetPass(1);
    FFitSizePass = 1;
    return true;
}

bool TBatchDriver::SetUpLoudness(const TOneFile& job)
{
    FLoudnessPass = 0;
    TAVConvertOptions& o = FEngine.ConvertOptions();
    FLoudnessTarget = LoudnessTarget(job.Opcje.Profile->Options);
    const bool combined = FList.CombinesJobs() && FList.CheckedCount() > 1;
    // Copied sound passes no filter, so there is nothing to measure or level.
    if (FLoudnessTarget == 0 || combined || job.Source.AudioCount <= 0 || o.AudioOptions().AudioDisable ||
        o.AudioOptions().AudioStreamCopy)
        return true;
    // The settings that the measuring run changes are kept so ApplyMeasuredLoudness can restore
    // them.
    FLoudnessKept = {o.FilterOptions().AudioFilters,
                     o.OutputFormat,
                     FEngine.OutputFiles,
                     o.StreamMaps,
                     o.VideoOptions().VideoDisable,
                     o.SubtitleOptions().SubtitleDisable};
    const std::string& before = FLoudnessKept.AudioFilters;
    o.FilterOptions().AudioFilters = (before.empty() ? "" : before + ",") + LoudnessMeasureFilter(FLoudnessTarget);
    o.VideoOptions().VideoDisable = true;
    o.SubtitleOptions().SubtitleDisable = true;
    // The measuring run decodes sound only and discards its output. OnLog collects the filter's
    // report while FLoudnessPass is 1.
    o.OutputFormat = "null";
    FEngine.OutputFiles.Clear();
    FEngine.OutputFiles.Add("/dev/null");
    o.StreamMaps.Clear();
    if (job.AudioStream > 0)
        o.StreamMaps.Add("0:" + std::to_string(job.AudioStream + 1));
    {
        std::lock_guard<std::mutex> lock(FMeasureLock);
        FMeasureLog.clear();
    }
    FLoudnessPass = 1;
    return true;
}

bool TBatchDriver::ApplyMeasuredLoudness()
{
    // The pass is reset first, so the next run neither collects its log nor starts another
    // measuring pass.
    FLoudnessPass = 0;
    TLoudnessMeasure measured;
    {
        std::lock_guard<std::mutex> lock(FMeasureLock);
        measured = ParseLoudnessReport(FMeasureLog);
    }
    const int row = CurrentRow();
    if (!measured.Valid) {
        FailJob(FillIn(FList.Messages[msgLoudnessUnmeasured], {row >= 0 ? FList.GetOneFile(row).FileName : ""}));
        return false;
    }
    TAVConvertOptions& o = FEngine.ConvertOptions();
    const TKeptForLoudness& kept = FLoudnessKept;
    const std::string level = LoudnessApplyFilter(FLoudnessTarget, measured, o.AudioOptions().AudioSampleRate);
    // The level filter follows the filters kept from before, not the measuring filter, which is
    // dropped.
    o.FilterOptions().AudioFilters = (kept.AudioFilters.empty() ? "" : kept.AudioFilters + ",") + level;
    o.OutputFormat = kept.OutputFormat;
    FEngine.OutputFiles = kept.OutputFiles;
    o.StreamMaps = kept.StreamMaps;
    o.VideoOptions().VideoDisable = kept.VideoDisable;
    o.SubtitleOptions().SubtitleDisable = kept.SubtitleDisable;
    return true;
}

void TBatchDriver::StartSecondPass()
{
    // The first pass's worker has delivered its last event; it ends before the engine runs again.
    FEngine.WaitFor();
    // With both loudness and fit size set, the runs are: measuring, then pass 1 after the loudness
    // is applied, then pass 2 when that run completes.
    if (FLoudnessPass == 1) {
        if (ApplyMeasuredLoudness())
            StartEngine();
        return;
    }
    FFitSizePass = 2;
    FEngine.ConvertOptions().VideoOptions().SetPass(2);
    StartEngine();
}

void TBatchDriver::AVConverterComplete()
{
    // A first pass completing is no job end: the second pass starts from FTimerSecondPass.
    if (FLoudnessPass == 1 || FFitSizePass == 1) {
        FTimerSecondPass.start();
        return;
    }
    // A CD track read up to a sector that could not be read is no complete conversion.
    if (FCdStream && !FCdStream->Error().empty()) {
        bool handled = false;
        // The CD error goes through the error path, so the job fails with the drive's message.
        AVConverterError(FCdStream->Error(), "", handled);
        return;
    }
    int row = CurrentRow();
    TOneFile* j = row >= 0 ? &FList.GetOneFile(row) : nullptr;
    const std::string notice = DamageNotice();
    if (j) {
        // A source that breaks off ends early: the job fails, naming where, but keeps what could be
        // read. Damage that the conversion went past is noted on the completed job.
        if (std::string why = EndedEarly(*j); !why.empty()) {
            // When damage is also noted, the outputs are kept, because the early end comes from
            // the source.
            if (!notice.empty())
                FailJob(why + "\n" + notice, true);
            else
                FailJob(why);
            return;
        }
    }

    // Everything below runs only for a complete and long enough conversion.
    HideTimeLeftAndPreview();
    FList.BatchRunning = false;
    if (j) {
        j->Progress = 100;
        j->Converting = 0;
        j->State = TJobState::Done;
        j->Reason.clear();
        j->Notice = notice;
        ClearJoinFlags(*j);
        // The outputs are now final, so nothing may remove them.
        FOutputsBefore.clear();
        FOutcomes.push_back({row, true, false, {}, notice, false, SteadySeconds() - FJobStartedAt});
        if (!notice.empty())
            FFront.ShowJobNotice(row, notice);
        // A done job is unchecked, except in a combined run, and the batch goes on after the
        // pause.
        FinishRow(row, true, true);
    }
    FTimerStat.stop();
    FFront.PlaySound("complete");
}

void TBatchDriver::AVConverterError(const std::string& errorMsg, const std::string& lastestErrorLog, bool& Handled)
{
    Handled = true;
    auto body = [&] { FailJob(ReadableError(errorMsg, lastestErrorLog)); };
    // When the engine runs on its own thread and a main thread is known, FailJob runs there and
    // this call waits. An exception from it comes back here.
    if (FInvoker && !FEngine.ConvertOptions().Synchronous)
        FInvoker(body);
    else
        body();
}

void TBatchDriver::FailJob(const std::string& message, bool keepOutputs)
{
    FFront.PlaySound("error");
    HideTimeLeftAndPreview();
    FTimerStat.stop();
    FList.BatchRunning = false;
    if (keepOutputs)
        FOutputsBefore.clear();
    else
        RemoveBrokenOutputs();
    int row = CurrentRow();
    FOutcomes.push_back({row, false, false, message, {}, false, SteadySeconds() - FJobStartedAt});
    // With no current row there is no job to mark, so the failure is only shown and the batch
    // ends.
    if (row < 0) {
        FFront.ShowWarning(message);
        EndBatch();
        return;
    }
    TOneFile& j = FList.GetOneFile(row);
    j.Converting = 0;
    j.State = TJobState::Failed;
    j.Reason = message;
    const bool goOn = GoOnAfterFailure(row, message);
    // A failed job is not done: it stays checked, to be run again.
    FinishRow(row, false, goOn);
    // This runs after FinishRow, so the rows that took part copy the Failed state and reason.
    ClearJoinFlags(j);
}

bool TBatchDriver::GoOnAfterFailure(int row, const std::string& message)
{
    // A join or an addition is one run: nothing follows it.
    if (JoinButtonShown()) {
        FFront.ShowWarning(message);
        return false;
    }
    // With AlwaysGoOn, failures are collected unasked. EndBatch shows them together.
    if (FSettings.AlwaysGoOn) {
        FUnaskedFailures.push_back({row, FList.GetOneFile(row).FileName, message});
        return true;
    }
    if (!OtherJobsWaiting(row)) {
        FFront.ShowWarning(message);
        return false;
    }
    bool alwaysGoOn = false;
    const TAfterFailure answer = FFront.AskAfterFailure(message, alwaysGoOn);
    // Ticking always go on applies to this and every later failure.
    if (alwaysGoOn)
        FSettings.AlwaysGoOn = true;
    return answer == TAfterFailure::GoOn;
}

std::string TBatchDriver::ReadableError(const std::string& errorMsg, const std::string& lastestErrorLog)
{
    // A CD read error wins, because it names the sector problem rather than the engine's symptom.
    if (FCdStream && !FCdStream->Error().empty())
        return FCdStream->Error();
    // Only errors that quote the join's filter graph get the probing below. Any other error is
    // returned as it is.
    if (FJoinGraph.empty() || errorMsg.find(FJoinGraph) == std::string::npos)
        return errorMsg;
    FFront.Log(errorMsg);
    if (!lastestErrorLog.empty())
        FFront.Log(lastestErrorLog);
    // The file that cannot be opened any more (changed or replaced since it was added).
    for (const TJoinPart& part : FJoinParts) {
        TProbeResult probe = ProbeFileChecked(part.File);
        if (!probe.Opened || (probe.Info.VideoCount == 0 && probe.Info.AudioCount == 0))
            return "Cannot join \"" + part.File + "\": the file cannot be read any more" +
                   (probe.Error.empty() ? "." : " (" + probe.Error + ").");
    }
    return "The files of the join could not be opened; the filter graph is in the log.";
}

void TBatchDriver::FinishRow(int row, bool uncheck, bool goOn)
{
    // kListKeyDone marks the row as finished, whatever the outcome.
    FList.GetOneFile(row).ListKey = kListKeyDone;
    if (uncheck && !JoinButtonShown())
        FList.Row(row).Checked = false;
    FFront.RepaintList();
    // The row and the go-on choice wait in FFinished until AfterJobEnded runs after the front
    // end's pause.
    FFinished = {row, goOn};
    FTimerInfoAfter.start(FFront.NextJobPauseMs());
}

void TBatchDriver::AVConverterStopped()
{
    FFront.PlaySound("complete");
    HideTimeLeftAndPreview();
    FTimerStat.stop();
    FList.BatchRunning = false;
    int row = CurrentRow();
    // The third field is true only for a stop.
    FOutcomes.push_back({row, false, true, {}, {}, false, SteadySeconds() - FJobStartedAt});
    if (row < 0) {
        EndBatch();
        return;
    }
    // A stopped job keeps what it wrote so far.
    FOutputsBefore.clear();
    TOneFile& j = FList.GetOneFile(row);
    j.Converting = 0;
    j.StoppedByUser = 1;
    j.State = TJobState::Stopped;
    FFront.ApplyControls(FList.UpdateControls());
    // A stop ends the batch.
    FinishRow(row, true, false);
    ClearJoinFlags(j);
}

void TBatchDriver::AfterJobEnded()
{
    // The timer repeats, so it is stopped first to make this run once.
    FTimerInfoAfter.stop();
    FFitSizePass = 0;
    FLoudnessPass = 0;
    // The engine's events are in, but after a stop or an error its worker may still be finishing the
    // output and reading the source stream: it ends before the streams go and the output is probed.
    // It waits for nothing on this thread any more.
    FEngine.WaitFor();
    FreeSourceStreams();
    if (!FPassLog.empty()) {
        RemovePassLog(FPassLog);
        FPassLog.clear();
    }
    const int row = FFinished.Row;
    const bool goOn = FFinished.GoOn;
    // The row is checked against the list, which may have changed during the pause.
    if (row >= 0 && row < FList.Count()) {
        TOneFile& job = FList.GetOneFile(row);
        // The output is probed again so the row shows what was written.
        job.Converted = ProbeFile(job.Opcje.OutputFile);
        FFront.InfoLoaded(row, false);
    }
    // A combined run, or a failure or stop that should not go on, ends the batch.
    if (!JoinButtonShown() && goOn)
        ConvertNextJob();
    else
        EndBatch();
}

void TBatchDriver::SetAction(int index)
{
    // Indexes below jaConvert become jaConvert.
    FList.ActionIndex = std::max(index, int(jaConvert));
    FFront.ApplyControls(FList.UpdateControls());
    FFront.RepaintList();
}

void TBatchDriver::StopJobOrShowInfo(int row)
{
    if (row < 0 || row >= FList.Count())
        return;
    TOneFile& job = FList.GetOneFile(row);
    // Clicking a row that is not converting shows its information instead of stopping anything.
    if (!job.Converting) {
        FFront.InfoLoaded(row, true);
        return;
    }
    StopJob(row);
}

bool TBatchDriver::StopJob(int row)
{
    if (row < 0 || row >= FList.Count() || !FList.GetOneFile(row).Converting)
        return false;
    FFront.InfoLoaded(row, false);
    if (FCdStream)
        FCdStream->Abort();  // a drive retrying a bad sector gives up at once
    FEngine.Stop();
    // The row is unchecked now, except in a combined run, so the stopped job is not picked up
    // again. The Stopped event does the rest.
    FList.BatchRunning = false;
    FFront.ApplyControls(FList.UpdateControls());
    if (!JoinButtonShown())
        FList.Row(row).Checked = false;
    FFront.RepaintList();
    return true;
}

bool TBatchDriver::StopCurrentJob()
{
    return StopJob(CurrentRow());
}

void TBatchDriver::AVConverterProgress()
{
    // Returns unless ProgressDue has a tick due, so the frequent engine events do little.
    if (!ProgressDue.TakeDue())
        return;
    UpdatePreviewShown();
    int jrow = CurrentRow();
    if (jrow < 0)
        return;
    TOneFile& j = FList.GetOneFile(jrow);
    const double converted = FEngine.ConvertedDuration();
    // The total is the summed join length, the engine's duration or, for a CD track, the track's
    // own duration.
    if (j.JoinDuration > 0)
        TotalMs = j.JoinDuration;
    else
        TotalMs = static_cast<int64_t>(FEngine.Duration() * 1000);
    DoneMs = static_cast<int64_t>(converted * 1000);

    int r = jrow;
    TOneFile& rj = FList.GetOneFile(r);
    if (rj.IsAudioCD)
        TotalMs = rj.Duration;

    // Without a known length the row keeps the percentage it shows.
    if (TotalMs > 0) {
        // 100 only once the job is done: a failure while the file is finished never showed as done.
        rj.Progress = static_cast<int32_t>(std::clamp<int64_t>(DoneMs * 100 / TotalMs, 0, 99));
        // The list is repainted only when the shown percentage changes.
        if (rj.Progress != FLastShownProgress) {
            FLastShownProgress = rj.Progress;
            FFront.RepaintList();
        }
    }
    // The position text shows for the selected row, and for every checked row of a combined run.
    if (r == FList.Selected() || (FList.CombinesJobs() && FList.Row(r).Checked))
        FFront.SetPositionText(DurationText(DoneMs) + "/" + DurationText(TotalMs));
    FFront.SetTimeLeft(TimeLeft.TimeLeft.empty() ? TimeLeftUnknownText(FList.Messages[msgTimeLeft]) : TimeLeft.TimeLeft,
                       r == FList.Selected());
}

void TBatchDriver::UpdateTimeLeft()
{
    // The timer stops once the batch is no longer running, but this tick is still counted.
    if (!FList.BatchRunning)
        FTimerStat.stop();
    if (auto text = TimeLeft.Tick(SteadySeconds(), DoneMs, TotalMs, FList.Messages[msgTimeLeft]))
        FFront.SetTimeLeft(*text, CurrentRow() >= 0 && FList.Selected() == CurrentRow());
}

void TBatchDriver::UpdatePreviewShown()
{
    const int sel = FList.Selected();
    // The preview is drawn only while the selected row is the one converting.
    FPreviewShown = FFront.ShowsPreview() && sel >= 0 && sel < FList.Count() && FList.GetOneFile(sel).Converting;
}

void TBatchDriver::AVConverterVideoFrame(TAVVideoFrame& frame)
{
    // Each frame works on a copy of the overlay settings with the current preview flag, so
    // FOverlayJob itself is left as it is.
    TOverlayJob job = FOverlayJob;
    job.Show = FPreviewShown;
    FOverlay.AVConverterVideoBuffer(frame, job);
}
