// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A question or message of the engine to the person at the front end: an empty string shows no
// such button. Answers: 1 for "ok" (the default button), 0 for "cancel", -1 for "other".

#include <string>

namespace korvane {

struct EngineAlert {
    std::string title;
    std::string message;
    std::string ok;
    std::string cancel;
    std::string other;
};
inline constexpr int kAlertOk = 1;
inline constexpr int kAlertCancel = 0;
inline constexpr int kAlertOther = -1;

}  // namespace korvane
