// SPDX-License-Identifier: GPL-3.0-or-later
// The notice a batch leaves when it ends: a desktop notification through the freedesktop notification
// service (org.freedesktop.Notifications on the session bus). Without a session bus or without the
// service nothing is shown and nothing fails.
#pragma once

#include <string>

class QDBusConnection;
class TMessages;

// "Conversions finished" / "3 done, 1 failed" in the interface language.
struct TBatchEndNotice {
    std::string Title;
    std::string Text;
};
TBatchEndNotice BatchEndNotice(const TMessages& messages, int done, int failed);

// Sends the notice to the notification service of bus; false when there is no bus, no service, or the
// service did not answer within a few seconds.
bool SendDesktopNotice(const QDBusConnection& bus, const TBatchEndNotice& notice);
// The same on the user's session bus.
bool SendDesktopNotice(const TBatchEndNotice& notice);
