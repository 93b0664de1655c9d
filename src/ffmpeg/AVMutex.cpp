// SPDX-License-Identifier: GPL-3.0-or-later
#include "ffmpeg/AVMutex.h"

#include <mutex>

namespace {

std::recursive_mutex& Lock()
{
    // A function-local static is constructed on first use, so the lock exists before any caller
    // can take it.
    static std::recursive_mutex lock;
    return lock;
}

}  // namespace

void AVMutexAcquire()
{
    Lock().lock();
}

void AVMutexRelease()
{
    Lock().unlock();
}
