// SPDX-License-Identifier: GPL-3.0-or-later
// The structure of a DVD (device, VIDEO_TS folder or ISO image): its titles with their durations,
// chapters, audio and subtitle streams, angle counts, aspect ratio and interlacing.
#pragma once

#include "dvd/DvdNav.h"

#include <memory>
#include <string>
#include <vector>

// An integer every entry carries for its user (a list row, a check state ...).
class TDvdTagged {
public:
private:
};

class TDvdChapter : public TDvdTagged {
public:
    explicit TDvdChapter(const TDvdChapterDesc* chapter) : FChapter(chapter) {}
    int ChapterIndex() const { return FChapter->index; }
    int Hours() const { return FChapter->hours; }
    int Minutes() const { return FChapter->minutes; }
    int Seconds() const { return FChapter->seconds; }

private:
    const TDvdChapterDesc* FChapter;
};

class TDvdAudio : public TDvdTagged {
public:
    explicit TDvdAudio(const TDvdAudioDesc* audio) : FAudio(audio) {}
    const std::string& Lang() const { return FAudio->description; }

private:
    const TDvdAudioDesc* FAudio;
};

class TDvdSubtitle : public TDvdTagged {
public:
    explicit TDvdSubtitle(const TDvdSubtitleDesc* subtitle) : FSubtitle(subtitle) {}
    const std::string& Lang() const { return FSubtitle->lang; }

private:
    const TDvdSubtitleDesc* FSubtitle;
};

class TDvdTitle : public TDvdTagged {
public:
    explicit TDvdTitle(const TDvdTitleDesc* title);

    TDvdChapter& Chapter(int i) { return FChapters.at(size_t(i)); }
    TDvdSubtitle& Subtitle(int i) { return FSubtitles.at(size_t(i)); }
    TDvdAudio& Audio(int i) { return FAudios.at(size_t(i)); }
    int Hours() const { return FTitle->hours; }
    int Minutes() const { return FTitle->minutes; }
    int Seconds() const { return FTitle->seconds; }
    int AngleCount() const { return FTitle->angle_count; }
    int TitleIndex() const { return FTitle->index; }
    int ChapterCount() const { return int(FChapters.size()); }
    int SubtitleCount() const { return int(FSubtitles.size()); }
    int AudioCount() const { return int(FAudios.size()); }
    double AspectRatio() const { return FAspectRatio; }
    int Interlacing() const { return FInterlacing; }

private:
    const TDvdTitleDesc* FTitle;
    std::vector<TDvdChapter> FChapters;
    std::vector<TDvdSubtitle> FSubtitles;
    std::vector<TDvdAudio> FAudios;
    double FAspectRatio;
    int FInterlacing;
};

class TDvdInfo {
public:
    // Reads the whole structure and closes the disc again; throws "Can not open DVD".
    explicit TDvdInfo(const std::string& path);
    TDvdInfo(const TDvdInfo&) = delete;
    TDvdInfo& operator=(const TDvdInfo&) = delete;

    // Titles that could be read, in disc order (titles that fail to read are left out).
    TDvdTitle& Title(int i) { return *FDvdTitleList.at(size_t(i)); }
    int TitleCount() const { return int(FDvdTitleList.size()); }
    const std::string& DvdPath() const { return FDvdPath; }

private:
    std::string FDvdPath;
    std::vector<std::unique_ptr<TDvdTitleDesc>> FTitleList;
    std::vector<std::unique_ptr<TDvdTitle>> FDvdTitleList;
};
