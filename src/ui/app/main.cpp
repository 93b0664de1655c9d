// SPDX-License-Identifier: GPL-3.0-or-later
// movelta: the desktop program. Files named on the command line are added as jobs. The job list is kept
// in the user's data folder: restored at start, written whenever it changed.
#include "jobs/JobList.h"
#include "jobs/JobListFile.h"
#include "ui/windows/EditWindows.h"
#include "ui/windows/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>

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
    QStringList files = QApplication::arguments().mid(1);
    window.Start(files);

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
