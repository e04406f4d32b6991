// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Shred Disc..." of the windows: the disc shredder's flow with its windows, over libburn
// (started on first use) or over a recorder handed in.

#include <QObject>
#include <memory>

#include "desktop/disc/QtDiscShredView.h"
#include "disc/DiscRecorder.h"
#include "disc/DiscShredFlow.h"

class QWidget;

namespace korvane::desktop {

class DiscShredder final : public QObject {
    Q_OBJECT

public:
    // recorder: nullptr for libburn's.
    DiscShredder(QWidget* mainWindow, MainThread& mainThread, const Preferences& prefs, ProcessRandom& random,
                 DiscRecorder* recorder = nullptr);
    ~DiscShredder() override;

    // The user's command (buttonShred).
    void shredDisc();
    bool running() const { return flow_ && flow_->running(); }
    QtDiscShredView& view() { return view_; }

private:
    QWidget* mainWindow_;
    MainThread& mainThread_;
    const Preferences& prefs_;
    ProcessRandom& random_;
    std::unique_ptr<DiscRecorder> ownRecorder_;
    DiscRecorder* recorder_;
    QtDiscShredView view_;
    std::unique_ptr<DiscShredFlow> flow_;
};

}  // namespace korvane::desktop
