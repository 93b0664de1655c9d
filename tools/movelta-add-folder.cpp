// SPDX-License-Identifier: GPL-3.0-or-later
// movelta-add-folder FOLDER: the main window (on whatever Qt platform is set, offscreen for benchmarks)
// adds the media files of FOLDER through its Add Folder(s) button, as a user would, then empties the list
// with Remove all. Prints, one "key value" a line:
//   rows            the rows listed after the add
//   add_seconds     from the click to the end of the add
//   add_cpu_seconds the processor time the program used meanwhile (all its threads)
//   longest_stall_ms the longest time the window did not answer (between two turns of its event loop)
//   first_row_ms    when the list first showed a row, from the click
//   row_updates     how many times the shown row count changed during the add
//   save_all_ms, save_one_ms  writing the saved job list of those rows: the first time, and again after
//                   one job changed
//   heap_before_kb, heap_after_kb, heap_removed_kb   memory the program holds (malloc) before the add,
//                   after it and after Remove all
//   rss_before_kb, rss_after_kb, rss_removed_kb      the resident set at the same points (nothing is
//                   trimmed here: what the program gives back itself)
#include "jobs/JobList.h"
#include "jobs/JobListFile.h"
#include "ui/windows/Dialogs.h"
#include "ui/windows/JobListPanel.h"
#include "ui/windows/JobListView.h"
#include "ui/windows/MainWindow.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>
#include <sys/resource.h>

#include <fstream>
#include <iostream>
#include <string>

namespace {

// The folder dialog answers with the folder; nothing else is asked.
class TFolderAnswer : public TDialogs {
public:
    explicit TFolderAnswer(QString folder) : FFolder(std::move(folder)) {}
    QString Folder(QWidget*, const QString&) override { return FFolder; }
    void Information(QWidget*, const QString&, const QString& text) override
    {
        std::cerr << "information: " << text.toStdString() << "\n";
    }
    void Warning(QWidget*, const QString&, const QString& text) override
    {
        std::cerr << "warning: " << text.toStdString() << "\n";
    }

private:
    QString FFolder;
};

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long HeapKb()
{
    return static_cast<long>(mallinfo2().uordblks / 1024);
}

long RssKb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

void Settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: movelta-add-folder FOLDER\n";
        return 2;
    }
    QTemporaryDir settings;
    TMainOptions options;
    options.SettingsFile = settings.filePath(QStringLiteral("settings.ini"));
    options.Dialogs = std::make_shared<TFolderAnswer>(QString::fromLocal8Bit(argv[1]));
    options.Sounds = false;
    options.Drives = [] { return std::vector<std::string>{}; };
    TFMain window(std::move(options));
    window.show();
    window.Start();
    Settle(300);

    const QAbstractItemModel* model = window.ListPanel().View()->model();
    QElapsedTimer clock;
    qint64 lastTurn = 0, longestStall = 0, firstRow = -1;
    int shownRows = 0, rowUpdates = 0;
    QTimer turns;
    turns.setInterval(5);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestStall = std::max(longestStall, now - lastTurn);
        lastTurn = now;
        const int rows = model->rowCount();
        if (rows != shownRows) {
            shownRows = rows;
            ++rowUpdates;
            if (firstRow < 0 && rows > 0)
                firstRow = now;
        }
    });

    const long heapBefore = HeapKb(), rssBefore = RssKb();
    const double cpuBefore = CpuSeconds();
    clock.start();
    turns.start();
    window.Button("BtnAddFolder")->click();
    const double addSeconds = clock.nsecsElapsed() / 1e9;
    const double addCpu = CpuSeconds() - cpuBefore;
    // The last stretch up to the end of the add counts as well.
    longestStall = std::max(longestStall, clock.elapsed() - lastTurn);
    turns.stop();
    const int rows = window.List().Count();
    Settle(200);
    const long heapAfter = HeapKb(), rssAfter = RssKb();

    TJobListStore store(settings.filePath(QStringLiteral("jobs.jsonl")).toStdString());
    QElapsedTimer saving;
    saving.start();
    store.SaveIfChanged(window.List());
    const double saveAll = saving.nsecsElapsed() / 1e6;
    if (rows > 0)
        window.List().GetOneFile(rows / 2).Volume = 100;
    saving.start();
    store.SaveIfChanged(window.List());
    const double saveOne = saving.nsecsElapsed() / 1e6;

    window.Button("BtnRemoveAll")->click();
    store.SaveIfChanged(window.List());  // as the program does within a second of a change
    Settle(200);
    const long heapRemoved = HeapKb(), rssRemoved = RssKb();

    std::cout << "rows " << rows << "\n"
              << "add_seconds " << addSeconds << "\n"
              << "add_cpu_seconds " << addCpu << "\n"
              << "longest_stall_ms " << longestStall << "\n"
              << "first_row_ms " << firstRow << "\n"
              << "row_updates " << rowUpdates << "\n"
              << "save_all_ms " << saveAll << "\nsave_one_ms " << saveOne << "\n"
              << "heap_before_kb " << heapBefore << "\nheap_after_kb " << heapAfter << "\nheap_removed_kb "
              << heapRemoved << "\n"
              << "rss_before_kb " << rssBefore << "\nrss_after_kb " << rssAfter << "\nrss_removed_kb " << rssRemoved
              << std::endl;
    window.close();
    return rows > 0 ? 0 : 1;
}
