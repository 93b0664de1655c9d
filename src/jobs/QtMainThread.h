// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's main-thread invoker for Qt programs: a blocking queued call into the thread of the
// application object (run at once when already on that thread).
#pragma once

#include "engine/MainThread.h"

TAVMainThreadInvoker QtMainThreadInvoker();
