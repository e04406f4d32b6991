// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system's requests to end the process (SIGTERM from a shutdown or `kill`, SIGHUP when
// the session goes, SIGINT from a terminal) turned into an event on the main loop, so that they
// go through the same guarded quit as every other request instead of killing the process in
// the middle of writing the settings or the log. While this object lives it owns the three
// signals' handling; it gives the previous handling back when it goes. One at a time.

#include <QObject>
#include <csignal>

class QSocketNotifier;

namespace korvane::desktop {

class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    bool installed() const { return notifier_ != nullptr; }

signals:
    void terminationRequested(int signalNumber);

private:
    void drain();

    QSocketNotifier* notifier_ = nullptr;
    struct sigaction previous_[3]{};
};

}  // namespace korvane::desktop
