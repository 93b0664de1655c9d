// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/OutputChoice.h"

#include "jobs/JobRecord.h"
#include "jobs/OutputNaming.h"
#include "profiles/AVProfile.h"
#include "profiles/ExtraTargets.h"
#include "profiles/OwnTargets.h"

#include <algorithm>
#include <cctype>

namespace {

// Equal lengths first, then each pair of bytes compared after tolower.
bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Searches the direct children only and returns the first match, or null.
TMenuItem* FindIgnoringCase(TMenuItem& menu, const std::string& caption)
{
    for (TMenuItem& item : menu.Items)
        if (SameIgnoringCase(item.Caption, caption))
            return &item;
    return nullptr;
}

}  // namespace

// An exact, case-sensitive match among the direct children only; of equal captions, the first
// wins.
TMenuItem* TMenuItem::Find(const std::string& caption)
{
    for (TMenuItem& item : Items)
        if (item.Caption == caption)
            return &item;
    return nullptr;
}

const TMenuItem* TMenuItem::Find(const std::string& caption) const
{
    return const_cast<TMenuItem*>(this)->Find(caption);
}

// An index past the end leaves every item unchecked.
void TMenuItem::CheckOnly(size_t index)
{
    for (size_t i = 0; i < Items.size(); ++i)
        Items[i].Checked = i == index;
}

bool IsSoundOnlyTarget(const std::string& convertTo)
{
    // rfind at 0 is a prefix test. "Audio" needs no dash after it, while the music category does.
    return convertTo.rfind("Audio", 0) == 0 || convertTo.rfind(std::string(kMusicCategory) + "-", 0) == 0;
}

bool IsSoundOnlyJob(const TOneFile& job)
{
    // An own target counts only when the job has a profile and that profile is marked SoundOnly; a
    // null profile gives false.
    return IsSoundOnlyTarget(job.ConvertTo) || (job.ConvertTo.rfind(std::string(kOwnTargetsCategory) + "-", 0) == 0 &&
                                                job.Opcje.Profile && job.Opcje.Profile->SoundOnly);
}

TConvertMenus BuildConvertMenus(const TAVProfileList& catalogue)
{
    TConvertMenus menus;
    menus.DefaultConversion.Caption = "Default Conversion";
    menus.ConvertTo.Caption = "Convert to";
    menus.AudioOnly.Caption = "Convert to";
    // Category items come first, in catalogue order, so the profiles below are appended under
    // existing items. Only the three sound categories enter AudioOnly.
    for (const std::string& category : catalogue.Categories) {
        menus.DefaultConversion.Items.push_back({category, false, {}});
        menus.ConvertTo.Items.push_back({category, false, {}});
        if (category == "Audio" || category == kMusicCategory || category == kOwnTargetsCategory)
            menus.AudioOnly.Items.push_back({category, false, {}});
    }
    for (int i = 0; i < catalogue.ProfileCount(); ++i) {
        const TAVProfile* profile = catalogue.Profiles(i);
        if (profile->Category.empty())
            continue;
        TMenuItem item{profile->Description, false, {}};
        if (TMenuItem* parent = FindIgnoringCase(menus.DefaultConversion, profile->Category))
            parent->Items.push_back(item);
        if (TMenuItem* parent = FindIgnoringCase(menus.ConvertTo, profile->Category))
            parent->Items.push_back(item);
        // AudioOnly takes Audio profiles whose description does not start with "Extract", every
        // music profile, and own targets that are not custom video profiles. Unlike the two menus
        // above, its parent is found by exact caption.
        if ((profile->Category == "Audio" && profile->Description.rfind("Extract", 0) != 0) ||
            profile->Category == kMusicCategory ||
            (profile->Category == kOwnTargetsCategory && !dynamic_cast<const TAVCustomVideoProfile*>(profile)))
            if (TMenuItem* parent = menus.AudioOnly.Find(profile->Category))
                parent->Items.push_back(item);
    }
    return menus;
}

bool TDefaultConversion::ClickCategory(TMenuItem& menu, const std::string& category)
{
    // Only a category item with no profiles acts as a choice. One with children returns false and
    // changes nothing.
    TMenuItem* item = menu.Find(category);
    if (!item || !item->Items.empty())
        return false;
    // The item's index is its distance from the start of the contiguous Items vector.
    menu.CheckOnly(static_cast<size_t>(item - menu.Items.data()));
    Category = item->Caption;
    ConvertTo = item->Caption;
    Profile.clear();
    return true;
}

bool TDefaultConversion::ClickProfile(TMenuItem& menu, const std::string& category, const std::string& profile)
{
    TMenuItem* parent = menu.Find(category);
    TMenuItem* item = parent ? parent->Find(profile) : nullptr;
    if (!item)
        return false;
    // The profile is checked within its category's group, and the category within the top menu.
    parent->CheckOnly(static_cast<size_t>(item - parent->Items.data()));
    menu.CheckOnly(static_cast<size_t>(parent - menu.Items.data()));
    Profile = item->Caption;
    Category = parent->Caption;
    // For example, "Video" and "Matroska Video" give "Video-Matroska Video".
    ConvertTo = Category + "-" + Profile;
    return true;
}

const TAVProfile* FindConvertToProfile(const TAVProfileList& catalogue, const std::string& convertTo)
{
    // Split at the first dash: "Audio-MP3 Audio" looks up "MP3 Audio". A text without a dash is
    // looked up whole.
    size_t dash = convertTo.find('-');
    std::string description = dash == std::string::npos ? convertTo : convertTo.substr(dash + 1);
    return catalogue.FindProfile(description);
}

std::shared_ptr<TAVCustomVideoProfile> MakeWorkingProfile(const TAVProfile& source)
{
    auto copy = std::make_shared<TAVCustomVideoProfile>();
    // Stored values only: the component name and the list membership stay the copy's own.
    copy->Description = source.Description;
    copy->Category = source.Category;
    copy->SetExtension(source.Extension());
    if (auto* audio = dynamic_cast<const TAVCustomAudioProfile*>(&source)) {
        copy->SampleRate = audio->SampleRate;
        copy->AudioEncoder = audio->AudioEncoder;
        copy->AudioChannels = audio->AudioChannels;
        copy->AudioBitrate = audio->AudioBitrate;
        copy->Format = audio->Format;
        copy->Options = audio->Options;
    }
    auto* video = dynamic_cast<const TAVCustomVideoProfile*>(&source);
    // A source that is not a custom video profile makes a sound-only copy whose frame fields keep
    // their defaults.
    copy->SoundOnly = video == nullptr;
    if (video) {
        copy->FrameWidth = video->FrameWidth;
        copy->FrameHeight = video->FrameHeight;
        copy->VideoEncoder = video->VideoEncoder;
        copy->FrameRate = video->FrameRate;
        copy->VideoBitrate = video->VideoBitrate;
        copy->Pass = video->Pass;
        copy->FrameAspectRatio = video->FrameAspectRatio;
    }
    return copy;
}

std::string OutputExtension(const TOneFile& job)
{
    if (!job.Opcje.Profile)
        return "";
    std::string ext = job.Opcje.Profile->Extension();
    if (ext != "extract")
        return ext;
    // For the "extract" marker, AudioStream is clamped into the probed stream range, so -1 reads
    // stream 0 and a too-large index reads the last one.
    int stream = std::clamp(job.AudioStream, 0, kMaxProbeStreams - 1);
    return ExtractExtension(job.Source.Audio[static_cast<size_t>(stream)].CodecID);
}
