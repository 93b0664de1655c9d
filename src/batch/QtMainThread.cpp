// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/QtMainThread.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

namespace {

// The calls and their results pass through the queue's own mutex; the wake-up through the event file
// carries nothing, so no object crosses threads inside Qt, where the thread sanitizer cannot see.
class TQtMainThread final : public TAVMainThreadQueue {
public:
    TQtMainThread() : FWake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
        if (FWake < 0)
            throw std::system_error(errno, std::generic_category(), "eventfd");
        FNotifier = std::make_unique<QSocketNotifier>(FWake, QSocketNotifier::Read);
        QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] {
            eventfd_t count;
            eventfd_read(FWake, &count);
            ProcessPending();
        });
    }
    ~TQtMainThread() override
    {
        Close();
        FNotifier.reset();
        close(FWake);
    }

protected:
    void Wake() override { eventfd_write(FWake, 1); }

private:
    int FWake;
    std::unique_ptr<QSocketNotifier> FNotifier;
};

}  // namespace

TAVMainThreadInvoker QtMainThreadInvoker()
{
    if (!QCoreApplication::instance())
        return {};
    return TAVMainThreadInvoker(std::make_shared<TQtMainThread>());
}
