// SPDX-License-Identifier: GPL-3.0-or-later
// DVD navigation over libdvdnav (playback, block reading, positions) and libdvdread (title tables and
// stream attributes). Opens a device, a folder holding VIDEO_TS or an ISO image.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TDvdChapterDesc {
    int index = 0;  // chapter number in the title, from 1
    int hours = 0, minutes = 0, seconds = 0;
    uint64_t duration = 0;  // 90 kHz ticks
};

struct TDvdAudioDesc {
    int index = 0;            // stream number in the title set, from 0
    std::string description;  // e.g. "English (AC3 2ch)"
};

struct TDvdSubtitleDesc {
    int index = 0;     // stream number in the title set, from 0
    std::string lang;  // e.g. "English"
};

struct TDvdTitleDesc {
    int index = 0;  // title number on the disc, from 1
    int angle_count = 0;
    int hours = 0, minutes = 0, seconds = 0;
    uint64_t duration = 0;  // 90 kHz ticks
    double container_aspect = 0;
    int detected_interlacing = 0;
    std::vector<TDvdChapterDesc> list_chapter;
    std::vector<TDvdAudioDesc> list_audio;
    std::vector<TDvdSubtitleDesc> list_subtitle;
};

class TDvdNav {
public:
    // Opens the path; null when it is not a readable DVD.
    static std::unique_ptr<TDvdNav> Open(const std::string& path);
    ~TDvdNav();
    TDvdNav(const TDvdNav&) = delete;
    TDvdNav& operator=(const TDvdNav&) = delete;

    int TitleCount();
    // Description of title number `title` (from 1), or null when it cannot be read.
    std::unique_ptr<TDvdTitleDesc> TitleScan(int title);
    // Positions playback at the start of a chapter of the title; false when that is not possible.
    bool Start(const TDvdTitleDesc& title, int chapter);
    // Angles of the started title.
    int AngleCount();
    void Stop();
    void SetAngle(int angle);
    // The chapter now being read, -1 when unknown or when playback has left the started title.
    int Chapter();
    // One step of reading: 0 = nothing delivered yet (an event was handled), -1 = error or end of
    // the title, otherwise the number of program-stream bytes placed in block (2048 at most).
    int Read(uint8_t* block, int* length, int* event);
    // Moves to an absolute block of the started title (the next Read delivers that block); a block at
    // or past the title's length ends reading. True on success.
    bool Seek(int64_t block);
    // The current block and the length of the started title, in 2048-byte blocks.
    bool GetPosition(uint32_t* position, uint32_t* length);

private:
    struct State;
    explicit TDvdNav(std::unique_ptr<State> state);
    bool Restart();
    bool EnsurePositioned();
    bool SearchNear(int64_t block);
    bool ReadBlock(uint8_t* data, int* length);
    std::unique_ptr<State> s_;
};

// Readable language name for a two-letter ISO 639 code ("en" -> "English"); the code itself when unknown.
std::string DvdLanguageName(const std::string& code);
// Every name DvdLanguageName gives for a known code, and "Unknown" (a stream without a language).
std::vector<std::string> DvdLanguageNames();
