// SPDX-License-Identifier: GPL-3.0-or-later
// The main thread of a Qt program as the converter's and the batch driver's TAVMainThread: calls wait
// in a TAVMainThreadQueue, and the application's event loop runs them when woken through an event
// file descriptor. Create it on the application's thread and drop the last handle there. Without an
// application object the handle is empty: calls run where they are made.
#pragma once

#include "base/MainThread.h"

TAVMainThreadInvoker QtMainThreadInvoker();
