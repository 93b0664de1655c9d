// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/OutputPartFile.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

bool TOutputPartFile::Applies(const std::string& finalName)
{
    const char* protocol = avio_find_protocol_name(finalName.c_str());
    // Only names resolved to the "file" protocol without an explicit "file:" prefix get a part.
    if (!protocol || std::strcmp(protocol, "file") != 0 || finalName.rfind("file:", 0) == 0)
        return false;
    std::error_code ec;
    const fs::file_status st = fs::status(finalName, ec);
    // When status fails, the name counts as not existing, so a new output name applies.
    return !fs::exists(st) || fs::is_regular_file(st);
}

TOutputPartFile::~TOutputPartFile()
{
    if (!FPart.empty())
        std::remove(FPart.c_str());
}

const std::string& TOutputPartFile::Begin(const std::string& finalName)
{
    FFinal = finalName;
    FPart = finalName + Suffix;
    return FPart;
}

int TOutputPartFile::Finish()
{
    if (FPart.empty())
        return 0;
    // On failure FPart is kept, so the destructor still removes the part.
    if (std::rename(FPart.c_str(), FFinal.c_str()) != 0)
        return AVERROR(errno);
    FPart.clear();
    return 0;
}
