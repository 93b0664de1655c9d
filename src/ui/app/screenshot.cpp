// SPDX-License-Identifier: GPL-3.0-or-later
// movelta-screenshot DIR: starts the main window with a few generated jobs, converts one of them and
// writes pictures of the main window and the info window into DIR, in English and in Polish.
#include "jobs/BatchDriver.h"
#include "jobs/JobList.h"
#include "ui/windows/InfoWindow.h"
#include "ui/windows/JobListView.h"
#include "ui/windows/MainWindow.h"

#include <QApplication>
#include <QIcon>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <iostream>

namespace {

bool Ffmpeg(const QStringList& args)
{
    // Runs ffmpeg found on the PATH, with -y so it may overwrite. False when it cannot start, runs
    // past two minutes or exits with a non-zero code.
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
    return p.waitForFinished(120000) && p.exitCode() == 0;
}

void Wait(int ms)
{
    QElapsedTimer t;
    t.start();
    // Keeps the event loop running rather than sleeping, so timers, playback and repaints go on
    // during the wait.
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool Save(QWidget* w, const QString& file)
{
    // The pause lets pending layout and paint events run before grab renders the widget; the file
    // format follows the .png suffix.
    Wait(300);
    bool ok = w->grab().save(file);
    std::cout << (ok ? "wrote " : "could not write ") << file.toStdString() << std::endl;
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Movelta"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/movelta.svg")));
    QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(out);
    // The temporary folder and the sample files in it are removed when tmp goes out of scope at
    // the end of main.
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    const QString clip = dir + "/holiday_beach.mp4", talk = dir + "/conference_talk.mkv", song = dir + "/song.mp3";
    // Three samples: a 12-second 640x360 clip with a tone (-shortest ends it with the shorter
    // stream), a 40-second 720p clip (-t bounds the endless test sources) and a 30-second MP3.
    if (!Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=12", "-f", "lavfi", "-i",
                 "sine=frequency=440:duration=12", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                 "-shortest", clip}) ||
        !Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25", "-f", "lavfi", "-i", "sine=frequency=220", "-t",
                 "40", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", talk}) ||
        !Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=330:duration=30", "-c:a", "libmp3lame", song})) {
        std::cerr << "movelta-screenshot: ffmpeg could not make the sample files\n";
        return 1;
    }
    // A subtitle file with the clip's base name, written next to it.
    QFile srt(dir + "/holiday_beach.srt");
    srt.open(QIODevice::WriteOnly);
    QTextStream(&srt) << "1\n00:00:01,000 --> 00:00:04,000\nHello\n";
    srt.close();

    TMainOptions options;
    // Settings are read and written in the temporary folder, and sounds are off.
    options.SettingsFile = dir + "/settings.ini";
    options.Sounds = false;
    TFMain window(std::move(options));
    window.resize(1180, 480);
    window.show();
    window.Start({clip, talk, song});
    window.OpenLang(QStringLiteral("english"));

    // The first clip in the preview.
    TJobList& list = window.List();
    window.ListView()->selectRow(0);
    window.BtnPlayClick();
    Wait(2500);
    Save(&window, out + "/main-preview-english.png");
    window.BtnPauseClick();

    // Convert the short clip to the end, then the long one, and watch it.
    auto convertOnly = [&](int row) {
        // Only the given row stays checked, so the batch converts just that job.
        for (int i = 0; i < list.Count(); ++i)
            list.Row(i).Checked = i == row;
        window.ListView()->selectRow(row);
        window.UpdateControls();
        window.BtnStartConvertClick();
    };
    QElapsedTimer t;
    t.start();
    convertOnly(0);
    // The same timer t bounds both waits, so the two loops share one two-minute limit. This one
    // ends when the batch stops and the driver's TimerInfoAfter is no longer active.
    while (t.elapsed() < 120000 && (list.BatchRunning || window.Driver().TimerInfoAfter().isActive()))
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    convertOnly(1);
    // Waits until the second job's Progress reaches 30, with Count() guarding GetOneFile(1).
    while (t.elapsed() < 120000 && list.Count() > 1 && list.GetOneFile(1).Progress < 30)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    Wait(1500);
    // Checking the other rows is only for the picture; row 1 keeps converting.
    for (int i = 0; i < list.Count(); ++i)
        if (i != 1)
            list.Row(i).Checked = true;
    window.RepaintList();
    window.UpdateControls();
    Save(&window, out + "/main-english.png");
    window.OpenLang(QStringLiteral("polish"));
    Save(&window, out + "/main-polish.png");

    // Stop the conversion and show the info window of the first job.
    window.Driver().BtnConv1Click(1);
    Wait(2500);
    window.OpenLang(QStringLiteral("english"));
    window.InfoLoaded(0, true);
    Save(window.InfoWindow(), out + "/info-english.png");
    window.OpenLang(QStringLiteral("polish"));
    Save(window.InfoWindow(), out + "/info-polish.png");
    window.InfoWindow()->hide();
    window.close();
    return 0;
}
