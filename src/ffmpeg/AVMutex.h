// SPDX-License-Identifier: GPL-3.0-or-later
// "AVMutex": the lock of FFmpeg's one-time global set-up (LoadAVLibraries, UnloadAVLibraries).
// FFmpeg 5.1 keeps every encoder, decoder, filter graph and muxer in its own context and locks its own
// shared tables (codecs whose initialisation is not thread-safe are opened one at a time by FFmpeg
// itself), so conversions need no lock of ours around encoding, packet writing or closing. The lock
// belongs to this process only: conversions in other copies of the program never wait for ours, and
// conversions in this process wait for each other only while the libraries are being set up.
// Recursive on one thread.
#pragma once

void AVMutexAcquire();
void AVMutexRelease();

class TAVMutexLock {
public:
    TAVMutexLock() { AVMutexAcquire(); }
    ~TAVMutexLock() { AVMutexRelease(); }
    TAVMutexLock(const TAVMutexLock&) = delete;
    TAVMutexLock& operator=(const TAVMutexLock&) = delete;
};
