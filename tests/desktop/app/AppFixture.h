// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The whole application, made in the test process as main() makes it, with its user's home,
// settings, log and runtime folder in a folder of the test's own, and the outside world
// (quitting the process, the browser, the console) recorded instead of reached.

#include <gtest/gtest.h>

#include <QPoint>
#include <QString>
#include <QUrl>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop/app/Application.h"
#include "support/TempDir.h"

class QWidget;

namespace korvane::desktop::test {

// Sets environment variables for as long as it lives, and puts the old values back.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    void set(const std::string& name, const std::string& value);

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the application (after the test has set up what it reads at start-up) and runs
    // its start-up steps, up to the volume menus' first filling.
    void launch(const std::vector<std::string>& opened = {});
    Application& app() { return *app_; }
    Controller& controller() { return app_->controller(); }
    MainWindow& window() { return controller().myWindow(); }
    // Commits one setting as the preferences panel does.
    void setSetting(SettingKey key, std::int64_t value);

    // Drops local files on the table as a file manager does: a real drag-enter and drop.
    // Answers whether the table accepted the drop.
    bool drop(const std::vector<std::string>& paths);
    bool dropUrls(const QList<QUrl>& urls);
    // The table's rows: the text shown and the tool tip.
    std::vector<std::string> rowNames() const;
    std::vector<std::string> rowToolTips() const;

    // Pumps the event loop until `done` holds or `ms` pass; answers `done()` at the end.
    static bool waitFor(const std::function<bool()>& done, int ms = 30000);

    std::vector<std::string> consoleLines() const;
    std::vector<int> exitStatuses() const { return exits_; }
    std::vector<QUrl> openedUrls() const { return urls_; }

    korvane::test::TempDir dir_;
    std::string home_, configHome_, stateHome_, runtime_;
    ScopedEnvironment env_;
    ApplicationOptions options_;

private:
    mutable std::mutex consoleMutex_;
    std::vector<std::string> console_;
    std::vector<int> exits_;
    std::vector<QUrl> urls_;
    std::unique_ptr<Application> app_;
};

}  // namespace korvane::desktop::test
