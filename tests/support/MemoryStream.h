// SPDX-License-Identifier: GPL-3.0-or-later
// A byte stream held in memory, for "stream:N" inputs in tests.
#pragma once

#include "ffmpeg/StreamProtocol.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class MemoryStream : public TAVStream {
public:
    // Takes ownership of the bytes; reads start at position 0.
    explicit MemoryStream(std::vector<uint8_t> data) : data_(std::move(data)) {}
    static MemoryStream FromFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return MemoryStream(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
    }
    int Read(uint8_t* buffer, int size) override
    {
        // n is the smaller of the requested size and the bytes left after pos_. It is zero or
        // negative at the end, or when pos_ was set past the end directly, and Read then returns
        // 0.
        int n = int(std::min<int64_t>(size, int64_t(data_.size()) - pos_));
        if (n <= 0)
            return 0;
        std::copy_n(data_.data() + pos_, n, buffer);
        pos_ += n;
        return n;
    }
    int64_t Seek(int64_t offset) override
    {
        // Seeking exactly to Size() is accepted, and the next Read then returns 0. A refused seek
        // changes neither pos_ nor seeks.
        if (offset < 0 || offset > int64_t(data_.size()))
            return -1;
        ++seeks;
        return pos_ = offset;
    }
    int64_t Position() override { return pos_; }
    int64_t Size() override { return int64_t(data_.size()); }

    int64_t pos_ = 0;
    // Number of accepted Seek calls; refused seeks are not counted.
    int seeks = 0;

private:
    std::vector<uint8_t> data_;
};
