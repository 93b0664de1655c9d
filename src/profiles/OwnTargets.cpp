// SPDX-License-Identifier: GPL-3.0-or-later
#include "profiles/OwnTargets.h"

#include "profiles/IniFile.h"

#include <climits>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

namespace {

// Per-target keys are the property followed by the zero-based index: Key("Format", 2) gives
// "Format2".
std::string Key(const char* property, int index)
{
    return property + std::to_string(index);
}

// An integer value that must be there and lie in first..last.
void CheckRange(const TIniFile& ini, const char* property, int index, int first, int last, bool required = true)
{
    const std::string key = Key(property, index);
    // Messages count targets from 1, so index 0 is reported as "target 1".
    if (!ini.ValueExists(kProfileSection, key)) {
        if (required)
            throw EOwnTargetsDamaged("target " + std::to_string(index + 1) + " has no " + property);
        return;
    }
    // With INT_MIN as default, a value that is present but not a whole number fails the range
    // test, since every range used starts at 0.
    const int value = ini.ReadInteger(kProfileSection, key, INT_MIN);
    if (value < first || value > last)
        throw EOwnTargetsDamaged("target " + std::to_string(index + 1) + " has an invalid " + property);
}

// Every stored target is checked and built before any is returned, so a damaged file throws
// EOwnTargetsDamaged and the caller adds nothing.
std::vector<std::unique_ptr<TAVCustomAudioProfile>> ReadTargets(const TIniFile& ini, const TAVProfileList& list)
{
    std::vector<std::unique_ptr<TAVCustomAudioProfile>> targets;
    std::error_code ec;
    // No file means no own targets yet, not damage.
    if (!std::filesystem::exists(ini.FileName(), ec))
        return targets;
    std::set<std::string> names;
    // A missing or non-numeric Count reads as INT_MIN and is reported as damage; 1000 bounds the
    // loop.
    const int count = ini.ReadInteger(kProfileSection, "Count", INT_MIN);
    if (count < 0 || count > 1000)
        throw EOwnTargetsDamaged("it names no number of targets");
    for (int i = 0; i < count; ++i) {
        const std::string name = ini.ReadString(kProfileSection, Key("Description", i), "");
        const std::string extension = ini.ReadString(kProfileSection, Key("Extension", i), "");
        if (name.empty())
            throw EOwnTargetsDamaged("target " + std::to_string(i + 1) + " has no name");
        // The description identifies a target: it must be unique in the file (exact case) and not
        // already found by list.FindProfile.
        if (!names.insert(name).second || list.FindProfile(name))
            throw EOwnTargetsDamaged("\"" + name + "\" is offered twice");
        // A dot and at least one more character: ".mp4" passes, "." and "mp4" fail.
        if (extension.size() < 2 || extension[0] != '.')
            throw EOwnTargetsDamaged("\"" + name + "\" has no file extension");
        CheckRange(ini, "AudioEncoder", i, 0, static_cast<int>(kLastAudioEncoder));
        CheckRange(ini, "AudioChannels", i, 0, static_cast<int>(TCustomAudioChannels::stereo2));
        CheckRange(ini, "Format", i, 0, static_cast<int>(kLastAVFormat));
        CheckRange(ini, "SampleRate", i, 0, 384000);
        const bool video = ini.ReadBool(kProfileSection, Key("IsVideo", i), false);
        // Video ranges are checked only for a video target; a sound-only target's video keys are
        // not read here.
        if (video) {
            CheckRange(ini, "VideoEncoder", i, 0, static_cast<int>(kLastVideoEncoder));
            CheckRange(ini, "FrameRate", i, 0, static_cast<int>(TCustomFrameRate::r30));
            CheckRange(ini, "FrameWidth", i, 0, 16384);
            CheckRange(ini, "FrameHeight", i, 0, 16384);
            CheckRange(ini, "VideoBitrate", i, 0, 1000000);
        }
        std::unique_ptr<TAVCustomAudioProfile> p;
        if (video)
            p = std::make_unique<TAVCustomVideoProfile>();
        else
            p = std::make_unique<TAVCustomAudioProfile>();
        // Loaded only after the checks; Name is then set by position ("own0", "own1" ...), so it
        // follows the target's order in the file.
        p->LoadFromFile(ini, i);
        p->Name = "own" + std::to_string(i);
        p->Category = kOwnTargetsCategory;
        targets.push_back(std::move(p));
    }
    return targets;
}

}  // namespace

void LoadOwnTargets(TAVProfileList& List, const std::string& FileName)
{
    // Added once, however often targets are loaded into the same list.
    if (List.Categories.IndexOf(kOwnTargetsCategory) < 0)
        List.Categories.Add(kOwnTargetsCategory);
    TIniFile ini(FileName);
    for (auto& target : ReadTargets(ini, List))
        List.AddProfile(target.release());
}

void SaveOwnTarget(const std::string& FileName, const TAVCustomVideoProfile& Settings, const std::string& Name,
                   bool SoundOnly)
{
    TIniFile ini(FileName);
    TAVProfileList none;
    // An empty list, so only duplicates within the file count; a damaged file throws here, before
    // anything is written.
    std::vector<std::unique_ptr<TAVCustomAudioProfile>> targets = ReadTargets(ini, none);
    std::unique_ptr<TAVCustomAudioProfile> added;
    if (SoundOnly)
        added = std::make_unique<TAVCustomAudioProfile>();
    else
        added = std::make_unique<TAVCustomVideoProfile>();
    // The stored values of the settings, whatever the kind they are kept as.
    TIniFile copy("");
    // A scratch INI, never written to disk, passes the settings through their stored values, so
    // the added profile of either kind loads them with its own LoadFromFile.
    Settings.SaveToFile(copy, 0);
    added->LoadFromFile(copy, 0);
    added->Description = Name;
    added->Category = kOwnTargetsCategory;
    // Saving under an existing description replaces that target at its index; otherwise it is
    // appended.
    bool replaced = false;
    for (auto& t : targets)
        if (t->Description == Name) {
            t = std::move(added);
            replaced = true;
            break;
        }
    if (!replaced)
        targets.push_back(std::move(added));
    // The section is rewritten whole, so keys of indexes no longer used do not stay behind.
    ini.EraseSection(kProfileSection);
    ini.WriteInteger(kProfileSection, "Count", int(targets.size()));
    for (size_t i = 0; i < targets.size(); ++i)
        targets[i]->SaveToFile(ini, int(i));
    std::error_code ec;
    // A failure to create the folder is ignored; UpdateFile then throws if the file cannot be
    // written.
    std::filesystem::create_directories(std::filesystem::path(FileName).parent_path(), ec);
    ini.UpdateFile();
}
