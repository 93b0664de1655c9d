// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/QtMainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <exception>

TAVMainThreadInvoker QtMainThreadInvoker()
{
    return [](const std::function<void()>& call) {
        QCoreApplication* app = QCoreApplication::instance();
        // Without an application object, or when already on its thread, the call runs directly,
        // since a blocking queued call into the same thread would never return.
        if (!app || QThread::currentThread() == app->thread()) {
            call();
            return;
        }
        // Exceptions are caught on the application thread and rethrown on the caller's, while the
        // blocking connection keeps the captured references alive.
        std::exception_ptr failure;
        QMetaObject::invokeMethod(
            app,
            [&] {
                try {
                    call();
                } catch (...) {
                    failure = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (failure)
            std::rethrow_exception(failure);
    };
}
