// SPDX-License-Identifier: GPL-3.0-or-later
// movelta [--convert] [FILE...]: the desktop program. The job list is kept in the user's data folder:
// restored at start, written whenever it changed. Files named on the command line are added as jobs
// after the kept ones; with --convert the checked jobs start converting at once. Told to end from outside
// (SIGTERM, SIGINT, SIGHUP) it closes as the window's close does, without its question: a conversion
// stops, keeping the part converted so far, and the list is written.
#include "jobs/JobList.h"
#include "jobs/JobListFile.h"
#include "ui/windows/EditWindows.h"
#include "ui/windows/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <exception>

namespace {

// Catches what an event handler let escape and asks whether to go on.
class TApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            qWarning("movelta: an event handler failed: %s", e.what());
        } catch (...) {
            qWarning("movelta: an event handler failed with an unknown exception");
        }
        if (QMessageBox::warning(nullptr, QStringLiteral("Error"), QStringLiteral("Fatal Error - Continue?"),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::No)
            std::exit(1);
        return false;
    }
};

// The end signals reach the event loop through a socket pair: the handler only writes a byte.
int gSignalSockets[2] = {-1, -1};

void OnEndSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(gSignalSockets[0], &byte, 1);
}

void CloseOnEndSignals(TFMain& window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalSockets) != 0)
        return;
    auto* notifier = new QSocketNotifier(gSignalSockets[1], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(gSignalSockets[1], &byte, 1);
        window.CloseWithoutAsking();
    });
    struct sigaction action = {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Movelta"));
    QApplication::setApplicationDisplayName(QStringLiteral("Movelta PRO"));
    QApplication::setDesktopFileName(QStringLiteral("movelta"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("movelta"), QIcon(QStringLiteral(":/movelta.svg"))));

    TFMain window;
    AttachEditWindows(window);
    window.show();
    window.Start();

    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    TJobListStore store(QDir(dataFolder).filePath(QStringLiteral("jobs.jsonl")).toStdString());
    const std::vector<std::string> problems = store.Restore(window.List(), window.List().Messages);
    window.SyncList();
    window.UpdateControls();
    window.RepaintList();
    if (!problems.empty()) {
        QString text;
        for (const std::string& problem : problems)
            text += QString::fromStdString(problem) + QLatin1Char('\n');
        QMessageBox::warning(&window, QApplication::applicationDisplayName(), text.trimmed());
    }
    // The files named on the command line come after the kept jobs.
    QStringList files;
    bool convert = false;
    for (const QString& f : QApplication::arguments().mid(1)) {
        if (f == QLatin1String("--convert"))
            convert = true;
        else if (QFileInfo(f).isFile())
            files << QFileInfo(f).absoluteFilePath();
    }
    window.AddFiles(files);
    CloseOnEndSignals(window);
    if (convert)
        QTimer::singleShot(0, &window, [&window] { window.BtnStartConvertClick(); });
    // Written within a second of a change (a job that converts is saved as converting, so a crash
    // leaves it interrupted), and once more at the end.
    auto save = [&] {
        try {
            store.SaveIfChanged(window.List());
        } catch (const std::exception& e) {
            qWarning("movelta: %s", e.what());
        }
    };
    QTimer saving;
    QObject::connect(&saving, &QTimer::timeout, save);
    saving.start(1000);
    const int status = QApplication::exec();
    save();
    return status;
}
