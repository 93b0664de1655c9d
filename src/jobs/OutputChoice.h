// SPDX-License-Identifier: GPL-3.0-or-later
// The "Convert to" menus built from the profile catalogue, the default conversion, and a job's working
// copy of its chosen profile.
#pragma once

#include <memory>
#include <string>
#include <vector>

class TAVProfile;
class TAVProfileList;
class TAVCustomVideoProfile;
struct TOneFile;

// A radio menu item; items of one parent form one radio group.
struct TMenuItem {
    std::string Caption;
    bool Checked = false;
    std::vector<TMenuItem> Items;

    TMenuItem* Find(const std::string& caption);
    const TMenuItem* Find(const std::string& caption) const;
    // Checks items[index] and unchecks its siblings.
    void CheckOnly(size_t index);
};

struct TConvertMenus {
    TMenuItem DefaultConversion;  // "Default Conversion": categories with their profiles
    TMenuItem ConvertTo;          // pop-up for jobs with video
    TMenuItem AudioOnly;          // pop-up for jobs without video: "Audio" without the "Extract" entries
};

// Builds the three menus over the catalogue's categories in order; a profile is listed under the
// category item whose caption equals its category without regard to case.
TConvertMenus BuildConvertMenus(const TAVProfileList& catalogue);

// Whether a "Category-Description" target makes a file of sound only: the "Audio" and "Music" targets.
bool IsSoundOnlyTarget(const std::string& convertTo);
// The same for a job, whose target may also be one of the user's own sound-only targets.
bool IsSoundOnlyJob(const TOneFile& job);

// "Audio-MP3 Audio": the conversion of jobs without video.
inline constexpr const char* kAudioOnlyConvertTo = "Audio-MP3 Audio";

struct TDefaultConversion {
    std::string Category = "Video";
    std::string Profile = "Matroska Video";
    std::string ConvertTo = "Video-Matroska Video";

    // A category item of "Default Conversion" clicked: acts only on an item without profiles.
    bool ClickCategory(TMenuItem& menu, const std::string& category);
    // A profile item under a category clicked.
    bool ClickProfile(TMenuItem& menu, const std::string& category, const std::string& profile);
};

// The catalogue profile a "Category-Description" text names (the text after its first "-", matched
// exactly), or null.
const TAVProfile* FindConvertToProfile(const TAVProfileList& catalogue, const std::string& convertTo);
// A new working profile with every stored value and option line of the catalogue profile.
std::shared_ptr<TAVCustomVideoProfile> MakeWorkingProfile(const TAVProfile& source);
// The extension of the job's output: its profile's, or for audio extraction the one of the chosen audio
// stream's codec.
std::string OutputExtension(const TOneFile& job);
