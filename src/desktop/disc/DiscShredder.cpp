// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/disc/DiscShredder.h"

#include "disc/LibburnRecorder.h"

namespace korvane::desktop {

DiscShredder::DiscShredder(QWidget* mainWindow, MainThread& mainThread, const Preferences& prefs,
                           ProcessRandom& random, DiscRecorder* recorder)
    : mainWindow_(mainWindow),
      mainThread_(mainThread),
      prefs_(prefs),
      random_(random),
      recorder_(recorder),
      view_(mainWindow) {}

DiscShredder::~DiscShredder() = default;

// The recorder, when none was handed in, and the flow are created on the first command only. Every
// later call goes straight to buttonShred on the same flow.
void DiscShredder::shredDisc() {
    if (!flow_) {
        if (!recorder_) {
            // libburn holds process-wide state: started only when a disc is to be shredded.
            auto libburn = std::make_unique<LibburnRecorder>();
            // When libburn does not start, the view reports it and nothing is kept, so the next
            // command tries to start it again.
            if (!libburn->ready()) {
                view_.report("The disc-recording library libburn could not be started.");
                return;
            }
            ownRecorder_ = std::move(libburn);
            recorder_ = ownRecorder_.get();
        }
        // The flow holds a reference to *recorder_. ownRecorder_ is declared before flow_, so the
        // flow is destroyed before the recorder it uses.
        flow_ = std::make_unique<DiscShredFlow>(*recorder_, view_, mainThread_, prefs_, random_);
    }
    flow_->buttonShred();
}

}  // namespace korvane::desktop
