// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stand-ins for the services that keep a machine awake, to be exported on a PrivateBus from a
// thread with an event loop of its own (ServiceThread), so that the code under test may make
// blocking calls from any thread.

#include <QDBusContext>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <QThread>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/UniqueFd.h"

namespace korvane::test {

// org.freedesktop.login1.Manager: Inhibit answers with the write end of a pipe and keeps the
// read end, which sees end-of-file once every copy the client holds is closed.
class FakeLogind final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    struct Call {
        QString what, who, why, mode;
    };
    explicit FakeLogind(bool refuse = false) : refuse_(refuse) {}

    std::vector<Call> calls() const;
    // The read end of the last lock handed out, or -1.
    int lockReadEnd() const;

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode);

private:
    const bool refuse_;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    UniqueFd readEnd_;
};

// org.freedesktop.ScreenSaver: Inhibit hands out cookies, UnInhibit takes them back.
class FakeScreenSaver final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    explicit FakeScreenSaver(bool refuseUnInhibit = false) : refuseUnInhibit_(refuseUnInhibit) {}

    std::vector<uint> held() const;
    int inhibitCalls() const;

public slots:
    uint Inhibit(const QString& application, const QString& reason);
    void UnInhibit(uint cookie);

private:
    const bool refuseUnInhibit_;
    mutable std::mutex mutex_;
    std::vector<uint> held_;
    int inhibitCalls_ = 0;
    uint next_ = 41;
};

// A thread running an event loop for the stand-ins; objects handed to it move there.
class ServiceThread {
public:
    ServiceThread();
    ~ServiceThread();
    ServiceThread(const ServiceThread&) = delete;
    ServiceThread& operator=(const ServiceThread&) = delete;

    void adopt(QObject* object) { object->moveToThread(&thread_); }

private:
    QThread thread_;
};

}  // namespace korvane::test
