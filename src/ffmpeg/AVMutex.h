// SPDX-License-Identifier: GPL-3.0-or-later
// "AVMutex": the system-wide mutex that serialises FFmpeg set-up, stream initialisation, video and
// subtitle encoding, packet writing and decoder closing across converters and program copies.
// Recursive on one thread; a robust process-shared mutex in shared memory (a dead owner never blocks
// the others), with an flock'd lock file as fallback.
#pragma once

// Path of the lock file shared by all copies of the program.
const char* AVMutexPath();

void AVMutexAcquire();
void AVMutexRelease();

class TAVMutexLock {
public:
    TAVMutexLock() { AVMutexAcquire(); }
    ~TAVMutexLock() { AVMutexRelease(); }
    TAVMutexLock(const TAVMutexLock&) = delete;
    TAVMutexLock& operator=(const TAVMutexLock&) = delete;
};

// Holds "AVMutex" for its scope only when asked to (video encoding takes it, audio encoding not).
class TAVMutexLockIf {
public:
    explicit TAVMutexLockIf(bool take) : FHeld(take)
    {
        if (FHeld)
            AVMutexAcquire();
    }
    ~TAVMutexLockIf()
    {
        if (FHeld)
            AVMutexRelease();
    }
    TAVMutexLockIf(const TAVMutexLockIf&) = delete;
    TAVMutexLockIf& operator=(const TAVMutexLockIf&) = delete;

private:
    const bool FHeld;
};
