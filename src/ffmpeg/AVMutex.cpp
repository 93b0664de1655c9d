// SPDX-License-Identifier: GPL-3.0-or-later
#include "ffmpeg/AVMutex.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// The lock is a robust, process-shared mutex in POSIX shared memory: uncontended locking costs no
// system call, and a process that dies while holding it does not block the others (the next owner
// makes it consistent again). When shared memory is unavailable, a process-local mutex combined with
// an flock'd lock file does the same job more slowly.
namespace {

struct SharedBlock {
    pthread_mutex_t mutex;
    std::atomic<int> initialized;
};

std::string Name()
{
    return "/movelta-AVMutex-" + std::to_string(getuid());
}

std::string LockPath()
{
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    std::string base = dir && *dir && access(dir, W_OK) == 0 ? dir : "/tmp";
    return base + "/movelta-AVMutex-" + std::to_string(getuid()) + ".lock";
}

SharedBlock* OpenShared()
{
    int fd = shm_open(Name().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    SharedBlock* block = nullptr;
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && (st.st_size >= off_t(sizeof(SharedBlock)) || ftruncate(fd, sizeof(SharedBlock)) == 0)) {
        void* p = mmap(nullptr, sizeof(SharedBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p != MAP_FAILED) {
            block = static_cast<SharedBlock*>(p);
            if (block->initialized.load() != 1) {
                pthread_mutexattr_t attr;
                pthread_mutexattr_init(&attr);
                pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
                pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
                pthread_mutex_init(&block->mutex, &attr);
                pthread_mutexattr_destroy(&attr);
                block->initialized.store(1);
            }
        }
    }
    flock(fd, LOCK_UN);
    close(fd);
    return block;
}

SharedBlock* Shared()
{
    static SharedBlock* block = OpenShared();
    return block;
}

// Fallback: process-local mutex + lock file.
std::mutex gLocal;
int LockFd()
{
    static int fd = open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    return fd;
}

thread_local int gDepth = 0;

}  // namespace

const char* AVMutexPath()
{
    static std::string p = Shared() ? "/dev/shm" + Name() : LockPath();
    return p.c_str();
}

void AVMutexAcquire()
{
    if (gDepth++ > 0)
        return;
    if (SharedBlock* b = Shared()) {
        int r = pthread_mutex_lock(&b->mutex);
        if (r == EOWNERDEAD)
            pthread_mutex_consistent(&b->mutex);
        return;
    }
    gLocal.lock();
    int fd = LockFd();
    if (fd >= 0)
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
}

void AVMutexRelease()
{
    if (--gDepth > 0)
        return;
    if (SharedBlock* b = Shared()) {
        pthread_mutex_unlock(&b->mutex);
        return;
    }
    int fd = LockFd();
    if (fd >= 0)
        flock(fd, LOCK_UN);
    gLocal.unlock();
}
