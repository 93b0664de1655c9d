// SPDX-License-Identifier: GPL-3.0-or-later
// The user's own targets: a job's settings kept as a profile of the same model under "My targets", in an
// INI file of profiles (section "Profile", the values of each profile under its number) in the user's
// configuration folder. A damaged file is refused whole, so the offered targets are never half read.
#pragma once

#include "profiles/AVProfile.h"

#include <stdexcept>
#include <string>

inline constexpr const char* kOwnTargetsCategory = "My targets";
// The file's name in the user's configuration folder.
inline constexpr const char* kOwnTargetsFileName = "My targets.ini";

// A file of own targets that cannot be read; what() says what is wrong.
class EOwnTargetsDamaged : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Adds the "My targets" category and the targets of the file (none when it does not exist) to the list.
// Throws EOwnTargetsDamaged, having added no target, when a profile of the file has no name, a name the
// list already offers, a value outside its kind or one that is no number.
void LoadOwnTargets(TAVProfileList& List, const std::string& FileName);
// Stores the settings of a working profile as an own target named Name (replacing one of that name):
// a sound-only one when SoundOnly. Throws std::runtime_error when the file cannot be written, and
// EOwnTargetsDamaged when the file there cannot be read (it is then left as it is).
void SaveOwnTarget(const std::string& FileName, const TAVCustomVideoProfile& Settings, const std::string& Name,
                   bool SoundOnly);
