// SPDX-License-Identifier: GPL-3.0-or-later
// Hands memory that the program freed back to the system. The C library keeps freed blocks for later
// allocations; after a large part of the program's data went at once (a long job list emptied) the
// pages are returned, so the program's size shrinks back as a user expects.
#pragma once

void GiveBackFreedMemory();
