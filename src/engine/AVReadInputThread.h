// SPDX-License-Identifier: GPL-3.0-or-later
// Input reader threads of a conversion with two or more inputs: each reads its file's packets
// ahead into a queue of 16 that the transcoding loop takes them from.
#pragma once

#include "engine/AVConverter.h"

#include <memory>
#include <thread>
#include <vector>

struct AVThreadMessageQueue;

struct TAVReadInputThread {
    avconv::InputFile* file = nullptr;
    AVThreadMessageQueue* queue = nullptr;
    std::thread thread;
    // Reads until the end of the input or until the queue refuses more; the last result becomes
    // the queue's receive error. Without blocking inputs, a full queue switches to waiting.
    void Execute();
};

struct TAVConverter::TReaders {
    std::vector<std::unique_ptr<TAVReadInputThread>> threads;  // in the order of the input files
};
