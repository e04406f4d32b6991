// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: the list of items with its two buttons, the progress area, and the row that
// shreds the free space of a volume chosen in the pop-up; the main menu with the "FreeSpace"
// menu. It holds controls only: the controller gives them their meaning.

#include <QMainWindow>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;

namespace korvane::desktop {

class DroppedItemsModel;
class ItemListView;
class ProgressView;

// The commands of the main menu; the controller and the composition root connect them.
struct MainMenuActions {
    QAction* addItems = nullptr;
    QAction* shredFile = nullptr;
    QAction* shredFolder = nullptr;
    QAction* shredLink = nullptr;
    QAction* shredDisc = nullptr;
    QAction* shredList = nullptr;
    QAction* clearList = nullptr;
    QAction* preferences = nullptr;
    QAction* quit = nullptr;
    QAction* showLog = nullptr;
    QAction* schedule = nullptr;
    QAction* emailSupport = nullptr;
    QAction* faq = nullptr;
    QAction* downloads = nullptr;
    QAction* about = nullptr;
};

class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    // Shows `progress` in its progress area without taking it over: it is handed back before
    // the window goes, so it may outlive the window (the engine holds on to it).
    MainWindow(DroppedItemsModel& items, ProgressView& progress, QWidget* parent = nullptr);
    ~MainWindow() override;

    ItemListView* droppedItemsTableView() const { return table_; }
    QPushButton* shredListButton() const { return shredListButton_; }
    // "3 items" beside the buttons; the controller keeps it in step with the list.
    void showItemCount(int count);
    // A word beside the count about the last addition (paths that were not added); "" clears it.
    void showNote(const QString& text);
    // The last run's end, shown under the progress; `details` is its tool tip.
    void showRunSummary(const QString& text, const QString& details);
    QString runSummaryText() const;
    QString noteText() const;
    QPushButton* clearListButton() const { return clearListButton_; }
    QComboBox* mFreespacePopup() const { return popup_; }
    QPushButton* freespacePopupButton() const { return popupButton_; }
    QMenu* mFreeSpaceMenu() const { return freeSpaceMenu_; }
    const MainMenuActions& actions() const { return actions_; }

    // The frame as "x y width height", and back; an unreadable text changes nothing.
    QString frameText() const;
    void restoreFrame(const QString& text);
    void centreOnScreen();
    // The About box's text: version, licence, support address.
    static QString aboutText();
    void showAbout();

signals:
    // The window's close button: on this desktop the user's way of quitting a one-window
    // application. The window itself stays; the controller decides.
    void closeRequested();
    // The window was moved or resized while shown.
    void frameChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildMenus();
    QWidget* buildCentre(DroppedItemsModel& items);

    ProgressView& progress_;
    ItemListView* table_ = nullptr;
    QPushButton* shredListButton_ = nullptr;
    QPushButton* clearListButton_ = nullptr;
    QLabel* itemCount_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* runSummary_ = nullptr;
    QComboBox* popup_ = nullptr;
    QPushButton* popupButton_ = nullptr;
    QMenu* freeSpaceMenu_ = nullptr;
    MainMenuActions actions_;
};

}  // namespace korvane::desktop
