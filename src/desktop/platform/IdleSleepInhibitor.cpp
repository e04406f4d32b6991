// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/platform/IdleSleepInhibitor.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <cerrno>
#include <string_view>

namespace korvane::desktop {
namespace {

// logind answers at once; the bound only keeps a wedged bus from holding up the shredding.
constexpr int kCallTimeoutMs = 5000;

// The name both services are given as the holder of the lock.
const QString kApplication = QStringLiteral("Korvane X");

// One line on the console, whatever a bus error message holds.
std::string oneLine(const QString& text) {
    std::string s = text.toStdString();
    // Each CR and LF becomes a space rather than being dropped, so words on either side stay
    // apart: "a\r\nb" gives "a  b".
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

// Why one service said no: the bus error type, which can become the caller's error code, and a
// console line.
struct Refusal {
    QDBusError::ErrorType type = QDBusError::NoError;
    std::string text;
};

Refusal refusalOf(const char* service, const QDBusError& e) {
    // Worded as "service: error name: error message", each part flattened to one line.
    return {e.type(), std::string(service) + ": " + oneLine(e.name()) + ": " + oneLine(e.message())};
}

// On success the descriptor whose open copies hold logind's lock; on any failure, nullopt with
// `refusal` filled in.
std::optional<QDBusUnixFileDescriptor> inhibitWithLogind(const QDBusConnection& bus, const QString& what,
                                                         const QString& why, Refusal& refusal) {
    if (!bus.isConnected()) {  // asking a dead connection makes Qt warn
        refusal = refusalOf("logind", bus.lastError());
        return std::nullopt;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    // Inhibit takes what, who, why and mode in that order; "block" asks logind to stop idle sleep,
    // not merely delay it.
    call << what << kApplication << why << QStringLiteral("block");
    // Waits at most kCallTimeoutMs; a timeout comes back as an invalid reply and takes the refusal
    // path below.
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (!reply.isValid()) {
        refusal = refusalOf("logind", reply.error());
        return std::nullopt;
    }
    // A reply can pass as valid and still carry no usable descriptor; it counts as a refusal with
    // an error type other than NoError.
    if (!reply.value().isValid()) {
        refusal = {QDBusError::InvalidSignature, "logind: no descriptor came with the answer"};
        return std::nullopt;
    }
    return reply.value();
}

// On success the cookie the screen saver hands back, which UnInhibit needs later; on failure,
// nullopt with `refusal` filled in.
std::optional<uint> inhibitWithScreenSaver(const QDBusConnection& bus, const QString& why, Refusal& refusal) {
    if (!bus.isConnected()) {
        refusal = refusalOf("screen saver", bus.lastError());
        return std::nullopt;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
    // Only who and why: this service inhibits idleness alone, so there is no "what".
    call << kApplication << why;
    const QDBusReply<uint> reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (!reply.isValid()) {
        refusal = refusalOf("screen saver", reply.error());
        return std::nullopt;
    }
    return reply.value();
}

}  // namespace

PowerAssertionBuses PowerAssertionBuses::standard() {
    return {QDBusConnection::systemBus(), QDBusConnection::sessionBus()};
}

std::unique_ptr<IdleSleepInhibitor> IdleSleepInhibitor::initWithType(const std::string& type,
                                                                     const std::string& name, Error* error,
                                                                     const PowerAssertionBuses& buses,
                                                                     const ConsoleSink& console) {
    // Every refusal goes through here: to the console and into `error`, each only when given, then
    // nullptr.
    auto refuse = [&](int code, const std::string& why) -> std::unique_ptr<IdleSleepInhibitor> {
        if (console) console("Preventing idle sleep failed: " + why);
        if (error) *error = Error{code, why};
        return nullptr;
    };
    // The one kind of assertion the application takes; in logind's terms, no sleep while idle.
    if (type != kPreventUserIdleSystemSleep) return refuse(EINVAL, "unknown assertion type " + type);

    const QString why = QString::fromStdString(name);
    // Each service keeps its own refusal, so a double failure can name both.
    Refusal byLogind;
    if (auto lock = inhibitWithLogind(buses.system, QStringLiteral("idle:sleep"), why, byLogind)) {
        // No cookie on this path, so the destructor makes no bus call and closing the descriptor
        // ends the lock.
        return std::unique_ptr<IdleSleepInhibitor>(
            new IdleSleepInhibitor(std::move(*lock), std::nullopt, buses.session, console));
    }
    Refusal byScreenSaver;
    if (auto cookie = inhibitWithScreenSaver(buses.session, why, byScreenSaver)) {
        // An empty descriptor here: only the cookie holds the assertion.
        return std::unique_ptr<IdleSleepInhibitor>(
            new IdleSleepInhibitor(QDBusUnixFileDescriptor(), cookie, buses.session, console));
    }
    // The code is the screen saver's error type, the last one asked; the text holds both, as in
    // "logind: N: M; screen saver: N: M".
    return refuse(static_cast<int>(byScreenSaver.type), byLogind.text + "; " + byScreenSaver.text);
}

IdleSleepInhibitor::IdleSleepInhibitor(QDBusUnixFileDescriptor logindLock,
                                       std::optional<uint> screenSaverCookie, QDBusConnection session,
                                       ConsoleSink console)
    : logindLock_(std::move(logindLock)),
      screenSaverCookie_(screenSaverCookie),
      session_(std::move(session)),
      console_(std::move(console)) {}

IdleSleepInhibitor::~IdleSleepInhibitor() {
    // logind's lock goes with the last copy of its descriptor, which is the one held here.
    if (!screenSaverCookie_) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("UnInhibit"));
    call << *screenSaverCookie_;
    // Sent on the stored session connection, the one that granted the cookie, and waits at most
    // kCallTimeoutMs.
    const QDBusMessage reply = session_.call(call, QDBus::Block, kCallTimeoutMs);
    // A destructor cannot report failure to its caller, so an error reply only reaches the
    // console, and only when a console was given.
    if (reply.type() == QDBusMessage::ErrorMessage && console_) {
        console_("Re-enabling idle sleep failed: error " +
                 std::to_string(static_cast<int>(QDBusError(reply).type())));
    }
}

}  // namespace korvane::desktop
