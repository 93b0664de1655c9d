// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/OutputNaming.h"

#include "jobs/ListedPaths.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace fs = std::filesystem;

std::string ExtractExtension(int codecId)
{
    // A fixed mapping from FFmpeg codec ids; every id not listed falls to the default below.
    switch (codecId) {
    case AV_CODEC_ID_PCM_U8:
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_S24LE:
    case AV_CODEC_ID_PCM_S32LE:
    case AV_CODEC_ID_PCM_F32LE:
    case AV_CODEC_ID_PCM_F64LE:
    case AV_CODEC_ID_PCM_ALAW:
    case AV_CODEC_ID_PCM_MULAW:
        return ".wav";
    case AV_CODEC_ID_WMAV1:
    case AV_CODEC_ID_WMAV2:
    case AV_CODEC_ID_WMAPRO:
    case AV_CODEC_ID_WMALOSSLESS:
    case AV_CODEC_ID_WMAVOICE:
        return ".wma";
    case AV_CODEC_ID_AMR_NB:
    case AV_CODEC_ID_AMR_WB:
        return ".amr";
    case AV_CODEC_ID_MP3:
        return ".mp3";
    case AV_CODEC_ID_AAC:
        return ".aac";
    case AV_CODEC_ID_AC3:
        return ".ac3";
    case AV_CODEC_ID_FLAC:
        return ".flac";
    case AV_CODEC_ID_OPUS:
        return ".opus";
    case AV_CODEC_ID_VORBIS:
        return ".ogg";
    case AV_CODEC_ID_COOK:
        return ".rm";
    default:
        return ".mka";  // Matroska holds any sound
    }
}

std::string FreeOutputName(const std::string& base, const std::string& tag, const std::string& ext, bool alwaysNumbered,
                           const std::function<bool(const std::string&)>& taken)
{
    // A name counts as used when it exists on disk or when taken says so. An error from exists
    // reads as not existing.
    auto used = [&](const std::string& name) {
        std::error_code ec;
        return fs::exists(name, ec) || (taken && taken(name));
    };
    // Example: base "/v/clip", tag "_(Movelta" and ext ".mkv" give "/v/clip_(Movelta).mkv", then
    // "/v/clip_(Movelta_1).mkv", "_2" and so on.
    std::string plain = base + tag + ")" + ext;
    if (!alwaysNumbered && !used(plain))
        return plain;
    // The loop has no bound; it ends at the first unused number.
    for (int n = 1;; ++n) {
        std::string numbered = base + tag + "_" + std::to_string(n) + ")" + ext;
        if (!used(numbered))
            return numbered;
    }
}

std::string KeepBothName(const std::string& output, const std::function<bool(const std::string&)>& taken)
{
    const fs::path path(output);
    std::string stem = path.stem().string();
    std::string tag = "_(Movelta";
    // "_CD_(Movelta" is tried first, so a CD name keeps its CD tag. rfind finds the last
    // occurrence.
    for (const std::string candidate : {"_CD_(Movelta", "_(Movelta"}) {
        const size_t at = stem.rfind(candidate);
        if (at == std::string::npos || stem.back() != ')')
            continue;
        // The ending is the tag, then ")" or "_" + digits + ")".
        const std::string rest = stem.substr(at + candidate.size(), stem.size() - 1 - at - candidate.size());
        // rest lies between the tag and the final ")". For the stem "clip_(Movelta_3)" it is "_3",
        // so the stem becomes "clip" and the result is "clip_(Movelta_1).mkv" when that name is
        // free.
        const bool numbered =
            rest.size() > 1 && rest[0] == '_' && rest.find_first_not_of("0123456789", 1) == std::string::npos;
        if (rest.empty() || numbered) {
            stem.erase(at);
            tag = candidate;
            break;
        }
    }
    // Numbering is forced, so the kept name always differs from output, even when the plain name
    // is free.
    return FreeOutputName((path.parent_path() / stem).string(), tag, path.extension().string(), true, taken);
}

bool SameFile(const std::string& a, const std::string& b)
{
    return SamePlace(PlaceOf(a), PlaceOf(b));
}

// Only the last extension is removed: "a.tar.gz" gives "a.tar". A dot file such as ".bashrc" is
// returned unchanged.
std::string PathWithoutExtension(const std::string& path)
{
    fs::path p(path);
    return p.has_extension() ? fs::path(p).replace_extension().string() : path;
}

// A path ending in a separator gives an empty name.
std::string FileNameOnly(const std::string& path)
{
    return fs::path(path).filename().string();
}

bool OnOpticalDisc(const std::string& path, const std::vector<std::string>& opticalRoots)
{
    for (std::string root : opticalRoots) {
        if (root.empty())
            continue;
        // The added slash keeps "/media/cd" from matching "/media/cdrom/x". The root itself,
        // written without a trailing slash, does not match, and no links are resolved.
        if (root.back() != '/')
            root += '/';
        if (path.rfind(root, 0) == 0)
            return true;
    }
    return false;
}

namespace {
// Mount tables write blanks and other special characters as octal escapes ("\040").
std::string UnescapeMountField(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Needs three characters after the backslash. "\040" becomes byte 32, a space, and the
        // index then skips past the digits.
        if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}
}  // namespace

std::vector<std::string> OpticalMountPoints(const std::vector<std::string>& devices, const std::string& mountTable)
{
    std::vector<std::string> roots;
    std::ifstream in(mountTable);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, folder;
        // Lines with fewer than two fields are skipped, and a table that cannot be read gives no
        // roots.
        if (!(fields >> device >> folder))
            continue;
        device = UnescapeMountField(device);
        for (const std::string& d : devices) {
            std::error_code ec;
            // A device matches by its text or, when it exists, as the same file, so a link to the
            // drive finds its mounts too. A folder is added once per matching line and device, so
            // it can repeat.
            if (device == d || (fs::exists(device, ec) && fs::equivalent(device, d, ec)))
                roots.push_back(UnescapeMountField(folder));
        }
    }
    return roots;
}
