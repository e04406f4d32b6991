// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/FakePowerServices.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace korvane::test {

std::vector<FakeLogind::Call> FakeLogind::calls() const {
    // The lock is needed because the exported slots run on the service thread while a test reads
    // the record from its own thread.
    std::lock_guard lock(mutex_);
    return calls_;
}

int FakeLogind::lockReadEnd() const {
    std::lock_guard lock(mutex_);
    return readEnd_.get();
}

QDBusUnixFileDescriptor FakeLogind::Inhibit(const QString& what, const QString& who, const QString& why,
                                            const QString& mode) {
    std::lock_guard lock(mutex_);
    calls_.push_back({what, who, why, mode});
    // A refused call is still recorded, and once sendErrorReply has been called the empty
    // descriptor returned below is never sent to the caller.
    if (refuse_) {
        // What polkit makes logind answer a process outside a local session.
        sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                       QStringLiteral("Permission denied"));
        return {};
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    // Only the latest lock's read end is kept, replacing whatever an earlier call left there.
    readEnd_.reset(fds[0]);
    UniqueFd writeEnd(fds[1]);
    return QDBusUnixFileDescriptor(writeEnd.get());  // a copy goes out; ours closes here
}

std::vector<uint> FakeScreenSaver::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

int FakeScreenSaver::inhibitCalls() const {
    std::lock_guard lock(mutex_);
    return inhibitCalls_;
}

uint FakeScreenSaver::Inhibit(const QString&, const QString&) {
    std::lock_guard lock(mutex_);
    ++inhibitCalls_;
    held_.push_back(next_);
    // Cookies count up from 41 and are never reused: the first call answers 41, the next 42.
    return next_++;
}

void FakeScreenSaver::UnInhibit(uint cookie) {
    std::lock_guard lock(mutex_);
    if (refuseUnInhibit_) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("unknown cookie"));
        return;
    }
    // Every copy of the cookie is dropped; a cookie that was never handed out changes nothing and
    // still gets a normal reply.
    held_.erase(std::remove(held_.begin(), held_.end(), cookie), held_.end());
}

ServiceThread::ServiceThread() {
    thread_.setObjectName(QStringLiteral("stand-in services"));
    thread_.start();
}

ServiceThread::~ServiceThread() {
    // quit ends the event loop and wait blocks until the thread has returned, so no slot is still
    // running there once the destructor finishes.
    thread_.quit();
    thread_.wait();
}

}  // namespace korvane::test
