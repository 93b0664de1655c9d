// SPDX-License-Identifier: GPL-3.0-or-later
// Inputs addressed by URL that are not plain files:
//  - "stream:N" (optionally "stream:N.ext"): a stream object of this process registered under number N
//    (a DVD title stream, an in-memory byte stream ...), read through a custom I/O context;
//  - "buffer:URL": any URL FFmpeg opens, read in full blocks.
// Every component that opens an input (converter, probe, preview) goes through AVOpenInput/AVCloseInput.
#pragma once

#include <cstdint>
#include <string>

struct AVFormatContext;
struct AVInputFormat;
struct AVDictionary;

// A seekable byte source that FFmpeg can read through "stream:N".
class TAVStream {
public:
    virtual ~TAVStream() = default;
    // Reads up to size bytes; returns the number read (0 at the end) or a negative value on failure.
    virtual int Read(uint8_t* buffer, int size) = 0;
    // Moves to offset counted from the beginning; returns the new position or a negative value.
    virtual int64_t Seek(int64_t offset) = 0;
    // Current read position.
    virtual int64_t Position() = 0;
    // Total size in bytes, or a negative value when unknown.
    virtual int64_t Size() = 0;
};

// Registers a stream object and returns its number (never 0). The object is not owned.
int RegisterAVStream(TAVStream* stream);
// Removes a registration; later opens of its URL fail like an unopenable file.
void UnregisterAVStream(int id);
// "stream:N" for a registered number.
std::string AVStreamUrl(int id);

// RAII registration: registers on construction, unregisters on destruction.
class TAVStreamRegistration {
public:
    explicit TAVStreamRegistration(TAVStream* stream) : id_(RegisterAVStream(stream)) {}
    ~TAVStreamRegistration() { UnregisterAVStream(id_); }
    TAVStreamRegistration(const TAVStreamRegistration&) = delete;
    TAVStreamRegistration& operator=(const TAVStreamRegistration&) = delete;
    int Id() const { return id_; }
    std::string Url() const { return AVStreamUrl(id_); }

private:
    int id_;
};

// Same contract as avformat_open_input (*ps may be a pre-allocated context, e.g. with an interrupt
// callback; on failure *ps is freed and set to null), with "stream:" and "buffer:" URLs understood.
int AVOpenInput(AVFormatContext** ps, const char* url, const AVInputFormat* fmt, AVDictionary** options);
// Closes a context opened by AVOpenInput, including its custom I/O; sets *ps to null.
void AVCloseInput(AVFormatContext** ps);
