// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchRun.h"

#include "CliFrontEnd.h"

#include "batch/BatchDriver.h"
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

namespace {

// The signal that asked the batch to stop (SIGINT, SIGTERM, SIGHUP), 0 while none came.
volatile std::sig_atomic_t gInterrupted = 0;

void OnStopSignal(int sig)
{
    if (!gInterrupted)
        gInterrupted = sig;
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// SIGINT, SIGTERM and SIGHUP stop the batch while they are installed.
void InstallStopSignals()
{
    gInterrupted = 0;
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : kStopSignals)
        sigaction(sig, &sa, nullptr);
}

void RestoreStopSignals()
{
    for (int sig : kStopSignals)
        signal(sig, SIG_DFL);
}

}  // namespace

void LoadOwnTargetsOrWarn(TAVProfileList& catalogue)
{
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
    LoadOfferedTargets(Catalogue);
    LoadOwnTargetsOrWarn(Catalogue);
    Menus = BuildConvertMenus(Catalogue);
    TSettingsStore store;
    LoadSettings(store, Settings, Menus);
    Settings.AlwaysGoOn = false;
}

int RunBatch(TBatchDriver& driver, TAVConverter& engine, TCliFrontEnd& front)
{
    bool ended = false;
    driver.OnBatchEnded = [&] {
        ended = true;
        QCoreApplication::quit();
    };
    InstallStopSignals();
    bool interrupted = false;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!gInterrupted || interrupted)
            return;
        interrupted = true;
        if (!driver.StopCurrentJob())
            QCoreApplication::quit();
    });
    watch.start();

    driver.StartConversion();
    if (!ended)
        QCoreApplication::exec();
    engine.WaitFor();
    front.FinishLine();
    RestoreStopSignals();
    return interrupted ? int(gInterrupted) : 0;
}
