// SPDX-License-Identifier: GPL-3.0-or-later
// Fixed-size byte ring with all-or-nothing reads and writes. One byte is never filled, so equal
// positions always mean empty and at most Size() - 1 bytes are buffered at once.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

class TCircularBuffer {
public:
    explicit TCircularBuffer(int size);
    TCircularBuffer(const TCircularBuffer&) = delete;
    TCircularBuffer& operator=(const TCircularBuffer&) = delete;

    // Stores all size bytes, or nothing (false) unless more than size bytes are free.
    bool Write(const void* buf, int size);
    // Takes exactly size bytes, or nothing (false) when fewer are buffered.
    bool Read(void* buf, int size);
    int GetMaxReadBytes(bool lock = true);
    int GetMaxWriteBytes(bool lock = true);
    // Empties the ring (both positions 0).
    void Clear();
    // Address of storage byte index; no check, no lock.
    uint8_t* GetPtr(int index) { return FBuffer.get() + index; }

    // Raw positions, unlocked.
    int WritePosition() const { return FWritePos; }
    void SetWritePosition(int pos) { FWritePos = pos; }
    int ReadPosition() const { return FReadPos; }
    void SetReadPosition(int pos) { FReadPos = pos; }

    int Size() const { return FSize; }
    // Reallocates the storage keeping its contents up to the smaller size. The positions stay unless
    // they would lie outside the new storage, which empties the ring.
    void SetSize(int size);

private:
    int MaxRead() const;
    int MaxWrite() const;

    std::mutex FMutex;
    // Left uninitialised: a large ring costs memory only where it is used.
    std::unique_ptr<uint8_t[]> FBuffer;
    int FSize;
    int FWritePos = 0;
    int FReadPos = 0;
};
