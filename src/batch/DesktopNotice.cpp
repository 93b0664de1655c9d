// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/DesktopNotice.h"

#include "texts/Messages.h"
#include "texts/TextFormats.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace {

// How long the blocking Notify call waits for an answer before SendDesktopNotice gives up with
// false.
constexpr int kAnswerTimeoutMs = 3000;
constexpr int kShownMs = -1;  // as long as the service shows notices

}  // namespace

// The done and failed counts fill the text's placeholders in that order.
TBatchEndNotice BatchEndNotice(const TMessages& messages, int done, int failed)
{
    return {messages[msgBatchEndedTitle],
            FillIn(messages[msgBatchEndedText], {std::to_string(done), std::to_string(failed)})};
}

bool SendDesktopNotice(const QDBusConnection& bus, const TBatchEndNotice& notice)
{
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Notify's arguments in the order the notification specification sets: application name,
    // replaces id 0 for a new notice, icon name, summary, body, no actions, no hints, expire
    // timeout.
    call << QStringLiteral("Movelta") << 0u << QStringLiteral("movelta") << QString::fromStdString(notice.Title)
         << QString::fromStdString(notice.Text) << QStringList() << QVariantMap() << kShownMs;
    const QDBusMessage answer = bus.call(call, QDBus::Block, kAnswerTimeoutMs);
    // An error reply, including a timeout or a missing service, has another message type and so
    // gives false.
    return answer.type() == QDBusMessage::ReplyMessage;
}

bool SendDesktopNotice(const TBatchEndNotice& notice)
{
    return SendDesktopNotice(QDBusConnection::sessionBus(), notice);
}
