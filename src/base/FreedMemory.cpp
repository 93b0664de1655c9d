// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/FreedMemory.h"

// Any C library header defines __GLIBC__ when the library is glibc; without one the test below is
// always false.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void GiveBackFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
