// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProbeCommand.h"

#include "jobs/OutputChoice.h"
#include "jobs/ProbeSummary.h"
#include "texts/TextFormats.h"
#include "profiles/AVProfile.h"
#include "profiles/ExtraTargets.h"
#include "BatchRun.h"

#include <nlohmann/json.hpp>

#include <QImage>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>

// Builds the catalogue from the offered targets plus the user's own targets, then walks the
// default conversion menu two levels deep, category then profile. Always returns 0.
int ListProfiles()
{
    TAVProfileList catalogue;
    LoadOfferedTargets(catalogue);
    LoadOwnTargetsOrWarn(catalogue);
    TConvertMenus menus = BuildConvertMenus(catalogue);
    for (const TMenuItem& category : menus.DefaultConversion.Items)
        for (const TMenuItem& profile : category.Items) {
            // The name is rebuilt as "Category-Description" and resolved again through
            // FindConvertToProfile. A name that resolves to no profile still prints, with an empty
            // extension after the tab.
            std::string convertTo = category.Caption + "-" + profile.Caption;
            const TAVProfile* p = FindConvertToProfile(catalogue, convertTo);
            std::cout << convertTo << "\t" << (p ? p->Extension() : "") << "\n";
        }
    return 0;
}

namespace {

// A language tag of an audio stream; a stream without one is summed up by its number, which is no language.
std::string LanguageTag(const TFFProbe& a)
{
    // For example "2" gives "" and "eng" gives "eng". An empty tag also gives "", since it fails
    // the non-empty test.
    bool number = !a.Language.empty() && std::all_of(a.Language.begin(), a.Language.end(),
                                                     [](unsigned char c) { return std::isdigit(c) != 0; });
    return number ? std::string() : a.Language;
}

// A bit rate as text, "-" when unknown.
std::string BitRateText(int32_t bitsPerSecond, const std::string& text)
{
    // A rate of zero or below counts as unknown.
    return bitsPerSecond > 0 ? text : "-";
}

// A bit rate in bit/s, or null when unknown.
nlohmann::json BitRate(int32_t bitsPerSecond)
{
    // Unknown is null rather than 0, so consumers can tell "no rate" from a real value.
    return bitsPerSecond > 0 ? nlohmann::json(bitsPerSecond) : nlohmann::json(nullptr);
}

nlohmann::json PictureJson(const TFFProbe& v)
{
    return {{"index", v.StreamIndex},
            {"codec", v.VideoEncoder},
            {"width", v.Width},
            {"height", v.Height},
            {"frame_rate", v.CodecFrameRate},
            {"bit_rate", BitRate(v.BitRate)},
            {"aspect", v.AspectText},
            {"display_aspect", v.Aspect},
            {"rotation", v.Rotation},
            {"duration_ms", v.VideoDuration}};
}

// Writes the decoded first picture as a PNG file in folder, named after the input; the file's path,
// empty when there is no picture or it cannot be written.
std::string SavePicture(const std::string& file, const TAVProbeBitmap& picture, const std::string& folder)
{
    // No decoded picture means no file is written and the returned path is empty.
    if (picture.Empty())
        return {};
    // The input's file name keeps its extension: "clips/a.mp4" with folder "out" gives
    // "out/a.mp4.png".
    const std::string path = (std::filesystem::path(folder) / std::filesystem::path(file).filename()).string() + ".png";
    // BGRA bytes in memory are Qt's 32-bit ARGB on a little-endian machine; the copy detaches from them.
    const QImage image =
        QImage(picture.Bits(), picture.Width(), picture.Height(), picture.Width() * 4, QImage::Format_RGB32).copy();
    // A failed save returns an empty path, which ProbeFiles reports as an error.
    return image.save(QString::fromStdString(path), "PNG") ? path : std::string();
}

// A file that did not open yields only file, opened and error. Stream arrays stop at
// kMaxProbeStreams even when the counts are higher, subtitles is only a count, and cover is null
// when there is none.
nlohmann::json ToJson(const std::string& file, const TProbeResult& r)
{
    using nlohmann::json;
    const TProbeInfo& p = r.Info;
    json j = {{"file", file}, {"opened", r.Opened}};
    if (!r.Opened) {
        j["error"] = r.Error;
        return j;
    }
    j["duration_ms"] = p.Duration;
    j["duration"] = p.DurationText;
    j["size"] = p.FileSize;
    j["video"] = json::array();
    // Both the reported count and the cap bound the loop, so a count above the array size never
    // indexes past it.
    for (int i = 0; i < p.VideoCount && i < kMaxProbeStreams; ++i)
        j["video"].push_back(PictureJson(p.Video[size_t(i)]));
    j["audio"] = json::array();
    for (int i = 0; i < p.AudioCount && i < kMaxProbeStreams; ++i) {
        const TFFProbe& a = p.Audio[size_t(i)];
        std::string language = LanguageTag(a);
        j["audio"].push_back({{"index", a.StreamIndex},
                              {"codec", a.CodecName},
                              {"codec_id", a.CodecID},
                              {"channels", a.Channels},
                              {"sample_rate", a.SampleRate},
                              {"bit_rate", BitRate(a.BitRate)},
                              {"language", language.empty() ? json(nullptr) : json(language)},
                              {"duration_ms", a.Duration}});
    }
    j["subtitles"] = p.SubtitleCount;
    if (p.CoverCount > 0)
        j["cover"] = {{"index", p.Cover.StreamIndex},
                      {"codec", p.Cover.VideoEncoder},
                      {"width", p.Cover.Width},
                      {"height", p.Cover.Height}};
    else
        j["cover"] = nullptr;
    return j;
}

// Prints the same summary as ToJson, as indented text. A file that cannot be opened gets one
// "cannot open" line after its name.
void PrintText(const std::string& file, const TProbeResult& r)
{
    const TProbeInfo& p = r.Info;
    std::cout << file << "\n";
    if (!r.Opened) {
        std::cout << "  cannot open: " << r.Error << "\n";
        return;
    }
    std::cout << "  Duration: " << p.DurationText << "  Size: " << SizeText(p.FileSize) << "\n";
    for (int i = 0; i < p.VideoCount && i < kMaxProbeStreams; ++i) {
        const TFFProbe& v = p.Video[size_t(i)];
        std::cout << "  Video " << i << ": " << v.VideoEncoder << " " << v.FrameSizeText << " " << v.FrameRateText
                  << " fps " << BitRateText(v.BitRate, v.VideoBitRateText) << " " << v.AspectText;
        if (v.Rotation != 0)
            std::cout << " rotated " << v.Rotation << " degrees clockwise for display";
        std::cout << "\n";
    }
    for (int i = 0; i < p.AudioCount && i < kMaxProbeStreams; ++i) {
        const TFFProbe& a = p.Audio[size_t(i)];
        std::string language = LanguageTag(a);
        std::cout << "  Audio " << i << ": " << a.CodecName << " " << a.ChannelsText << " ch " << a.SampleRateText
                  << " Hz " << BitRateText(a.BitRate, a.BitRateText) << (language.empty() ? "" : " " + language)
                  << "\n";
    }
    if (p.SubtitleCount > 0)
        std::cout << "  Subtitles: " << p.SubtitleCount << "\n";
    if (p.CoverCount > 0)
        std::cout << "  Cover: " << p.Cover.VideoEncoder << " " << p.Cover.FrameSizeText << "\n";
}

}  // namespace

// Every file is probed even after a failure. The status becomes 1 when any file fails to open or
// its picture cannot be written. In JSON mode nothing is printed until all files are done, and
// then everything goes out as one array indented by 2.
int ProbeFiles(const std::vector<std::string>& files, bool json, const std::string& pictureFolder)
{
    int status = 0;
    nlohmann::json all = nlohmann::json::array();
    const bool pictures = !pictureFolder.empty();
    if (pictures) {
        std::error_code ec;
        // An error while creating the folder is ignored here; it surfaces later as a failed
        // picture write for each file.
        std::filesystem::create_directories(pictureFolder, ec);
    }
    for (const std::string& file : files) {
        TProbeResult r = ProbeFileChecked(file, pictures);
        if (!r.Opened)
            status = 1;
        const std::string picture = pictures && r.Opened ? SavePicture(file, r.Picture, pictureFolder) : "";
        // A non-empty picture that produced no path counts as a write failure.
        if (!r.Picture.Empty() && picture.empty()) {
            std::cerr << "error: cannot write the picture of " << file << " into " << pictureFolder << "\n";
            status = 1;
        }
        if (json) {
            all.push_back(ToJson(file, r));
            // The thumbnail key appears only when a folder was given, with null when no picture
            // was written.
            if (pictures)
                all.back()["thumbnail"] = picture.empty() ? nlohmann::json(nullptr) : nlohmann::json(picture);
        } else {
            PrintText(file, r);
            if (!picture.empty())
                std::cout << "  Thumbnail: " << picture << "\n";
        }
    }
    if (json)
        std::cout << all.dump(2) << "\n";
    return status;
}
