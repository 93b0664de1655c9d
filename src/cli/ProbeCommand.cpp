// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProbeCommand.h"

#include "jobs/OutputChoice.h"
#include "jobs/ProbeSummary.h"
#include "jobs/TextFormats.h"
#include "profiles/AVProfile.h"
#include "profiles/ProfileCatalogue.h"

#include <nlohmann/json.hpp>

#include <iostream>

int ListProfiles()
{
    TAVProfileList catalogue;
    LoadProfileCatalogue(catalogue);
    TConvertMenus menus = BuildConvertMenus(catalogue);
    for (const TMenuItem& category : menus.DefaultConversion.Items)
        for (const TMenuItem& profile : category.Items) {
            std::string convertTo = category.Caption + "-" + profile.Caption;
            const TAVProfile* p = FindConvertToProfile(catalogue, convertTo);
            std::cout << convertTo << "\t" << (p ? p->Extension() : "") << "\n";
        }
    return 0;
}

namespace {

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
    for (int i = 0; i < p.VideoCount && i < kMaxProbeStreams; ++i) {
        const TFFProbe& v = p.Video[size_t(i)];
        j["video"].push_back({{"index", v.StreamIndex},
                              {"codec", v.VideoEncoder},
                              {"width", v.Width},
                              {"height", v.Height},
                              {"frame_rate", v.CodecFrameRate},
                              {"bit_rate", v.VideoBitRateText},
                              {"aspect", v.AspectText},
                              {"duration_ms", v.VideoDuration}});
    }
    j["audio"] = json::array();
    for (int i = 0; i < p.AudioCount && i < kMaxProbeStreams; ++i) {
        const TFFProbe& a = p.Audio[size_t(i)];
        j["audio"].push_back({{"index", a.StreamIndex},
                              {"codec", a.CodecName},
                              {"codec_id", a.CodecID},
                              {"channels", a.Channels},
                              {"sample_rate", a.SampleRate},
                              {"bit_rate", a.BitRate},
                              {"language", a.Language},
                              {"duration_ms", a.Duration}});
    }
    j["subtitles"] = p.SubtitleCount;
    return j;
}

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
                  << " " << v.VideoBitRateText << " " << v.AspectText << "\n";
    }
    for (int i = 0; i < p.AudioCount && i < kMaxProbeStreams; ++i) {
        const TFFProbe& a = p.Audio[size_t(i)];
        std::cout << "  Audio " << i << ": " << a.CodecName << " " << a.ChannelsText << " " << a.SampleRateText << " "
                  << a.BitRateText << (a.Language.empty() ? "" : " " + a.Language) << "\n";
    }
    if (p.SubtitleCount > 0)
        std::cout << "  Subtitles: " << p.SubtitleCount << "\n";
}

}  // namespace

int ProbeFiles(const std::vector<std::string>& files, bool json)
{
    int status = 0;
    nlohmann::json all = nlohmann::json::array();
    for (const std::string& file : files) {
        TProbeResult r = ProbeFileChecked(file);
        if (!r.Opened)
            status = 1;
        if (json)
            all.push_back(ToJson(file, r));
        else
            PrintText(file, r);
    }
    if (json)
        std::cout << all.dump(2) << "\n";
    return status;
}
