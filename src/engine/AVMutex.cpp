/*
 * Serializes a section across threads and across processes of the same user. A recursive mutex
 * orders the threads, and each thread's outermost acquire also takes an exclusive flock on a
 * per-user lock file. That flock is released when the thread's depth falls back to zero.
 */
#include "engine/AVMutex.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
std::recursive_mutex gLocal;
// Nesting depth per thread: only the step from 0 to 1 and the step from 1 to 0 touch the file
// lock.
thread_local int gDepth = 0;

std::string LockPath() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    std::string base = dir && *dir && access(dir, W_OK) == 0 ? dir : "/tmp";
    return base + "/movelta-AVMutex-" + std::to_string(getuid()) + ".lock";
}

int LockFd() {
    // Opened once per process; if the open fails, the -1 is kept and only the mutex is taken.
    static int fd = [] {
        std::string p = LockPath();
        return open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }();
    return fd;
}
}  // namespace

const char* AVMutexPath() {
    static std::string p = LockPath();
    return p.c_str();
}

void AVMutexAcquire() {
    gLocal.lock();
    if (gDepth++ == 0) {
        int fd = LockFd();
        if (fd >= 0)
            while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
}

void AVMutexRelease() {
    if (--gDepth == 0) {
        int fd = LockFd();
        if (fd >= 0) flock(fd, LOCK_UN);
    }
    gLocal.unlock();
}
