// SPDX-License-Identifier: GPL-3.0-or-later
// movelta-memory [SECONDS]: the desktop program's main window as a user drives it, with the memory it
// holds at each step: after the start, with a clip selected (its first picture shown), after one
// playback of it, after a batch of ten conversions, and idle SECONDS (default 5) later. Prints one line per step, "step: VmRSS kB VmHWM kB"
// as /proc/self/status gives them (bench/memory reads them).
#include "batch/BatchDriver.h"
#include "jobs/JobList.h"
#include "ui/windows/MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <iostream>

namespace {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), -1 when missing.
long StatusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

void Report(const char* step)
{
    std::cout << step << ": VmRSS " << StatusKb("VmRSS") << " kB VmHWM " << StatusKb("VmHWM") << " kB" << std::endl;
}

void Wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 5;
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    const QString clip = dir + "/clip.mp4";
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-hide_banner", "-loglevel", "error",     "-y",
                  "-f",           "lavfi",     "-i",        "testsrc2=size=1280x720:rate=25:duration=10",
                  "-f",           "lavfi",     "-i",        "sine=frequency=440:duration=10",
                  "-c:v",         "libx264",   "-preset",   "ultrafast",
                  "-c:a",         "aac",       "-shortest", clip});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        std::cerr << "movelta-memory: ffmpeg could not make the clip\n";
        return 1;
    }
    QStringList copies;
    for (int i = 0; i < 10; ++i) {
        copies << dir + QStringLiteral("/copy%1.mp4").arg(i);
        QFile::link(clip, copies.back());
    }

    TMainOptions options;
    options.SettingsFile = dir + "/settings.ini";
    options.Sounds = false;
    TFMain window(std::move(options));
    window.show();
    window.Start();
    Wait(1000);
    Report("started");
    window.AddFiles({clip});
    Wait(1000);
    Report("selected");

    // One playback of 4 seconds.
    window.BtnPlayClick();
    Wait(4000);
    window.BtnPauseClick();
    Wait(500);
    Report("played");

    // Ten conversions in one batch, then the original row selected again.
    window.AddFiles(copies);
    TJobList& list = window.List();
    for (int i = 0; i < list.Count(); ++i)
        list.Row(i).Checked = i > 0;
    window.UpdateControls();
    window.BtnStartConvertClick();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 600000 && (list.BatchRunning || window.Driver().AfterJobPending()))
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (list.BatchRunning) {
        std::cerr << "movelta-memory: the batch did not end\n";
        return 1;
    }
    Report("converted");
    Wait(idleSeconds * 1000);
    Report("idle");
    window.close();
    return 0;
}
