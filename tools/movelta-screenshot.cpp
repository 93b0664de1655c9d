// SPDX-License-Identifier: GPL-3.0-or-later
// movelta-screenshot DIR: starts the main window with a few generated jobs, converts one of them and
// writes pictures of the main window (previewing, after a seek while paused, at 1024 x 600, converting),
// the info window and the editing windows into DIR, in English and in Polish; then a list whose rows are
// done, stopped, failed and waiting, the warning of the failure and the question asked before an
// existing output is replaced.
#include "batch/BatchDriver.h"
#include "jobs/JobList.h"
#include "ui/dialogs/AudioEditDialog.h"
#include "ui/dialogs/DvdSelectDialog.h"
#include "ui/dialogs/SubtitleSettingsDialog.h"
#include "ui/dialogs/VideoEditDialog.h"
#include "ui/windows/EditWindows.h"
#include "ui/windows/InfoWindow.h"
#include "ui/windows/JobListPanel.h"
#include "ui/windows/JobListView.h"
#include "ui/windows/MainWindow.h"
#include "ui/windows/PreviewController.h"

#include <QApplication>
#include <QIcon>
#include <QDir>
#include <QMessageBox>
#include <QTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>

#include <iostream>

namespace {

bool Ffmpeg(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
    return p.waitForFinished(120000) && p.exitCode() == 0;
}

void Wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool Save(QWidget* w, const QString& file)
{
    Wait(300);
    bool ok = w->grab().save(file);
    std::cout << (ok ? "wrote " : "could not write ") << file.toStdString() << std::endl;
    return ok;
}

// A DVD folder with two titles (dvdauthor): one of two chapters with two sound streams, and a short one.
QString MakeDvd(const QString& dir)
{
    auto title = [&](const QString& mpg, int seconds, bool twoStreams) {
        const QString d = QString::number(seconds);
        QStringList args{"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25:duration=" + d,
                         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + d};
        if (twoStreams)
            args << "-f"
                 << "lavfi"
                 << "-i"
                 << "sine=frequency=880:sample_rate=48000:duration=" + d;
        args << "-map"
             << "0:v"
             << "-map"
             << "1:a";
        if (twoStreams)
            args << "-map"
                 << "2:a";
        args << "-c:v"
             << "mpeg2video"
             << "-b:v"
             << "2000k"
             << "-g"
             << "12"
             << "-pix_fmt"
             << "yuv420p"
             << "-aspect"
             << "16:9"
             << "-c:a"
             << "ac3"
             << "-b:a"
             << "128k"
             << "-f"
             << "dvd" << mpg;
        return Ffmpeg(args);
    };
    const QString first = dir + "/title1.mpg", second = dir + "/title2.mpg";
    if (!title(first, 8, true) || !title(second, 3, false))
        return {};
    QFile xml(dir + "/dvd.xml");
    xml.open(QIODevice::WriteOnly);
    QTextStream(&xml) << "<dvdauthor dest=\"" << dir << "/dvd\"><vmgm /><titleset><titles>"
                      << "<video format=\"pal\" aspect=\"16:9\" /><audio lang=\"en\" /><audio lang=\"pl\" />"
                      << "<pgc><vob file=\"" << first << "\" chapters=\"0,0:04\" /></pgc>"
                      << "<pgc><vob file=\"" << second << "\" /></pgc>"
                      << "</titles></titleset></dvdauthor>\n";
    xml.close();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VIDEO_FORMAT"), QStringLiteral("PAL"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("dvdauthor"), {QStringLiteral("-x"), dir + "/dvd.xml"});
    return p.waitForFinished(120000) && p.exitCode() == 0 ? dir + "/dvd" : QString();
}

// One window in English and in Polish.
void SaveBothLanguages(TFMain& window, QWidget* w, const QString& out, const QString& name)
{
    window.OpenLang(QStringLiteral("english"));
    w->adjustSize();
    Save(w, out + "/" + name + "-english.png");
    window.OpenLang(QStringLiteral("polish"));
    w->adjustSize();
    Save(w, out + "/" + name + "-polish.png");
    w->hide();
}

// The next message box that opens is saved as a picture, then answered with the button of that text
// (closed when it has none).
void SaveNextBox(const QString& file, const QString& answer)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, file, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll->stop();
        poll->deleteLater();
        Save(box, file);
        for (QAbstractButton* button : box->buttons())
            if (button->text() == answer) {
                button->click();
                return;
            }
        box->close();
    });
    poll->start(100);
}

// Only row is checked, and starts converting.
void StartOnly(TFMain& window, int row)
{
    TJobList& list = window.List();
    for (int i = 0; i < list.Count(); ++i)
        list.Row(i).Checked = i == row;
    window.ListPanel().View()->selectRow(row);
    window.UpdateControls();
    window.BtnStartConvertClick();
}

// Only row is checked; it converts and the batch is waited for (two minutes at most).
void ConvertOnly(TFMain& window, int row)
{
    StartOnly(window, row);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 120000 && (window.List().BatchRunning || window.Driver().AfterJobPending()))
        QApplication::processEvents(QEventLoop::AllEvents, 50);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Movelta"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/movelta.svg")));
    QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(out);
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    const QString clip = dir + "/holiday_beach.mp4", talk = dir + "/conference_talk.mkv", song = dir + "/song.mp3";
    if (!Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=12", "-f", "lavfi", "-i",
                 "sine=frequency=440:duration=12", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                 "-shortest", clip}) ||
        !Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25", "-f", "lavfi", "-i", "sine=frequency=220", "-t",
                 "40", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", talk}) ||
        !Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=330:duration=30", "-c:a", "libmp3lame", song})) {
        std::cerr << "movelta-screenshot: ffmpeg could not make the sample files\n";
        return 1;
    }
    QFile srt(dir + "/holiday_beach.srt");
    srt.open(QIODevice::WriteOnly);
    QTextStream(&srt) << "1\n00:00:01,000 --> 00:00:04,000\nHello\n";
    srt.close();

    TMainOptions options;
    options.SettingsFile = dir + "/settings.ini";
    options.Sounds = false;
    TFMain window(std::move(options));
    TEditWindows edit = AttachEditWindows(window);
    window.resize(1180, 480);
    window.show();
    window.Start({clip, talk, song});
    window.OpenLang(QStringLiteral("english"));

    // The first clip in the preview.
    TJobList& list = window.List();
    window.ListPanel().View()->selectRow(0);
    window.BtnPlayClick();
    Wait(2500);
    Save(&window, out + "/main-preview-english.png");
    window.BtnPauseClick();

    // Paused, a click at 60 % of the position bar: the picture of that time (7.2 s) and its time.
    if (auto* bar = window.findChild<QWidget*>(QStringLiteral("SliderPos"))) {
        window.Preview().SeekTo(bar->width() * 6 / 10);
        Wait(1500);
        Save(&window, out + "/main-seek-english.png");
    }

    // The window on a 1024 x 600 screen, in both languages.
    const QSize wide = window.size();
    window.resize(1024, 600);
    Wait(500);
    Save(&window, out + "/main-1024x600-english.png");
    window.OpenLang(QStringLiteral("polish"));
    Wait(300);
    Save(&window, out + "/main-1024x600-polish.png");
    window.OpenLang(QStringLiteral("english"));
    window.resize(wide);
    Wait(300);

    // Convert the short clip to the end, then the long one, and watch it.
    ConvertOnly(window, 0);
    QElapsedTimer t;
    t.start();
    StartOnly(window, 1);
    while (t.elapsed() < 120000 && list.Count() > 1 && list.GetOneFile(1).Progress < 30)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    Wait(1500);
    for (int i = 0; i < list.Count(); ++i)
        if (i != 1)
            list.Row(i).Checked = true;
    window.RepaintList();
    window.UpdateControls();
    Save(&window, out + "/main-english.png");
    window.OpenLang(QStringLiteral("polish"));
    Save(&window, out + "/main-polish.png");

    // Stop the conversion and show the info window of the first job.
    window.Driver().StopJob(1);
    Wait(2500);
    window.OpenLang(QStringLiteral("english"));
    window.InfoLoaded(0, true);
    Save(window.InfoWindow(), out + "/info-english.png");
    window.OpenLang(QStringLiteral("polish"));
    Save(window.InfoWindow(), out + "/info-polish.png");
    window.InfoWindow()->hide();

    // A list whose rows say what became of their jobs: done, stopped, failed (its source gone), waiting;
    // the warning of the failure, then the question before the done job's output is replaced.
    const QString gone = dir + "/holiday_copy.mp4";
    QFile::copy(clip, gone);
    window.AddFiles({gone});
    QFile::remove(gone);
    window.OpenLang(QStringLiteral("english"));
    SaveNextBox(out + "/failure-english.png", QString());
    ConvertOnly(window, list.Count() - 1);
    window.InfoLoaded(list.Count() - 1, true);
    Save(window.InfoWindow(), out + "/info-failed-english.png");
    window.InfoWindow()->hide();
    for (const QString& language : {QStringLiteral("english"), QStringLiteral("polish")}) {
        window.OpenLang(language);
        list.Row(2).Checked = true;
        list.Row(list.Count() - 1).Checked = true;
        window.ListPanel().View()->selectRow(2);
        window.RepaintList();
        window.UpdateControls();
        Save(&window, out + "/list-states-" + language + ".png");
        SaveNextBox(out + "/replace-question-" + language + ".png", QString::fromStdString(list.Messages[msgSkip]));
        ConvertOnly(window, 0);
    }
    window.OpenLang(QStringLiteral("english"));

    // The editing windows with the first job loaded.
    edit.Audio->Load(list, 0);
    edit.Audio->show();
    SaveBothLanguages(window, edit.Audio, out, "audio-edit");
    if (edit.Video->Load(list, 0)) {
        edit.Video->show();
        Wait(1500);
        SaveBothLanguages(window, edit.Video, out, "video-edit");
    }
    edit.Subtitles->show();
    SaveBothLanguages(window, edit.Subtitles, out, "subtitle-settings");
    const QString dvd = MakeDvd(dir);
    if (!dvd.isEmpty() && edit.Dvd->ShowDVDInfo(dvd.toStdString())) {
        edit.Dvd->show();
        edit.Dvd->BtnPlay->click();
        Wait(1500);
        edit.Dvd->Player->Pause();
        SaveBothLanguages(window, edit.Dvd, out, "dvd-select");
    } else {
        std::cerr << "movelta-screenshot: no DVD for the DVD window\n";
    }
    // Two jobs at once, with the time left for all of them, and the Settings menu that chooses it.
    if (QMenu* settings = window.findChild<QMenu*>(QStringLiteral("MSettings"))) {
        window.OpenLang(QStringLiteral("english"));
        settings->popup(window.mapToGlobal(QPoint(60, 30)));
        if (QMenu* atOnce = window.findChild<QMenu*>(QStringLiteral("MConversionsAtOnceMenu"))) {
            Wait(500);
            atOnce->popup(settings->mapToGlobal(QPoint(settings->width(), 40)));
            Wait(800);
            Save(settings, out + "/settings-menu-english.png");
            Save(atOnce, out + "/conversions-at-once-menu-english.png");
            atOnce->hide();
        }
        settings->hide();
    }
    window.Settings().ConversionsAtOnce = 2;
    for (int i = 0; i < list.Count(); ++i) {
        TOneFile& job = list.GetOneFile(i);
        // The row whose source is gone stays out: its failure would stop the pictures at a warning.
        list.Row(i).Checked = i != 0 && QFile::exists(QString::fromStdString(job.FileName));
        job.Opcje.OutputFile = dir.toStdString() + "/at-once-" + std::to_string(i) + "." +
                               QFileInfo(QString::fromStdString(job.Opcje.OutputFile)).suffix().toStdString();
    }
    window.ListPanel().View()->selectRow(1);
    window.UpdateControls();
    window.BtnStartConvertClick();
    QElapsedTimer atOnce;
    atOnce.start();
    while (atOnce.elapsed() < 60000 && list.Count() > 2 &&
           !(list.GetOneFile(1).Progress >= 15 && list.GetOneFile(2).Progress > 0))
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    Wait(1500);
    window.OpenLang(QStringLiteral("english"));
    Save(&window, out + "/main-jobs-at-once-english.png");
    window.OpenLang(QStringLiteral("polish"));
    Save(&window, out + "/main-jobs-at-once-polish.png");
    window.close();
    return 0;
}
