// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in output profiles: 12 categories and 59 profiles in their fixed order.
#pragma once

#include "profiles/AVProfile.h"

inline constexpr int kCatalogueProfileCount = 59;

// Adds the categories and the built-in profiles, in catalogue order, to the list.
void LoadProfileCatalogue(TAVProfileList& List);
