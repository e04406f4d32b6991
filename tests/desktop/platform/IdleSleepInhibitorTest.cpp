// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <poll.h>

#include <QDBusConnectionInterface>
#include <atomic>
#include <mutex>
#include <thread>

#include "desktop/platform/IdleSleepInhibitor.h"
#include "support/FakePowerServices.h"
#include "support/PrivateBus.h"
#include "support/TempDir.h"

namespace korvane::desktop {
namespace {

using test::FakeLogind;
using test::FakeScreenSaver;

// Passed as the reason for the inhibition; the first test finds it again as the `why` that logind
// receives.
constexpr const char* kName = "Korvane Thread";

// True once every write end of the pipe is closed, waiting at most `timeoutMs`.
bool endOfFile(int readEnd, int timeoutMs) {
    // poll reports POLLHUP on a pipe once every writer has closed; with a timeout of 0 it checks
    // without waiting, and unread data alone gives POLLIN without POLLHUP, which counts as false.
    pollfd p{readEnd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLHUP);
}

// Qt's warnings while a test runs: asking a bus that is not connected makes Qt warn.
class QtWarnings {
public:
    // The handler is a captureless lambda so that it converts to the function pointer
    // QtMessageHandler needs, and it finds this object through the static `current_`. Debug and
    // info messages are dropped.
    QtWarnings() {
        current_ = this;
        previous_ =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
                QtWarnings* self = current_;
                if (!self || type == QtDebugMsg || type == QtInfoMsg) return;
                // Qt calls the handler on whichever thread emits the message, which here includes
                // a worker thread.
                std::lock_guard lock(self->mutex_);
                self->messages_.push_back(text.toStdString());
            });
    }
    ~QtWarnings() {
        // The previous handler is restored before `current_` is cleared, so a late call into this
        // handler sees either a live object or null.
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    std::vector<std::string> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    static inline std::atomic<QtWarnings*> current_{nullptr};
    QtMessageHandler previous_ = nullptr;
    std::mutex mutex_;
    std::vector<std::string> messages_;
};

// The sink captures `this`, so this object must outlive everything holding the sink; the lock
// covers sinks called from worker threads.
struct ConsoleLines {
    std::mutex mutex;
    std::vector<std::string> lines;
    ConsoleSink sink() {
        return [this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        };
    }
    std::vector<std::string> taken() {
        std::lock_guard lock(mutex);
        return lines;
    }
};

// A private bus in the roles of both the system and the session bus; each test exports on it
// the stand-ins it needs.
class IdleSleepInhibitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        KORVANE_REQUIRE_DBUS_DAEMON();
        // Built only after the daemon check, which is why the bus is an optional rather than a
        // plain member.
        bus.emplace(dir.path());
        ASSERT_TRUE(bus->running()) << bus->error();
        services = bus->connect();
        ASSERT_TRUE(services->isConnected());
    }

    void exportLogind(FakeLogind& fake) {
        exportService(fake, "org.freedesktop.login1", "/org/freedesktop/login1");
    }
    void exportScreenSaver(FakeScreenSaver& fake) {
        exportService(fake, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver");
    }
    PowerAssertionBuses buses() { return {bus->connect(), bus->connect()}; }

    // Declared so that the service thread stops before the stand-ins go, and they before the bus.
    test::TempDir dir;
    std::optional<test::PrivateBus> bus;
    std::optional<QDBusConnection> services;
    FakeLogind logind;
    FakeLogind refusingLogind{true};
    FakeScreenSaver screenSaver;
    FakeScreenSaver refusingScreenSaver{true};
    ConsoleLines console;
    test::ServiceThread serviceThread;

private:
    void exportService(QObject& object, const char* service, const char* path) {
        serviceThread.adopt(&object);
        ASSERT_TRUE(
            services->registerObject(QString::fromLatin1(path), &object, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(services->registerService(QString::fromLatin1(service)));
    }
};

TEST_F(IdleSleepInhibitorTest, LogindLockIsHeldForTheObjectsLifeOnAWorkerThread) {
    exportLogind(logind);
    exportScreenSaver(screenSaver);
    const PowerAssertionBuses b = buses();
    std::unique_ptr<IdleSleepInhibitor> assertion;
    Error error;
    // Created on a thread without an event loop, as a shredding run does.
    std::thread([&] {
        assertion =
            IdleSleepInhibitor::initWithType("PreventUserIdleSystemSleep", kName, &error, b, console.sink());
    }).join();
    ASSERT_NE(assertion, nullptr) << error.message;

    const auto calls = logind.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, QStringLiteral("idle:sleep"));
    EXPECT_EQ(calls[0].who, QStringLiteral("Korvane X"));
    EXPECT_EQ(calls[0].why, QStringLiteral("Korvane Thread"));
    EXPECT_EQ(calls[0].mode, QStringLiteral("block"));
    EXPECT_EQ(screenSaver.inhibitCalls(), 0) << "no second inhibitor while logind holds";
    // Timeout 0: the write end must still be open at this moment, held by the inhibitor.
    EXPECT_FALSE(endOfFile(logind.lockReadEnd(), 0)) << "the lock must be held";

    std::thread([&] { assertion.reset(); }).join();
    EXPECT_TRUE(endOfFile(logind.lockReadEnd(), 5000)) << "the lock must go with the object";
    EXPECT_TRUE(console.taken().empty());
}

TEST_F(IdleSleepInhibitorTest, WhereLogindRefusesTheScreenSaverIsAskedAndReleased) {
    exportLogind(refusingLogind);
    exportScreenSaver(screenSaver);
    // A null error pointer is accepted when the caller does not need the reason.
    auto assertion = IdleSleepInhibitor::initWithType("PreventUserIdleSystemSleep", kName, nullptr, buses(),
                                                      console.sink());
    ASSERT_NE(assertion, nullptr);
    EXPECT_EQ(refusingLogind.calls().size(), 1u);
    EXPECT_EQ(screenSaver.held().size(), 1u);
    assertion.reset();
    EXPECT_TRUE(screenSaver.held().empty());
    EXPECT_TRUE(console.taken().empty());
}

TEST_F(IdleSleepInhibitorTest, AFailedReleaseIsWrittenToTheConsole) {
    // No logind is exported, so the inhibition comes from the screen saver, whose refusal here
    // shows only at release, as the non-null assertion shows.
    exportScreenSaver(refusingScreenSaver);
    auto assertion = IdleSleepInhibitor::initWithType("PreventUserIdleSystemSleep", kName, nullptr, buses(),
                                                      console.sink());
    ASSERT_NE(assertion, nullptr);
    assertion.reset();
    const auto lines = console.taken();
    ASSERT_EQ(lines.size(), 1u);
    // The line carries the numeric QDBusError value, not its name.
    EXPECT_EQ(lines[0], "Re-enabling idle sleep failed: error " +
                            std::to_string(static_cast<int>(QDBusError::InvalidArgs)));
}

TEST_F(IdleSleepInhibitorTest, ABusWithoutEitherServiceRefusesInOneConsoleLine) {
    Error error;
    // Nothing is exported, so both services are unknown and creation fails.
    auto assertion = IdleSleepInhibitor::initWithType("PreventUserIdleSystemSleep", kName, &error, buses(),
                                                      console.sink());
    EXPECT_EQ(assertion, nullptr);
    const auto lines = console.taken();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Preventing idle sleep failed: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("org.freedesktop.DBus.Error.ServiceUnknown"), std::string::npos) << lines[0];
    // However many services were tried, the reason is joined into a single console line.
    EXPECT_EQ(lines[0].find('\n'), std::string::npos);
    EXPECT_NE(error.message.find("logind"), std::string::npos);
    EXPECT_EQ(error.code, static_cast<int>(QDBusError::ServiceUnknown));
}

// The application's own buses, first asked for on a worker thread as a shredding run does:
// the system bus is the private one here (the only test of this program that opens Qt's
// process-wide system bus), the session bus refuses.
TEST_F(IdleSleepInhibitorTest, TheStandardBusesServeAWorkerThread) {
    exportLogind(logind);
    // Set before `PowerAssertionBuses::standard()` first opens Qt's system bus, which reads this
    // variable when it connects.
    ASSERT_TRUE(qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus->address().toUtf8()));
    QtWarnings warnings;
    // The assertion is destroyed inside the lambda, so the lock has been released by the time
    // `join` returns.
    std::thread([&] {
        auto assertion = IdleSleepInhibitor::initWithType("PreventUserIdleSystemSleep", kName, nullptr,
                                                          PowerAssertionBuses::standard(), console.sink());
        EXPECT_NE(assertion, nullptr);
    }).join();
    qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    EXPECT_EQ(logind.calls().size(), 1u);
    EXPECT_TRUE(endOfFile(logind.lockReadEnd(), 5000));
    EXPECT_TRUE(warnings.messages().empty()) << warnings.messages().front();
    EXPECT_TRUE(console.taken().empty());
}

// No test bus here: the connections lead nowhere, as on a machine without a system bus and a
// session without one.
TEST(IdleSleepInhibitor, WithoutAnyBusTheJobGoesOnAndTheConsoleSaysWhy) {
    test::TempDir dir;
    // A socket path in an empty folder, so no connection can be made there.
    const QString nowhere = QStringLiteral("unix:path=") + QString::fromStdString(dir / "no-bus");
    // Named connections remain registered in the process until `disconnectFromBus` is called at
    // the end of the test.
    PowerAssertionBuses buses{
        QDBusConnection::connectToBus(nowhere, QStringLiteral("korvane-no-system-bus")),
        QDBusConnection::connectToBus(QStringLiteral("disabled:"), QStringLiteral("korvane-no-session-bus"))};
    ConsoleLines console;
    Error error;
    std::unique_ptr<IdleSleepInhibitor> assertion;
    std::thread([&] {
        assertion = IdleSleepInhibitor::initWithType("PreventUserIdleSystemSleep", kName, &error, buses,
                                                     console.sink());
    }).join();
    // Failure comes back as a null object, an error and one console line, which leaves the caller
    // free to carry on with the job.
    EXPECT_EQ(assertion, nullptr);
    EXPECT_FALSE(error.message.empty());
    const auto lines = console.taken();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Preventing idle sleep failed: ", 0), 0u) << lines[0];
    QDBusConnection::disconnectFromBus(QStringLiteral("korvane-no-system-bus"));
    QDBusConnection::disconnectFromBus(QStringLiteral("korvane-no-session-bus"));
}

}  // namespace
}  // namespace korvane::desktop
