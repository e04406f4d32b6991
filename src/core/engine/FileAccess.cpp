#include "engine/FileAccess.h"

namespace korvane {

int FileAccess::showAlertOnMainThread(RunState& run, const EngineAlert& alert) {
    int answer = kAlertOk;
    mainThread().invoke([&] { answer = alerts().runAlert(alert); });
    run.mNSAlertResult = answer;
    return answer;
}

void FileAccess::log(std::string line) { notifications().post(kLoggerLogNotification, std::move(line)); }

}  // namespace korvane
