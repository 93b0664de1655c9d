// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchRun.h"

#include "CliFrontEnd.h"

#include "batch/BatchDriver.h"
#include "batch/ParallelBatch.h"
#include "jobs/JobList.h"
#include "engine/AVConverter.h"
#include "profiles/ExtraTargets.h"
#include "profiles/OwnTargets.h"
#include "settings/SettingsStore.h"
#include "texts/Messages.h"
#include "texts/TextFormats.h"
#include "settings/SettingsStore.h"

#include <iostream>
#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <functional>
#include <iostream>

namespace {

// The signal that asked the batch to stop (SIGINT, SIGTERM, SIGHUP), 0 while none came.
volatile std::sig_atomic_t gInterrupted = 0;

// Keeps only the first signal, so a second SIGINT while the batch stops does not change the number
// returned. The handler only stores the number; the stopping itself is done by the timer in
// RunUntilEnded on the event loop.
void OnStopSignal(int sig)
{
    if (!gInterrupted)
        gInterrupted = sig;
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// SIGINT, SIGTERM and SIGHUP stop the batch while they are installed.
void InstallStopSignals()
{
    // Cleared before each batch so a signal from an earlier run does not stop this one.
    gInterrupted = 0;
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    // No further signals are blocked while the handler runs, and no sa_flags are set.
    sigemptyset(&sa.sa_mask);
    for (int sig : kStopSignals)
        sigaction(sig, &sa, nullptr);
}

void RestoreStopSignals()
{
    // Each signal goes back to its default action, so after the batch a SIGINT ends the program as
    // usual.
    for (int sig : kStopSignals)
        signal(sig, SIG_DFL);
}

}  // namespace

void LoadOwnTargetsOrWarn(TAVProfileList& catalogue)
{
    // The own targets' file lies beside the settings file. Only a damaged file is caught here; any
    // other exception from loading goes on to the caller.
    const std::string file = FileBesideSettings(kOwnTargetsFileName);
    try {
        LoadOwnTargets(catalogue, file);
    } catch (const EOwnTargetsDamaged& e) {
        const TMessages messages;
        std::cerr << "warning: " << FillIn(messages[msgOwnTargetsDamaged], {file, e.what()}) << "\n";
    }
}

TCliBatchSetup::TCliBatchSetup()
{
    // The order matters: the menus are built from the whole catalogue, own targets included, and
    // the settings are then loaded against those menus.
    LoadOfferedTargets(Catalogue);
    LoadOwnTargetsOrWarn(Catalogue);
    Menus = BuildConvertMenus(Catalogue);
    TSettingsStore store;
    LoadSettings(store, Settings, Menus);
    // Set after loading, so the value saved by the desktop program never applies to a command-line
    // batch.
    Settings.AlwaysGoOn = false;
}

namespace {

// Runs the batch that start starts until batchEnded is set; a stop signal calls stop (which returns
// false when nothing converts). Returns the stop signal that came, or 0.
int RunUntilEnded(const std::function<void()>& start, const std::function<bool()>& stop, bool& batchEnded,
                  TCliFrontEnd& front)
{
    InstallStopSignals();
    bool interrupted = false;
    // Fires every 50 ms. It drives the progress line and turns the flag set by the signal handler
    // into a stop on the event-loop thread.
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        front.Tick();
        // The interrupted guard calls stop only once per batch, although gInterrupted stays set.
        if (!gInterrupted || interrupted)
            return;
        interrupted = true;
        // When nothing converts, stop returns false and no OnBatchEnded will follow, so the loop
        // is quit here.
        if (!stop())
            QCoreApplication::quit();
    });
    watch.start();
    start();
    // A batch that already ended inside start has set batchEnded; entering exec then would wait
    // with nothing left to quit it.
    if (!batchEnded)
        QCoreApplication::exec();
    front.FinishLine();
    RestoreStopSignals();
    return interrupted ? int(gInterrupted) : 0;
}

}  // namespace

int RunBatch(TBatchDriver& driver, TAVConverter& engine, TCliFrontEnd& front)
{
    bool ended = false;
    driver.OnBatchEnded = [&] {
        ended = true;
        QCoreApplication::quit();
    };
    const int signal =
        RunUntilEnded([&] { driver.StartConversion(); }, [&] { return driver.StopCurrentJob(); }, ended, front);
    // The caller reads the outcomes only after the engine's WaitFor has returned.
    engine.WaitFor();
    return signal;
}

int RunBatch(TParallelBatch& batch, TCliFrontEnd& front)
{
    bool ended = false;
    batch.OnBatchEnded = [&] {
        ended = true;
        QCoreApplication::quit();
    };
    return RunUntilEnded([&] { batch.Start(); }, [&] { return batch.StopAll(); }, ended, front);
}

std::optional<TJobsAtOnce> JobsOption(const std::string& text)
{
    TJobsAtOnce jobs;
    if (TJobsAtOnce::Parse(text, jobs))
        return jobs;
    // The caller turns the empty result into exit status 2.
    std::cerr << "error: --jobs takes auto or a number from 1\n";
    return std::nullopt;
}

bool RunsJobsAtOnce(const TJobList& list, TJobsAtOnce atOnce)
{
    // Joins and additions make one output from several jobs, so they never run jobs at once.
    // Otherwise more than one lane is needed.
    return !list.CombinesJobs() && atOnce.MostLanes() > 1;
}
