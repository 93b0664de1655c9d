// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/ParallelBatch.h"

#include "engine/AVConverter.h"
#include "jobs/JobList.h"
#include "subtitles/SubtitleRenderer.h"
#include "texts/Messages.h"

#include <QTimer>

#include <algorithm>
#include <filesystem>

namespace {

bool FromDisc(const TOneFile& job)
{
    // Disc jobs never run beside another job (see MayStart).
    return job.IsDVD || job.IsAudioCD;
}

}  // namespace

// What a lane's driver tells its front end reaches the list's front end through here: the lane's row 0
// is the job's row in the list.
class TParallelBatch::TLaneFrontEnd : public IBatchFrontEnd {
public:
    TLaneFrontEnd(TParallelBatch& batch, TLane& lane) : FBatch(batch), FLane(lane) {}

    void ShowMessage(const std::string& text) override { FBatch.FFront.ShowMessage(text); }
    bool SaveDialog(const std::string& suggestion, const std::string& filter, const std::string& defaultExtension,
                    std::string& chosen) override
    {
        return FBatch.FFront.SaveDialog(suggestion, filter, defaultExtension, chosen);
    }
    bool FolderDialog(std::string& chosen) override { return FBatch.FFront.FolderDialog(chosen); }
    void ProcessPendingEvents() override { FBatch.FFront.ProcessPendingEvents(); }
    // A failure's warning waits for the end of the lane's run: then it is decided whether the batch goes on.
    void ShowWarning(const std::string& text) override;
    // The batch's sound is played once, when it ends; a failure's sound at once.
    void PlaySound(const std::string& name) override
    {
        // "complete" is held back here: EndIfIdle plays it once, for the whole batch.
        if (name != "complete")
            FBatch.FFront.PlaySound(name);
    }
    void RepaintList() override;
    void SetTimeLeft(const std::string& text, bool visible) override;
    void SetPositionText(const std::string& text) override
    {
        // Position, preview and frames reach the shared display only from the lane whose job is
        // the selected row, so lanes do not overwrite each other.
        if (Selected())
            FBatch.FFront.SetPositionText(text);
    }
    bool ShowsPreview() const override { return FBatch.FFront.ShowsPreview() && Selected(); }
    int NextJobPauseMs() const override { return FBatch.FFront.NextJobPauseMs(); }
    void SetPreviewVisible(bool visible) override
    {
        if (Selected())
            FBatch.FFront.SetPreviewVisible(visible);
    }
    void ShowPreviewFrame(const QImage& picture, double pixelAspect) override
    {
        if (Selected())
            FBatch.FFront.ShowPreviewFrame(picture, pixelAspect);
    }
    void InfoLoaded(int row, bool show) override;
    void ShowJobNotice(int row, const std::string& notice) override;
    void Log(const std::string& line) override { FBatch.FFront.Log(line); }
    void ShowFailedJobs(const std::vector<TFailedJob>& failed) override;
    // The list's front end answered before the lane took the job (the job writes where it was told).
    TExistingOutput AskExistingOutput(const std::string&, const std::string&, bool&) override
    {
        return TExistingOutput::Replace;
    }

private:
    bool Selected() const;
    TParallelBatch& FBatch;
    TLane& FLane;
};

struct TParallelBatch::TLane {
    // Front is declared before List and so constructed first, which the List constructor needs
    // since it takes Front.
    TLane(TParallelBatch& batch) : Front(batch, *this), List(Front, batch.FCatalogue)
    {
        // Each lane has its own subtitle renderer with a copy of the batch renderer's settings,
        // then calls NapisyCzasChange on it.
        Renderer.Settings = batch.FRenderer.Settings;
        Renderer.NapisyCzasChange();
        if (batch.PrepareEngine)
            batch.PrepareEngine(Engine);
        Driver = std::make_unique<TBatchDriver>(List, Engine, Front, batch.FSettings, Renderer, batch.FInvoker);
        // The driver's end of run comes back to the batch, which collects the lane's results and
        // frees it.
        Driver->OnBatchEnded = [this, &batch] { batch.LaneEnded(*this); };
    }
    TLaneFrontEnd Front;
    TJobList List;
    TAVConverter Engine;
    TSubtitleRenderer Renderer;
    std::unique_ptr<TBatchDriver> Driver;
    TOneFile* Job = nullptr;  // the list's job this lane converts; null when the lane is free
    std::string Warning;      // the warning of its run, shown when the run ends
    std::vector<TFailedJob> Failures;
    size_t OutcomesBefore = 0;  // the driver's outcomes of earlier runs
    bool Ending = false;        // its run ended; the lane is freed on the next turn of the event loop
};

bool TParallelBatch::TLaneFrontEnd::Selected() const
{
    // False when the lane is free or its job has left the list.
    const int row = FBatch.RowOf(FLane.Job);
    return row >= 0 && row == FBatch.FList.Selected();
}

void TParallelBatch::TLaneFrontEnd::ShowWarning(const std::string& text)
{
    // Warnings pile up one per line until LaneEnded shows or asks about them.
    FLane.Warning = FLane.Warning.empty() ? text : FLane.Warning + "\n" + text;
}

void TParallelBatch::TLaneFrontEnd::RepaintList()
{
    // The lane's job state is copied to the list's job before the list repaints.
    FBatch.CopyBack(FLane);
    FBatch.FFront.RepaintList();
}

void TParallelBatch::TLaneFrontEnd::SetTimeLeft(const std::string& text, bool visible)
{
    // The time left is shown for the selected job, or for any job while at most one runs.
    if (Selected() || FBatch.RunningCount() <= 1)
        FBatch.FFront.SetTimeLeft(text, visible);
}

void TParallelBatch::TLaneFrontEnd::InfoLoaded(int, bool show)
{
    FBatch.CopyBack(FLane);
    const int row = FBatch.RowOf(FLane.Job);
    if (row >= 0)
        FBatch.FFront.InfoLoaded(row, show);
}

void TParallelBatch::TLaneFrontEnd::ShowJobNotice(int, const std::string& notice)
{
    FBatch.CopyBack(FLane);
    const int row = FBatch.RowOf(FLane.Job);
    if (row >= 0)
        FBatch.FFront.ShowJobNotice(row, notice);
}

void TParallelBatch::TLaneFrontEnd::ShowFailedJobs(const std::vector<TFailedJob>& failed)
{
    // Each failure is copied with the lane's row replaced by the job's row in the list.
    for (TFailedJob f : failed) {
        f.Row = FBatch.RowOf(FLane.Job);
        FLane.Failures.push_back(f);
    }
}

TParallelBatch::TParallelBatch(TJobList& list, const TAVProfileList& catalogue, IBatchFrontEnd& frontEnd,
                               TAppSettings& settings, const TSubtitleRenderer& renderer, TJobsAtOnce atOnce,
                               TAVMainThreadInvoker invoker)
    : FList(list), FCatalogue(catalogue), FFront(frontEnd), FSettings(settings), FRenderer(renderer), FAtOnce(atOnce),
      FInvoker(std::move(invoker))
{}

TParallelBatch::~TParallelBatch()
{
    for (auto& lane : FLanes) {
        // The callback is cleared first, so stopping engines here never calls LaneEnded on a batch
        // being destroyed; each engine is stopped and waited for.
        lane->Driver->OnBatchEnded = nullptr;
        lane->Engine.Stop();
        lane->Engine.WaitFor();
    }
}

int TParallelBatch::RowOf(const TOneFile* job) const
{
    // -1 for a null job or one no longer in the list.
    for (int row = 0; job && row < FList.Count(); ++row)
        if (&FList.GetOneFile(row) == job)
            return row;
    return -1;
}

int TParallelBatch::RunningCount() const
{
    return int(std::count_if(FLanes.begin(), FLanes.end(), [](const auto& lane) { return lane->Job != nullptr; }));
}

std::vector<const TOneFile*> TParallelBatch::PendingJobs() const
{
    std::vector<const TOneFile*> jobs;
    for (int row = 0; row < FList.Count(); ++row) {
        const TOneFile& job = FList.GetOneFile(row);
        // A job is pending when checked, not converting and not yet taken in this run; FTaken
        // keeps an ended job from being picked again.
        if (FList.Row(row).Checked && !job.Converting && !FTaken.count(&job))
            jobs.push_back(&job);
    }
    return jobs;
}

bool TParallelBatch::MayStart(const TOneFile& job) const
{
    const int running = RunningCount();
    // With nothing running any job may start, even a disc or a picture job in Auto.
    if (running == 0)
        return true;
    if (FromDisc(job))
        return false;
    bool pictureRunning = false;
    // A disc job, or a picture job in Auto, runs alone: nothing starts beside it.
    for (const auto& lane : FLanes)
        if (lane->Job && (FromDisc(*lane->Job) || (FAtOnce.IsAuto() && JobHasPicture(*lane->Job))))
            pictureRunning = true;  // a job that runs alone
    if (pictureRunning)
        return false;
    if (FAtOnce.IsAuto() && JobHasPicture(job))
        return false;
    // Otherwise the lanes of the job's class cap the running jobs: with Count 3 and two running, a
    // third may start.
    return running < FAtOnce.Lanes(JobHasPicture(job));
}

void TParallelBatch::Start()
{
    FTaken.clear();
    FOutcomes.clear();
    FFailures.clear();
    FExistingOutputForAll.reset();
    FStopping = false;
    FRunning = true;
    FList.BatchRunning = true;
    FList.CurrentJob = -1;
    FFront.ApplyControls(FList.UpdateControls());
    FFront.PrepareForJob();
    StartWaitingJobs();
    // Ends at once when no job could start, e.g. when none is checked.
    EndIfIdle();
}

bool TParallelBatch::Admit(TOneFile& job)
{
    const int row = RowOf(&job);
    const std::string output = FList.RunOutput(row);
    auto refuse = [&](const std::string& reason) {
        job.State = TJobState::Failed;
        job.Reason = reason;
        FOutcomes.push_back({row, false, false, reason, {}, false, 0});
        FFront.ShowWarning(reason);
        FFront.RepaintList();
    };
    // The lane's list holds this job alone: the other jobs' sources are looked at here.
    if (!FList.SourceAt(output).empty()) {
        refuse(kOutputIsSourceMessage + output);
        return false;
    }
    std::error_code ec;
    // An error while looking counts as no existing file.
    if (!std::filesystem::exists(output, ec))
        return true;
    const TExistingOutput answer =
        AnswerForExistingOutput(FFront, FExistingOutputForAll, output, FList.KeepBothOutputName(row));
    if (answer == TExistingOutput::KeepBoth)
        job.Opcje.OutputFile = FList.KeepBothOutputName(row);
    if (answer != TExistingOutput::Skip)
        return true;
    // A skipped job records a skipped outcome and stays taken, so it is not offered again.
    FOutcomes.push_back({row, false, false, {}, {}, true, 0});
    return false;
}

TParallelBatch::TLane& TParallelBatch::FreeLane()
{
    // A lane still Ending is not reused, since its driver has not returned yet.
    for (auto& lane : FLanes)
        if (!lane->Job && !lane->Ending)
            return *lane;
    // Lanes are made when needed and kept; unique_ptr keeps each lane at one address, which its
    // front end and the driver callback hold.
    FLanes.push_back(std::make_unique<TLane>(*this));
    return *FLanes.back();
}

void TParallelBatch::StartWaitingJobs()
{
    // The loop stops at the first pending job that may not start, so later jobs never overtake it.
    while (!FStopping) {
        const std::vector<const TOneFile*> pending = PendingJobs();
        if (pending.empty())
            return;
        TOneFile& job = const_cast<TOneFile&>(*pending.front());
        if (!MayStart(job))
            return;
        // Taking the job before Admit keeps a refused or skipped job from being pending again, so
        // the loop moves on.
        FTaken.insert(&job);
        if (!Admit(job))
            continue;
        StartInLane(FreeLane(), job);
    }
}

void TParallelBatch::StartInLane(TLane& lane, TOneFile& job)
{
    lane.Job = &job;
    // Outcomes of this lane's earlier runs are skipped when LaneEnded collects this run's.
    lane.OutcomesBefore = lane.Driver->Outcomes().size();
    lane.Warning.clear();
    lane.Failures.clear();
    // The lane's list is emptied and gets a copy of this job alone, with the main list's settings,
    // so the driver converts its row 0.
    while (lane.List.Count() > 0)
        lane.List.RemoveRow(0);
    lane.List.Messages = FList.Messages;
    lane.List.Default = FList.Default;
    lane.List.OpticalRoots = FList.OpticalRoots;
    lane.List.CDOutputFolder = FList.CDOutputFolder;
    lane.List.ActionIndex = jaConvert;
    lane.List.AddCopyOf(job, true);
    lane.List.Select(0);
    // The list's job is marked converting before the driver starts, so PendingJobs skips it.
    job.Converting = 1;
    job.State = TJobState::Converting;
    job.Progress = 0;
    lane.Driver->StartConversion();
}

void TParallelBatch::CopyBack(TLane& lane)
{
    if (!lane.Job || lane.List.Count() == 0)
        return;
    const TOneFile& from = lane.List.GetOneFile(0);
    TOneFile& to = *lane.Job;
    to.Progress = from.Progress;
    to.Converting = from.Converting;
    to.StoppedByUser = from.StoppedByUser;
    to.State = from.State;
    to.Reason = from.Reason;
    to.Notice = from.Notice;
    to.Converted = from.Converted;
    to.Opcje.OutputFile = from.Opcje.OutputFile;
    to.Opcje.Started = from.Opcje.Started;
    // An audio CD's output folder chosen in the lane is carried back to the list for later CD
    // jobs.
    if (from.IsAudioCD && !lane.List.CDOutputFolder.empty())
        FList.CDOutputFolder = lane.List.CDOutputFolder;
    const int row = RowOf(lane.Job);
    // The check mark is copied back only once the job no longer converts.
    if (row >= 0 && !from.Converting)
        FList.Row(row).Checked = bool(lane.List.Row(0).Checked);
}

void TParallelBatch::LaneEnded(TLane& lane)
{
    CopyBack(lane);
    lane.Job->Converting = 0;
    if (lane.Job->State == TJobState::Converting)  // it never started (a failure before the engine)
        lane.Job->State = TJobState::Waiting;
    const int row = RowOf(lane.Job);
    const auto& outcomes = lane.Driver->Outcomes();
    // Only this run's outcomes are passed on, with the lane's row 0 replaced by the job's row.
    for (size_t i = lane.OutcomesBefore; i < outcomes.size(); ++i) {
        TBatchDriver::TOutcome outcome = outcomes[i];
        outcome.Row = row;
        FOutcomes.push_back(outcome);
    }
    const bool failed = lane.Job->State == TJobState::Failed;
    FFailures.insert(FFailures.end(), lane.Failures.begin(), lane.Failures.end());
    const std::string warning = lane.Warning;
    // Clearing Job before asking the user stops RunningCount from counting this lane; Ending keeps
    // FreeLane from reusing it.
    lane.Job = nullptr;
    lane.Ending = true;
    FFront.RepaintList();
    if (!warning.empty()) {
        // A failure with jobs still to run: go on or stop the batch, as the user says.
        bool alwaysGoOn = false;
        // The user is asked only after a failure while the batch is not stopping and jobs wait;
        // otherwise the warning is just shown.
        if (failed && !FStopping && !PendingJobs().empty()) {
            if (FFront.AskAfterFailure(warning, alwaysGoOn) == TAfterFailure::StopBatch)
                StopAll();
            if (alwaysGoOn)
                FSettings.AlwaysGoOn = true;
        } else {
            FFront.ShowWarning(warning);
        }
    }
    // The lane's driver is still in its own call: the lane is reused from the event loop's next turn.
    QTimer::singleShot(0, &FPosted, [this, &lane] {
        lane.Ending = false;
        StartWaitingJobs();
        EndIfIdle();
    });
}

void TParallelBatch::EndIfIdle()
{
    // The batch ends only when no lane runs or is ending and, unless stopping, no job is pending.
    if (!FRunning || RunningCount() > 0)
        return;
    for (const auto& lane : FLanes)
        if (lane->Ending)
            return;
    if (!FStopping && !PendingJobs().empty())
        return;
    FRunning = false;
    FList.BatchRunning = false;
    FList.CurrentJob = -1;
    if (!FFailures.empty()) {
        const std::vector<TFailedJob> failed = std::move(FFailures);
        // A moved-from vector's state is not promised, so it is cleared to be sure it is empty.
        FFailures.clear();
        FFront.ShowFailedJobs(failed);
    }
    FFront.SetTimeLeft(TimeLeftUnknownText(FList.Messages[msgTimeLeft]), false);
    FFront.SetPreviewVisible(false);
    FFront.ApplyControls(FList.UpdateControls());
    FFront.PlaySound("complete");
    if (OnBatchEnded)
        OnBatchEnded();
}

void TParallelBatch::MessagesChanged()
{
    for (auto& lane : FLanes) {
        // Each lane's time-left caption is switched from its old message to the new one before the
        // messages are copied.
        lane->Driver->TimeLeft.Recaption(lane->List.Messages[msgTimeLeft], FList.Messages[msgTimeLeft]);
        lane->List.Messages = FList.Messages;
    }
}

bool TParallelBatch::StopJob(int row)
{
    for (auto& lane : FLanes)
        if (lane->Job && RowOf(lane->Job) == row)
            return lane->Driver->StopJob(0);
    return false;
}

bool TParallelBatch::StopAll()
{
    FStopping = true;
    bool any = false;
    for (auto& lane : FLanes)
        if (lane->Job)
            any = lane->Driver->StopJob(0) || any;
    // With no job to stop, EndIfIdle is posted so the batch ends from the event loop.
    if (!any)
        QTimer::singleShot(0, &FPosted, [this] { EndIfIdle(); });
    return any;
}
