// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/CircularBuffer.h"

#include <algorithm>
#include <cstring>

// Storage gets at least one byte, so a ring of size 0 or below still has a valid pointer for
// GetPtr and memcpy. FSize is clamped to 0, and with FSize 0 every Write fails because MaxWrite is
// 0.
TCircularBuffer::TCircularBuffer(int size) : FBuffer(new uint8_t[size_t(std::max(size, 1))]), FSize(std::max(size, 0))
{}

int TCircularBuffer::MaxRead() const
{
    // Equal positions always mean empty, never full, because Write keeps one byte unused.
    if (FReadPos == FWritePos)
        return 0;
    int n = FWritePos - FReadPos;
    // Wrapped case. With FSize 8, FReadPos 6 and FWritePos 2, n is 2 - 6 + 8 = 4 buffered bytes.
    if (FReadPos >= FWritePos)
        n += FSize;
    return n;
}

int TCircularBuffer::MaxWrite() const
{
    if (FReadPos == FWritePos)
        return FSize;
    // With the same positions, n is 6 - 2 = 4 free bytes. Write still accepts at most 3 of them.
    int n = FReadPos - FWritePos;
    if (FWritePos >= FReadPos)
        n += FSize;
    return n;
}

int TCircularBuffer::GetMaxReadBytes(bool lock)
{
    // With lock false, the positions are read as they stand, without taking FMutex.
    if (!lock)
        return MaxRead();
    std::lock_guard<std::mutex> guard(FMutex);
    return MaxRead();
}

int TCircularBuffer::GetMaxWriteBytes(bool lock)
{
    if (!lock)
        return MaxWrite();
    std::lock_guard<std::mutex> guard(FMutex);
    return MaxWrite();
}

bool TCircularBuffer::Write(const void* buf, int size)
{
    std::lock_guard<std::mutex> guard(FMutex);
    // Using >= rather than > keeps one byte free. An empty ring of size 8 accepts at most 7 bytes.
    if (size < 0 || size >= MaxWrite())
        return false;
    auto* src = static_cast<const uint8_t*>(buf);
    // A write that ends exactly at FSize takes the else branch. With FWritePos 5, size 3 and FSize
    // 8, the first copy takes 3 bytes, the second takes 0, and FWritePos wraps to 0.
    if (FWritePos + size < FSize) {
        std::memcpy(FBuffer.get() + FWritePos, src, size_t(size));
        FWritePos += size;
    } else {
        int first = FSize - FWritePos;
        std::memcpy(FBuffer.get() + FWritePos, src, size_t(first));
        std::memcpy(FBuffer.get(), src + first, size_t(size - first));
        FWritePos = size - first;
    }
    return true;
}

bool TCircularBuffer::Read(void* buf, int size)
{
    std::lock_guard<std::mutex> guard(FMutex);
    if (size < 0 || MaxRead() < size)
        return false;
    auto* dst = static_cast<uint8_t*>(buf);
    // Here <= lets a read that ends exactly at the end set FReadPos to FSize. MaxRead and MaxWrite
    // still count from that position.
    if (FReadPos + size <= FSize) {
        std::memcpy(dst, FBuffer.get() + FReadPos, size_t(size));
        FReadPos += size;
    } else {
        int first = FSize - FReadPos;
        std::memcpy(dst, FBuffer.get() + FReadPos, size_t(first));
        std::memcpy(dst + first, FBuffer.get(), size_t(size - first));
        FReadPos = size - first;
    }
    return true;
}

void TCircularBuffer::Clear()
{
    std::lock_guard<std::mutex> guard(FMutex);
    FWritePos = 0;
    FReadPos = 0;
}

void TCircularBuffer::SetSize(int size)
{
    std::lock_guard<std::mutex> guard(FMutex);
    size = std::max(size, 0);
    if (size == FSize)
        return;
    std::unique_ptr<uint8_t[]> storage(new uint8_t[size_t(std::max(size, 1))]);
    // Bytes are copied by storage index, not in ring order, so the positions keep pointing at the
    // same bytes whenever both fit.
    std::memcpy(storage.get(), FBuffer.get(), size_t(std::min(size, FSize)));
    FBuffer = std::move(storage);
    FSize = size;
    // The read position may equal FSize after an exact read, so only a position beyond the new
    // size empties the ring. Shrinking 16 to 8 with FWritePos 10 resets both positions.
    if (FWritePos >= FSize || FReadPos > FSize)
        FWritePos = FReadPos = 0;
}
