// SPDX-License-Identifier: GPL-3.0-or-later
// Freed memory goes back to the system: what a worker thread allocated and freed in many small blocks
// (which the C library keeps for later) leaves the program's resident size when asked.
#include "base/FreedMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The program's resident size in kB, from /proc/self/status.
long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

}  // namespace

TEST(FreedMemory, BlocksFreedByAWorkerLeaveTheResidentSize)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__GLIBC__)
    GTEST_SKIP() << "the sanitizers' allocator (or a C library other than glibc) keeps its own memory";
#endif
    constexpr size_t kBlock = 64 * 1024;  // below the size the C library maps on its own
    constexpr int kBlocks = 1024;         // 64 MB
    std::vector<void*> kept;
    std::thread worker([&] {
        std::vector<void*> blocks;
        for (int i = 0; i < kBlocks; ++i) {
            blocks.push_back(std::malloc(kBlock));
            std::memset(blocks.back(), i & 0xff, kBlock);
        }
        // The last block stays: the freed ones lie below it and the heap cannot simply shrink.
        for (int i = 0; i + 1 < kBlocks; ++i)
            std::free(blocks[size_t(i)]);
        kept.push_back(blocks.back());
    });
    worker.join();
    const long before = ResidentKb();
    GiveBackFreedMemory();
    const long after = ResidentKb();
    std::free(kept.front());
    ASSERT_GT(before, 0);
    EXPECT_LT(after, before - 48 * 1024) << "resident " << before << " kB before, " << after << " kB after";
}
