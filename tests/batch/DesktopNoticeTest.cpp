// SPDX-License-Identifier: GPL-3.0-or-later
// The batch's end notice on a private session bus (the test program runs under dbus-run-session), with a
// small notification service of the tests answering, and without one.
#include "batch/DesktopNotice.h"
#include "texts/Messages.h"

#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>

// Handed to posix_spawn so that the service inherits this process's environment and joins the same
// session bus.
extern char** environ;

namespace {

// Polls every 50 ms, up to 200 times (about 10 s), until the notification name's registration
// state equals wanted; returns false if it never does.
bool ServiceOnBus(bool wanted)
{
    for (int i = 0; i < 200; ++i) {
        // Fetched on each pass because the interface may be null; a null interface counts as a
        // miss and the loop waits again.
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        if (bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value() == wanted)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The tests' notification service, for as long as it lives.
class FakeService {
public:
    // Runs the notification script with the system Python, passing it the file to write notices
    // to; if the spawn fails, pid_ stays -1, so Started() is false and Stop() does nothing.
    explicit FakeService(const std::string& noticesFile)
    {
        std::string script = MOVELTA_FAKE_NOTIFICATIONS;
        // Debian's own Python, which python3-dbus belongs to (not one that PATH may name first).
        std::vector<char*> argv = {const_cast<char*>("/usr/bin/python3"), script.data(),
                                   const_cast<char*>(noticesFile.c_str()), nullptr};
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
    }
    ~FakeService() { Stop(); }
    void Stop()
    {
        // Guards against a failed spawn and against a second signal when the destructor runs after
        // an explicit Stop().
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        // Waits for the child to exit before resetting pid_, so the service does not outlive the
        // test.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    bool Started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

class DesktopNotice : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus: run under dbus-run-session (as CTest does)";
    }
    // Reads the file as one JSON object per line; a missing file yields an empty list, and a
    // malformed line makes parse throw.
    std::vector<nlohmann::json> Notices() const
    {
        std::vector<nlohmann::json> notices;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            notices.push_back(nlohmann::json::parse(line));
        return notices;
    }
    testsupport::TempDir dir;
    // Relies on dir being declared first, because members are initialised in declaration order.
    std::string file = dir.file("notices.jsonl");
};

TEST_F(DesktopNotice, ReachesTheNotificationServiceNamingDoneAndFailedJobs)
{
    FakeService service(file);
    ASSERT_TRUE(service.Started());
    // A successful spawn only means the process started, so this waits until its name is
    // registered before sending.
    ASSERT_TRUE(ServiceOnBus(true)) << "the tests' notification service did not start";
    TMessages messages;
    EXPECT_TRUE(SendDesktopNotice(BatchEndNotice(messages, 3, 1)));
    const auto notices = Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0]["app"], "Movelta");
    EXPECT_EQ(notices[0]["summary"], "Conversions finished");
    EXPECT_EQ(notices[0]["body"], "3 done, 1 failed");

    // In the interface language.
    messages[msgBatchEndedTitle] = "Konwersje zakończone";
    // %1 takes the done count and %2 the failed count, so (0, 2) becomes "0 gotowe, 2 nieudane".
    messages[msgBatchEndedText] = "%1 gotowe, %2 nieudane";
    EXPECT_TRUE(SendDesktopNotice(BatchEndNotice(messages, 0, 2)));
    ASSERT_EQ(Notices().size(), 2u);
    EXPECT_EQ(Notices()[1]["summary"], "Konwersje zakończone");
    EXPECT_EQ(Notices()[1]["body"], "0 gotowe, 2 nieudane");
}

TEST_F(DesktopNotice, WithoutTheServiceOrABusNothingIsShownAndNothingFails)
{
    // The other test's service was stopped when its FakeService was destroyed, so this waits until
    // the name has left the bus.
    ASSERT_TRUE(ServiceOnBus(false));
    TMessages messages;
    EXPECT_FALSE(SendDesktopNotice(BatchEndNotice(messages, 1, 0)));
    // Nothing listens on a socket path inside the temporary directory, so this gives an
    // unconnected bus for the overload that takes a connection.
    const QDBusConnection none = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=") + QString::fromStdString(dir.file("no-bus")), QStringLiteral("no-bus"));
    EXPECT_FALSE(none.isConnected());
    EXPECT_FALSE(SendDesktopNotice(none, BatchEndNotice(messages, 1, 0)));
    // Since no service ran, the notices file must never have been created.
    EXPECT_FALSE(std::ifstream(file).good());
}

}  // namespace
