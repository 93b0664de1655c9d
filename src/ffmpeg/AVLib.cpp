// SPDX-License-Identifier: GPL-3.0-or-later
#include "ffmpeg/AVLib.h"
#include "ffmpeg/AVMutex.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/log.h>
}

#include <atomic>
#include <cfenv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include <sys/syscall.h>
#include <unistd.h>

int AVLogLevelToFFmpeg(TAVLogLevel level)
{
    switch (level) {
    case llPanic:
        return AV_LOG_PANIC;
    case llFatal:
        return AV_LOG_FATAL;
    case llError:
        return AV_LOG_ERROR;
    case llWarning:
        return AV_LOG_WARNING;
    case llInfo:
        return AV_LOG_INFO;
    case llVerbose:
        return AV_LOG_VERBOSE;
    default:
        return AV_LOG_DEBUG;
    }
}

namespace {
// Read without the lock by LoadAVLibraries' quick return; changed only while holding "AVMutex".
std::atomic<bool> gInitialized{false};
int gInitCount = 0;

std::shared_mutex& RegistryMutex()
{
    static std::shared_mutex m;
    return m;
}
std::unordered_map<uint32_t, IAVLogger*>& Registry()
{
    static std::unordered_map<uint32_t, IAVLogger*> r;
    return r;
}
}  // namespace

namespace LoggerRegistry {
uint32_t CurrentThreadId()
{
    // FFmpeg asks on every log call, most of them below any logger's level: one system call per thread.
    thread_local const uint32_t id = uint32_t(syscall(SYS_gettid));
    return id;
}
void Register(uint32_t threadId, IAVLogger* logger)
{
    std::unique_lock lock(RegistryMutex());
    Registry()[threadId] = logger;
}
void Unregister(uint32_t threadId)
{
    std::unique_lock lock(RegistryMutex());
    Registry().erase(threadId);
}
IAVLogger* Find(uint32_t threadId)
{
    std::shared_lock lock(RegistryMutex());
    auto it = Registry().find(threadId);
    return it == Registry().end() ? nullptr : it->second;
}
}  // namespace LoggerRegistry

TAVLoggerScope::TAVLoggerScope(IAVLogger* logger)
    : tid_(LoggerRegistry::CurrentThreadId()), previous_(LoggerRegistry::Find(tid_))
{
    LoggerRegistry::Register(tid_, logger);
}
TAVLoggerScope::~TAVLoggerScope()
{
    if (previous_)
        LoggerRegistry::Register(tid_, previous_);
    else
        LoggerRegistry::Unregister(tid_);
}

extern "C" void AVLogCallback(void* /*context*/, int level, const char* format, va_list args)
{
    try {
        IAVLogger* logger = LoggerRegistry::Find(LoggerRegistry::CurrentThreadId());
        if (!logger)
            return;
        if (level > logger->GetLogLevel())
            return;
        char buffer[AVLogBufferSize];
        std::memset(buffer, 0, sizeof buffer);
        va_list copy;
        va_copy(copy, args);
        vsnprintf(buffer, sizeof buffer, format, copy);
        va_end(copy);
        logger->Log(level, std::string(buffer, strnlen(buffer, sizeof buffer)));
    } catch (...) {
        // Never let an exception reach FFmpeg; the logger itself failed, so say it on stderr.
        std::fputs("movelta: a log line could not be delivered\n", stderr);
    }
}

void LoadAVLibraries()
{
    // Once set up, a converter's constructor does not wait for anything.
    if (gInitialized.load(std::memory_order_acquire))
        return;
    TAVMutexLock lock;
    if (gInitialized.load(std::memory_order_relaxed))
        return;
    // FFmpeg runs with masked floating-point exceptions (the default on Linux; made explicit).
    fedisableexcept(FE_ALL_EXCEPT);
    av_log_set_flags(AV_LOG_SKIP_REPEATED);
    avformat_network_init();
    // avcodec_register_all, avfilter_register_all, av_register_all no longer exist (automatic).
    avdevice_register_all();
    // "stream" and "buffer" protocols: custom I/O (StreamProtocol). "bmpcap"/"gdi2": left out.
    // "live" output: routed by the converter itself.
    av_log_set_callback(AVLogCallback);
    ++gInitCount;
    gInitialized.store(true, std::memory_order_release);
}

void UnloadAVLibraries()
{
    TAVMutexLock lock;
    if (gInitialized) {
        av_log_set_callback(av_log_default_callback);
        avformat_network_deinit();
    }
    gInitialized = false;
}

bool AVLibrariesInitialized()
{
    return gInitialized.load(std::memory_order_acquire);
}
int AVLibrariesInitCount()
{
    TAVMutexLock lock;
    return gInitCount;
}

std::string FFmpegVersion()
{
    return av_version_info();
}

std::string FFmpegLicence()
{
    return avcodec_license();
}
