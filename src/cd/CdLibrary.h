// SPDX-License-Identifier: GPL-3.0-or-later
// What the CD module shares about libcdio: an owning handle, and its warnings kept off standard error
// (a missing drive is an ordinary case here, and the module reports it in its own words).
#pragma once

#include <memory>
#include <string>

typedef struct _CdIo CdIo_t;

struct TCdHandleDeleter {
    void operator()(CdIo_t* cd) const;
};
using TCdHandle = std::unique_ptr<CdIo_t, TCdHandleDeleter>;

// Opens a drive or image with the driver libcdio picks for it; empty when it cannot.
TCdHandle OpenCd(const std::string& drive);
void SilenceCdLibraryLog();
