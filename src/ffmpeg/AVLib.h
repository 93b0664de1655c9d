// SPDX-License-Identifier: GPL-3.0-or-later
// FFmpeg binding and logging.
// FFmpeg 5.1 is linked directly; LoadAVLibraries keeps its job of one-time global set-up and the
// logger registry. FFmpeg's log lines go to the logger registered for the logging thread.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>

// FFmpeg log levels of TAVLogLevel, in order: 0, 8, 16, 24, 32, 40, 48.
enum TAVLogLevel { llPanic, llFatal, llError, llWarning, llInfo, llVerbose, llDebug };

// FFmpeg level of a TAVLogLevel (any other value maps to 48).
int AVLogLevelToFFmpeg(TAVLogLevel level);

// The per-thread logger receiving FFmpeg's log lines.
class IAVLogger {
public:
    virtual ~IAVLogger() = default;
    virtual void Log(int32_t level, const std::string& text) = 0;
    virtual int32_t GetLogLevel() = 0;
};

// The FFmpeg the program runs with: its version ("5.1.4-0+deb12u1") and the licence its libraries were
// built under ("GPL version 3 or later").
std::string FFmpegVersion();
std::string FFmpegLicence();

// Binds and initialises FFmpeg once per process (idempotent; safe to call from every constructor).
void LoadAVLibraries();
// Clears the Initialized flag and undoes the global set-up that can be undone (network, callback).
void UnloadAVLibraries();
// True once the global initialisation has run in this process.
bool AVLibrariesInitialized();
// Number of times the global initialisation has actually run (for tests: stays 1).
int AVLibrariesInitCount();

// The process-wide registry: operating-system thread id -> logger. Safe for concurrent use.
namespace LoggerRegistry {
uint32_t CurrentThreadId();
// Registers (or replaces) the logger of a thread. The logger is not owned and must outlive the entry.
void Register(uint32_t threadId, IAVLogger* logger);
void Unregister(uint32_t threadId);
// The logger of a thread, or null.
IAVLogger* Find(uint32_t threadId);
}  // namespace LoggerRegistry

// RAII: registers a logger for the calling thread, unregisters on destruction.
class TAVLoggerScope {
public:
    explicit TAVLoggerScope(IAVLogger* logger);
    ~TAVLoggerScope();
    TAVLoggerScope(const TAVLoggerScope&) = delete;
    TAVLoggerScope& operator=(const TAVLoggerScope&) = delete;

private:
    uint32_t tid_;
    IAVLogger* previous_;
};

// The callback installed with av_log_set_callback (exposed for tests).
extern "C" void AVLogCallback(void* context, int level, const char* format, va_list args);

// Size of the buffer a log line is formatted into (the text is cut at its end).
constexpr int AVLogBufferSize = 2048;
