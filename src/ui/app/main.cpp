// SPDX-License-Identifier: GPL-3.0-or-later
// movelta: the desktop program. Files named on the command line are added as jobs.
#include "ui/windows/EditWindows.h"
#include "ui/windows/MainWindow.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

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
    return QApplication::exec();
}
