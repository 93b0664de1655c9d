// SPDX-License-Identifier: GPL-3.0-or-later
#include "ffmpeg/StreamProtocol.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/mem.h>
}

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// The I/O buffer size for "stream:" inputs.
constexpr int kIoBufferSize = 32768;
// "buffer:" inputs use larger blocks, which BufferRead fills completely where it can.
constexpr int kBufferBlockSize = 65536;

std::mutex gRegistryLock;
// Maps numbers to streams that are not owned; every access holds gRegistryLock.
std::map<int, TAVStream*> gRegistry;
// Numbering starts at 1, so 0 is never handed out.
int gNextId = 1;

TAVStream* FindStream(int id)
{
    std::lock_guard<std::mutex> lock(gRegistryLock);
    auto it = gRegistry.find(id);
    // The lock covers only the lookup; the pointer stays usable only while its registration lasts.
    return it == gRegistry.end() ? nullptr : it->second;
}

// "stream:" removed once, an extension after the number dropped, the rest read as a decimal number.
bool ParseStreamUrl(const char* url, int& id)
{
    static const char kPrefix[] = "stream:";
    if (std::strncmp(url, kPrefix, sizeof kPrefix - 1) != 0)
        return false;
    std::string rest(url + sizeof kPrefix - 1);
    // An extension is dropped, so "stream:12.vob" leaves "12".
    auto dot = rest.find('.');
    if (dot != std::string::npos)
        rest.erase(dot);
    // At most nine digits keeps std::stoi within int range and matches the wrap at 999999999 in
    // RegisterAVStream.
    if (rest.empty() || rest.size() > 9)
        return false;
    for (char c : rest)
        if (c < '0' || c > '9')
            return false;
    id = std::stoi(rest);
    return true;
}

// Bookkeeping of a context opened with a custom I/O context, kept in AVFormatContext::opaque.
struct CustomInput {
    // The custom context given to FFmpeg, whose buffer is allocated here.
    AVIOContext* io = nullptr;
    AVIOContext* inner = nullptr;  // "buffer:" only: the wrapped URL
};

int StreamRead(void* opaque, uint8_t* buf, int size)
{
    // A failure maps to EIO and 0 to AVERROR_EOF, because an FFmpeg read callback reports the end
    // with an error code rather than 0.
    int n = static_cast<TAVStream*>(opaque)->Read(buf, size);
    if (n < 0)
        return AVERROR(EIO);
    return n == 0 ? AVERROR_EOF : n;
}

int64_t StreamSeek(void* opaque, int64_t offset, int whence)
{
    auto* s = static_cast<TAVStream*>(opaque);
    // AVSEEK_FORCE is stripped; AVSEEK_SIZE asks for the size without moving.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return s->Size();
    case SEEK_SET:
        return s->Seek(offset);
    case SEEK_CUR:
        // A relative seek is turned into an absolute one from the stream's own position.
        return s->Seek(s->Position() + offset);
    case SEEK_END: {
        int64_t size = s->Size();
        // Seeking from the end needs a known size; otherwise ENOSYS is returned.
        return size < 0 ? AVERROR(ENOSYS) : s->Seek(size + offset);
    }
    default:
        return AVERROR(EINVAL);
    }
}

// Reads the wrapped URL until the request is filled; at its end returns what was read so far.
int BufferRead(void* opaque, uint8_t* buf, int size)
{
    auto* inner = static_cast<AVIOContext*>(opaque);
    int total = 0;
    while (total < size) {
        // Partial reads are repeated until the block is full, e.g. a 65536-byte request served as
        // two 32768-byte reads.
        int n = avio_read_partial(inner, buf + total, size - total);
        if (n == 0 || n == AVERROR_EOF)
            break;
        // An error after some data returns that data, so the error comes back on the next call.
        if (n < 0)
            return total > 0 ? total : n;
        total += n;
    }
    // Nothing read at all is reported as the end.
    return total == 0 ? AVERROR_EOF : total;
}

int64_t BufferSeek(void* opaque, int64_t offset, int whence)
{
    auto* inner = static_cast<AVIOContext*>(opaque);
    // Size queries pass through to the wrapped context.
    if ((whence & ~AVSEEK_FORCE) == AVSEEK_SIZE)
        return avio_size(inner);
    return avio_seek(inner, offset, whence & ~AVSEEK_FORCE);
}

void FreeCustomInput(CustomInput* ci)
{
    if (!ci)
        return;
    if (ci->io) {
        // The buffer is freed through io->buffer, since avio_context_free does not free it and
        // FFmpeg may have replaced it.
        av_freep(&ci->io->buffer);
        avio_context_free(&ci->io);
    }
    // The wrapped URL is closed after the outer context that reads from it.
    if (ci->inner)
        avio_closep(&ci->inner);
    delete ci;
}

int OpenWithCustomIo(AVFormatContext** ps, const char* url, const AVInputFormat* fmt, AVDictionary** options,
                     CustomInput* ci, void* ioOpaque, int (*readFn)(void*, uint8_t*, int),
                     int64_t (*seekFn)(void*, int64_t, int))
{
    // A "buffer:" input (one with a wrapped context) gets the larger block size.
    int bufSize = ci->inner ? kBufferBlockSize : kIoBufferSize;
    auto* buffer = static_cast<unsigned char*>(av_malloc(bufSize));
    if (!buffer) {
        FreeCustomInput(ci);
        // On failure the caller's pre-allocated context is freed and nulled, as
        // avformat_open_input does.
        if (*ps)
            avformat_free_context(*ps), *ps = nullptr;
        return AVERROR(ENOMEM);
    }
    ci->io = avio_alloc_context(buffer, bufSize, 0, ioOpaque, readFn, nullptr, seekFn);
    if (!ci->io) {
        // The buffer is not yet owned by an I/O context, so it is freed directly.
        av_free(buffer);
        FreeCustomInput(ci);
        if (*ps)
            avformat_free_context(*ps), *ps = nullptr;
        return AVERROR(ENOMEM);
    }
    // A context is allocated only when the caller did not pass one.
    if (!*ps)
        *ps = avformat_alloc_context();
    if (!*ps) {
        FreeCustomInput(ci);
        return AVERROR(ENOMEM);
    }
    (*ps)->pb = ci->io;
    (*ps)->flags |= AVFMT_FLAG_CUSTOM_IO;
    (*ps)->opaque = ci;
    // On success the context holds ci in opaque; AVCloseInput reads it from there.
    int ret = avformat_open_input(ps, url, fmt, options);
    if (ret < 0)
        FreeCustomInput(ci);  // avformat_open_input has freed the context itself
    return ret;
}

}  // namespace

int RegisterAVStream(TAVStream* stream)
{
    std::lock_guard<std::mutex> lock(gRegistryLock);
    // Numbers wrap to 1 after 999999999, so every URL fits the nine digits ParseStreamUrl accepts.
    int id = gNextId++;
    if (gNextId > 999999999)
        gNextId = 1;
    gRegistry[id] = stream;
    return id;
}

void UnregisterAVStream(int id)
{
    std::lock_guard<std::mutex> lock(gRegistryLock);
    // Erasing a number that is not registered does nothing.
    gRegistry.erase(id);
}

std::string AVStreamUrl(int id)
{
    // The URL has no extension; ParseStreamUrl also accepts one.
    return "stream:" + std::to_string(id);
}

int AVOpenInput(AVFormatContext** ps, const char* url, const AVInputFormat* fmt, AVDictionary** options)
{
    int id = 0;
    if (ParseStreamUrl(url, id)) {
        TAVStream* stream = FindStream(id);
        if (!stream) {
            if (*ps)
                avformat_free_context(*ps), *ps = nullptr;
            // An unregistered number fails with ENOENT, freeing the caller's context as the
            // contract requires.
            return AVERROR(ENOENT);
        }
        // Each open rewinds the stream, so a probe and a later conversion of the same stream both
        // start at the beginning.
        if (stream->Seek(0) < 0) {
            if (*ps)
                avformat_free_context(*ps), *ps = nullptr;
            return AVERROR(EIO);
        }
        // The new CustomInput passes to OpenWithCustomIo, which frees it on any failure.
        return OpenWithCustomIo(ps, url, fmt, options, new CustomInput, stream, StreamRead, StreamSeek);
    }
    if (std::strncmp(url, "buffer:", 7) == 0) {
        std::string inner(url);
        // Every "buffer:" is removed, e.g. "buffer:buffer:a.mp4" becomes "a.mp4".
        for (auto pos = inner.find("buffer:"); pos != std::string::npos; pos = inner.find("buffer:"))
            inner.erase(pos, 7);
        auto* ci = new CustomInput;
        // The pre-allocated context's interrupt callback also covers opening the wrapped URL.
        const AVIOInterruptCB* cb = *ps ? &(*ps)->interrupt_callback : nullptr;
        int ret = avio_open2(&ci->inner, inner.c_str(), AVIO_FLAG_READ, cb, nullptr);
        if (ret < 0) {
            // The wrapped context did not open, so only the bookkeeping is deleted.
            delete ci;
            if (*ps)
                avformat_free_context(*ps), *ps = nullptr;
            return ret;
        }
        // The inner URL, not the "buffer:" one, is the name FFmpeg sees.
        return OpenWithCustomIo(ps, inner.c_str(), fmt, options, ci, ci->inner, BufferRead, BufferSeek);
    }
    // Any other URL opens the usual way.
    return avformat_open_input(ps, url, fmt, options);
}

void AVCloseInput(AVFormatContext** ps)
{
    if (!ps || !*ps)
        return;
    // The custom-I/O flag marks opaque as a CustomInput; it is read before closing, since closing
    // frees the context.
    CustomInput* ci = ((*ps)->flags & AVFMT_FLAG_CUSTOM_IO) ? static_cast<CustomInput*>((*ps)->opaque) : nullptr;
    avformat_close_input(ps);
    // Freed after the close because the context's pb was ci->io.
    FreeCustomInput(ci);
}
