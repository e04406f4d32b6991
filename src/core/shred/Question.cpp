// SPDX-License-Identifier: GPL-3.0-or-later
#include "shred/Question.h"

namespace korvane {

// RemovalFailed and every notice default to Yes, and the three confirmations default to No; a
// value outside the listed kinds reaches the final return and also gets No.
Answer defaultAnswer(Question::Kind kind) {
    switch (kind) {
        case Question::Kind::RemovalFailed:
            return Answer::Yes;
        case Question::Kind::ConfirmItem:
        case Question::Kind::ConfirmFreeSpace:
        case Question::Kind::ConfirmCancelFill:
            return Answer::No;
        case Question::Kind::ProtectedFolder:
        case Question::Kind::NameShreddingFailed:
        case Question::Kind::FillInProgress:
        case Question::Kind::NoAccessForFill:
            return Answer::Yes;
    }
    return Answer::No;
}

// The four notice kinds break out to the final return and give true; a value outside the listed
// kinds takes the same path and also counts as a notice.
bool isNotice(Question::Kind kind) {
    switch (kind) {
        case Question::Kind::ConfirmItem:
        case Question::Kind::ConfirmFreeSpace:
        case Question::Kind::ConfirmCancelFill:
        case Question::Kind::RemovalFailed:
            return false;
        case Question::Kind::ProtectedFolder:
        case Question::Kind::NameShreddingFailed:
        case Question::Kind::FillInProgress:
        case Question::Kind::NoAccessForFill:
            break;
    }
    return true;
}

}  // namespace korvane
