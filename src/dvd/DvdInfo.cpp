// SPDX-License-Identifier: GPL-3.0-or-later
#include "dvd/DvdInfo.h"

#include "ffmpeg/AVLib.h"

#include <stdexcept>

// Each chapter, subtitle and audio wrapper keeps a pointer into the lists of the given
// description. The description must therefore outlive this title, and its lists must not be
// resized afterwards.
TDvdTitle::TDvdTitle(const TDvdTitleDesc* title)
    : FTitle(title), FAspectRatio(title->container_aspect), FInterlacing(title->detected_interlacing)
{
    for (const auto& c : title->list_chapter)
        FChapters.emplace_back(&c);
    for (const auto& s : title->list_subtitle)
        FSubtitles.emplace_back(&s);
    for (const auto& a : title->list_audio)
        FAudios.emplace_back(&a);
}

TDvdInfo::TDvdInfo(const std::string& path) : FDvdPath(path)
{
    // The AV libraries are loaded before the disc is opened. If opening fails, the constructor
    // throws, and the TDvdNav is closed when `dvd` goes out of scope.
    LoadAVLibraries();
    std::unique_ptr<TDvdNav> dvd = TDvdNav::Open(path);
    if (!dvd)
        throw std::runtime_error("Can not open DVD");
    int count = dvd->TitleCount();
    for (int t = 1; t <= count; ++t)
        if (auto desc = dvd->TitleScan(t))
            FTitleList.push_back(std::move(desc));
    // Each title is started at chapter 1 only to read its angle count, then stopped. A title that
    // cannot start keeps angle_count 0.
    for (auto& desc : FTitleList) {
        if (dvd->Start(*desc, 1))
            desc->angle_count = dvd->AngleCount();
        dvd->Stop();
        // TDvdTitle points into the description that FTitleList owns through a unique_ptr. Its
        // address therefore stays fixed as the vector grows, but FTitleList must live as long as
        // FDvdTitleList.
        FDvdTitleList.push_back(std::make_unique<TDvdTitle>(desc.get()));
    }
}
