// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/app/MainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "desktop/app/AppConfig.h"
#include "desktop/app/DroppedItemsModel.h"
#include "desktop/app/ItemListView.h"
#include "desktop/engine/OpenPanels.h"
#include "desktop/engine/ProgressView.h"
#include "desktop/log/LogWindow.h"

namespace korvane::desktop {
namespace {

// A sunken horizontal rule between sections of the layout; its parent owns it.
QFrame* separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// An empty key sequence leaves the action with no shortcut at all.
QAction* addCommand(QMenu* menu, const QString& title, const QKeySequence& keys = {}) {
    QAction* action = menu->addAction(title);
    if (!keys.isEmpty()) action->setShortcut(keys);
    return action;
}

}  // namespace

// Menus are built first, then the centre, so the minimum size hint covers both; with a hint of
// 480×450 the floor is 520×450. The later resize to 720×540 cannot go below that floor.
MainWindow::MainWindow(DroppedItemsModel& items, ProgressView& progress, QWidget* parent)
    : QMainWindow(parent), progress_(progress) {
    setWindowTitle(QString::fromUtf8(kApplicationTitle));
    buildMenus();
    setCentralWidget(buildCentre(items));
    // Never so small that a text in it is clipped: the layout knows what its texts need.
    setMinimumSize(minimumSizeHint().expandedTo(QSize(520, 420)));
    resize(720, 540);
}

// The progress view sits in the centre's layout, which made it a child of the centre; it is hidden
// and unparented here, before the base destructor deletes the children, so it is not destroyed
// along with the window.
MainWindow::~MainWindow() {
    // Not ours: the engine displays progress on it until its workers are gone.
    progress_.hide();
    progress_.setParent(nullptr);
}

void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    // The key everyone knows as "Open" only adds to the list. The panels that shred what is
    // picked at once are chosen from the menu, never by a slip of the fingers.
    actions_.addItems = addCommand(file, QString::fromUtf8(kAddItemsTitle), QKeySequence::Open);
    file->addSeparator();
    actions_.shredFile = addCommand(file, QString::fromUtf8(kShredFileTitle));
    actions_.shredFolder = addCommand(file, QString::fromUtf8(kShredFolderTitle));
    actions_.shredLink = addCommand(file, QString::fromUtf8(kShredLinkTitle));
    file->addSeparator();
    // The shortcut text goes through tr, so a translation may give it other keys.
    actions_.shredList = addCommand(file, tr("Shred List"), QKeySequence(tr("Ctrl+Return")));
    actions_.clearList = addCommand(file, tr("Clear List"));
    file->addSeparator();
    actions_.shredDisc = addCommand(file, tr("Shred Disc..."));
    file->addSeparator();
    actions_.preferences = addCommand(file, tr("Preferences..."), QKeySequence::Preferences);
    // The menu role lets the platform move the item to its own usual place.
    actions_.preferences->setMenuRole(QAction::PreferencesRole);
    file->addSeparator();
    actions_.quit = addCommand(file, tr("Quit"), QKeySequence::Quit);
    actions_.quit->setMenuRole(QAction::QuitRole);

    // Its items are the controller's; it rebuilds them whenever the mounted volumes change.
    // Shown as "FreeSpace", with its mnemonic underlined.
    freeSpaceMenu_ = menuBar()->addMenu(QStringLiteral("Free&Space"));

    QMenu* window = menuBar()->addMenu(tr("&Window"));
    actions_.showLog = addCommand(window, QString::fromUtf8(kShowLogTitle), QKeySequence(tr("Ctrl+L")));
    actions_.schedule = addCommand(window, tr("Schedule…"));

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    actions_.emailSupport = addCommand(help, tr("Email Support..."));
    actions_.faq = addCommand(help, tr("Frequently Asked Questions"));
    actions_.downloads = addCommand(help, tr("Downloads"));
    help->addSeparator();
    actions_.about = addCommand(help, tr("About Korvane X"));
    actions_.about->setMenuRole(QAction::AboutRole);
    // About is the only command connected here; all the others are left for the controller and the
    // composition root.
    connect(actions_.about, &QAction::triggered, this, &MainWindow::showAbout);
}

QWidget* MainWindow::buildCentre(DroppedItemsModel& items) {
    auto* centre = new QWidget(this);

    table_ = new ItemListView(centre);
    // The model is not owned by the view or the window.
    table_->setModel(&items);

    shredListButton_ = new QPushButton(tr("Shred List"), centre);
    shredListButton_->setDefault(true);
    shredListButton_->setToolTip(tr("Shred every item in the list"));
    clearListButton_ = new QPushButton(tr("Clear List"), centre);
    clearListButton_->setToolTip(tr("Empty the list; nothing is shredded"));
    itemCount_ = new QLabel(centre);
    // The count is drawn in the dimmer placeholder colour.
    itemCount_->setForegroundRole(QPalette::PlaceholderText);
    note_ = new QLabel(centre);
    note_->setTextFormat(Qt::PlainText);  // it names files
    // An Ignored horizontal policy means a long note never widens the window; it only gets the
    // spare room its stretch of 1 gives it, and showNote puts the full text in the tool tip.
    note_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(itemCount_);
    buttons->addSpacing(12);
    buttons->addWidget(note_, 1);
    buttons->addWidget(clearListButton_);
    buttons->addWidget(shredListButton_);

    popup_ = new QComboBox(centre);
    popup_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    popup_->setToolTip(tr("Mounted volumes whose free space can be shredded"));
    // The placeholder shows while no volume is chosen, that is, while the current index is -1.
    popup_->setPlaceholderText(tr("Choose a volume"));
    popupButton_ = new QPushButton(tr("Shred Free Space"), centre);
    popupButton_->setToolTip(
        tr("Fill the free space of the chosen volume with overwritten files, then free it"));
    auto* freeSpace = new QHBoxLayout;
    auto* volumeLabel = new QLabel(tr("Free Space"), centre);
    QFont bold = volumeLabel->font();
    bold.setBold(true);
    volumeLabel->setFont(bold);
    volumeLabel->setBuddy(popup_);
    freeSpace->addWidget(volumeLabel);
    freeSpace->addSpacing(8);
    freeSpace->addWidget(popup_, 1);
    freeSpace->addWidget(popupButton_);

    auto* layout = new QVBoxLayout(centre);
    layout->setContentsMargins(14, 12, 14, 14);
    layout->setSpacing(10);
    // Stretch 1 gives every extra pixel of height to the table.
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);
    layout->addWidget(separator(centre));
    // Adding it to the layout reparents the progress view to the centre, which is why the
    // destructor hands it back.
    layout->addWidget(&progress_);
    runSummary_ = new QLabel(centre);
    runSummary_->setTextFormat(Qt::PlainText);  // it names files
    runSummary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    runSummary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(runSummary_);
    layout->addWidget(separator(centre));
    layout->addLayout(freeSpace);
    // Shown here; the destructor hides it again.
    progress_.show();
    return centre;
}

// The licence note and the mailbox are HTML-escaped because the text is rich text; the mailbox
// fills both %3 markers, the link target and its visible text.
QString MainWindow::aboutText() {
    return tr("<h3>Korvane X %1</h3>"
              "<p>Destroys files, folders and the free space of volumes beyond recovery.</p>"
              "<p>%2</p>"
              "<p>Support: <a href=\"mailto:%3\">%3</a></p>")
        .arg(QString::fromUtf8(applicationVersion()), QString::fromUtf8(kLicenceNote).toHtmlEscaped(),
             QString::fromUtf8(kSupportMailbox).toHtmlEscaped());
}

void MainWindow::showAbout() { QMessageBox::about(this, tr("About Korvane X"), aboutText()); }

void MainWindow::showItemCount(int count) {
    // 0 clears the label, 1 gives "1 item", and 5 gives "5 items".
    itemCount_->setText(count == 0 ? QString() : count == 1 ? tr("1 item") : tr("%1 items").arg(count));
}

void MainWindow::showNote(const QString& text) {
    note_->setText(text);
    // The tool tip repeats the text because the label may be clipped.
    note_->setToolTip(text);
}

QString MainWindow::noteText() const { return note_->text(); }

void MainWindow::showRunSummary(const QString& text, const QString& details) {
    runSummary_->setText(text);
    runSummary_->setToolTip(details);
}

QString MainWindow::runSummaryText() const { return runSummary_->text(); }

// normalGeometry is the frame as it is when the window is neither maximised nor minimised, e.g.
// "10 20 720 540".
QString MainWindow::frameText() const {
    const QRect r = normalGeometry();
    return QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Only the width and height are applied: the position must still parse, but the window is not
// moved here. "1 2 3" or "a 2 3 4" changes nothing. "0 0 3000 2000" on a 1920×1040 available area
// gives 1920×1040, and a size below the minimum is raised to it.
void MainWindow::restoreFrame(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4) return;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        if (!ok) return;
    }
    QSize size(v[2], v[3]);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size.expandedTo(minimumSize()));
}

// The frame geometry includes the window's decorations, so the whole frame is centred; with no
// primary screen the window stays where it is.
void MainWindow::centreOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // Only while shown, so the constructor's resize and a restoreFrame before the window is first
    // shown emit nothing.
    if (isVisible()) emit frameChanged();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (isVisible()) emit frameChanged();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open; the controller decides whether to quit.
    event->ignore();
    emit closeRequested();
}

}  // namespace korvane::desktop
