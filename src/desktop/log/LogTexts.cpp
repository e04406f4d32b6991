// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/log/LogTexts.h"

#include "platform/PathAt.h"

namespace korvane::desktop {

std::string logWriteFailureText(const LogWriteFailure& f) {
    return "The activity log was not written to " + f.path + ": " +
           (f.code != 0 ? errorText(f.code) + " (" + f.message + ")" : f.message);
}

std::string logViewText(const LogViewContent& content) {
    std::string body;
    switch (content.notice) {
        case LogNotice::None:
            body = content.text;
            break;
        case LogNotice::LoggingOffAtOpen:
            body = kLoggingDisabledAtOpenText;
            break;
        case LogNotice::LoggingOff:
            body = kLoggingDisabledText;
            break;
        case LogNotice::Empty:
            body = kLogEmptyText;
            break;
    }
    // The user must not take the window for the record of a run it does not hold.
    return content.failure ? logWriteFailureText(*content.failure) + "\n\n" + body : body;
}

}  // namespace korvane::desktop
