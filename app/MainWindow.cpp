#include "MainWindow.h"

#include <unistd.h>

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontMetrics>
#include <QStandardPaths>
#include <QUrl>
#include <QWindow>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QCheckBox>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include "AppIcons.h"
#include "AppTexts.h"
#include "check/CheckTexts.h"
#include "BackgroundCheck.h"
#include "ui/ByteText.h"
#include "ui/DialogPlacement.h"
#include "CertificateTrustBox.h"
#include "ListViews.h"
#include "MessageListModel.h"
#include "PasswordBox.h"
#include "SingleInstance.h"
#include "TaskbarHint.h"
#include "TimedChecks.h"
#include "TrayIcon.h"
#include "filter/SetupFilterModel.h"
#include "settings/AccountCommands.h"
#include "settings/SettingsStore.h"
#include "settings/StoreLayout.h"

namespace skarrow {

namespace {

constexpr int kClientWidth = 658;
constexpr int kClientHeight = 549;
constexpr int kToolbarHeight = 65;
constexpr int kButtonWidth = 82;
constexpr int kButtonHeight = 60;
constexpr int kMessageRowHeight = 17;
// The Score column takes its width from Subject while it shows, so that the
// list still fits its width without a scroll bar across.
constexpr int kSubjectWidth = 190;
constexpr int kScoreWidth = 45;
// The pump runs at most this often, counted from the end of its last run; the
// engine asks after every line. The client asks every 15 ms by its own clock
// while it waits or receives: a pump as strict as that, after a run of a few
// milliseconds, turned every other ask away and left the window 30 ms without
// a turn.
constexpr qint64 kPumpIntervalMs = 12;

const QColor kLightSilver(0xd8, 0xd8, 0xd8);
// The smallest the window may become on a screen too small for its design.
constexpr int kSmallestWidth = 360;
constexpr int kSmallestHeight = 300;
// The frame a window manager puts round the window, until the real one is known.
const QMargins kGuessedFrame(4, 30, 4, 4);

// Opens the manual page in the desktop's help viewer; without one that reads
// "man:" addresses, the README installed beside the program.
void OpenHelp() {
    const QUrl manual(QStringLiteral("man:skarrow(1)"));
    const bool viewer = !QStandardPaths::findExecutable(QStringLiteral("yelp")).isEmpty() ||
                        !QStandardPaths::findExecutable(QStringLiteral("khelpcenter")).isEmpty();
    const QString readme =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/doc/skarrow/README.md");
    if (!viewer && QFileInfo::exists(readme)) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(readme).canonicalFilePath()));
        return;
    }
    QDesktopServices::openUrl(manual);
}

QString Text(const char* text) {
    return QString::fromLatin1(text);
}

// Where an accounts list cell keeps the bytes its text was made from.
constexpr int kBytesRole = Qt::UserRole + 1;

std::string RowBytes(const QTreeWidgetItem* item, int column) {
    const QVariant bytes = item->data(column, kBytesRole);
    return bytes.isValid() ? bytes.toByteArray().toStdString() : ToBytes(item->text(column));
}

// Rows of the message list are 17 pixels high, whatever the style would like.
class RowHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kMessageRowHeight};
    }
};

}  // namespace

MainWindow::MainWindow(SettingsStore& store, SetupFilterModel& filter,
               std::unique_ptr<Connection> connection, VolumeKeySource volumeKey, QWidget* parent,
               Prompts prompts)
    : QMainWindow(parent),
      store_(store),
      filter_(filter),
      startup_(store, filter, std::move(volumeKey)),
      prompts_(std::move(prompts)),
      certificatePrompt_([this](QWidget* owner, const SecureConnectionError& refusal) {
          // The box names the account and the server it was refused at.
          const ConnectOptions& options = Pop3().Options();
          const QString where = FromBytes(texts::WhereLine(ChosenAccountName().value_or(""),
                                                           options.host, options.port, ""));
          return CertificateTrustBox::Ask(owner, refusal, where);
      }),
      accounts_(store, [this] { return ChosenAccountName(); },
                [this] { return startup_.VolumeKey(); }),
      exitAction_([] { ::_exit(0); }),
      helpAction_(&OpenHelp) {
    conversation_ =
        std::make_unique<MailboxConversation>(std::move(connection), *this, accounts_, filter_);
    conversation_->SetLogonDelays(std::make_unique<LogonDelayFile>(LogonDelayFile::DefaultPath()));
    model_ = new MessageListModel(conversation_->Table(), this);
    model_->SetShowDecoded(filter_.DecodeHeaders());

    BuildControls();
    timers_ = new TimedChecks(
        [this](const std::string& name) {
            if (name.empty()) {
                RunTimedCheck();
            } else {
                RunBackgroundCheck(name);
            }
        },
        this);
    // The window sees every key before its controls do.
    qApp->installEventFilter(this);
    pumpClock_.start();
    RunStartupSteps();
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
    background_.clear();
    // The model observes the table, which goes before the window's children do.
    delete model_;
    model_ = nullptr;
    conversation_.reset();
}

QToolButton* MainWindow::AddToolButton(QToolBar* bar, const char* caption, const char* tip,
                                   int picture, const char* keys) {
    auto* button = new QToolButton(bar);
    button->setText(Text(caption));
    // The desktop's face, made only as much smaller as the longest caption,
    // "Delete Account", needs to fit the 82 pixels with the style's margins.
    QFont face = QApplication::font();
    const QString longest = Text(texts::kDeleteAccount);
    while (QFontMetrics(face).horizontalAdvance(longest) > kButtonWidth - 8) {
        if (face.pointSizeF() > 6.0)
            face.setPointSizeF(face.pointSizeF() - 0.5);
        else if (face.pointSizeF() <= 0 && face.pixelSize() > 8)  // a face sized in pixels
            face.setPixelSize(face.pixelSize() - 1);
        else
            break;
    }
    button->setFont(face);
    button->setToolTip(keys ? Text(texts::kTipWithKeys).arg(Text(tip), Text(keys)) : Text(tip));
    button->setAccessibleName(Text(caption));
    button->setAccessibleDescription(Text(tip));
    button->setIcon(ToolbarIcon(static_cast<ToolbarPicture>(picture)));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setFixedSize(kButtonWidth, kButtonHeight);
    button->setCursor(Qt::PointingHandCursor);
    // Reached with Tab; a click leaves the focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    bar->addWidget(button);
    return button;
}

void MainWindow::BuildControls() {
    setWindowTitle(Text(texts::kMainCaption));
    setWindowIcon(ToolbarIcon(ToolbarPicture::kCheckMail));
    // A single border with the system menu and the close box only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    setAutoFillBackground(true);
    setContextMenuPolicy(Qt::NoContextMenu);

    auto* bar = new QToolBar(this);
    toolbar_ = bar;
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setFixedHeight(kToolbarHeight);
    bar->toggleViewAction()->setVisible(false);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, bar);
    checkMailButton_ = AddToolButton(bar, texts::kCheckMail, texts::kCheckMailTip,
                                  static_cast<int>(ToolbarPicture::kCheckMail), texts::kCheckMailKeys);
    deleteMessagesButton_ = AddToolButton(bar, texts::kDeleteMsgs, texts::kDeleteMsgsTip,
                                  static_cast<int>(ToolbarPicture::kDeleteMsgs), texts::kDeleteMsgsKeys);
    bar->addSeparator();
    newAccountButton_ = AddToolButton(bar, texts::kNewAccount, texts::kNewAccountTip,
                                  static_cast<int>(ToolbarPicture::kNewAccount), texts::kNewAccountKeys);
    editAccountButton_ = AddToolButton(bar, texts::kEditAccount, texts::kEditAccountTip,
                                  static_cast<int>(ToolbarPicture::kEditAccount), texts::kEditAccountKeys);
    deleteAccountButton_ = AddToolButton(bar, texts::kDeleteAccount, texts::kDeleteAccountTip,
                                  static_cast<int>(ToolbarPicture::kDeleteAccount));
    bar->addSeparator();
    setupFilterButton_ = AddToolButton(bar, texts::kSetupFilter, texts::kSetupFilterTip,
                                  static_cast<int>(ToolbarPicture::kSetupFilter), texts::kSetupFilterKeys);
    bar->addSeparator();
    exitButton_ =
        AddToolButton(bar, texts::kExit, texts::kExitTip, static_cast<int>(ToolbarPicture::kExit));

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(1, 0, 1, 0);
    column->setSpacing(2);

    accountList_ = new AccountListView(central);
    accountList_->setObjectName(QStringLiteral("accountList"));
    accountList_->setAccessibleName(Text(texts::kAccountsListName));
    accountList_->SetEmptyText(Text(texts::kNoAccountYet));
    accountList_->setColumnCount(4);
    accountList_->setHeaderLabels({Text(texts::kAccountsColumn), Text(texts::kUserColumn),
                                   Text(texts::kHostColumn), Text(texts::kNewColumn)});
    for (int c = 0; c < 3; ++c) accountList_->setColumnWidth(c, 200);
    accountList_->setColumnWidth(kNewColumn, 40);
    accountList_->setRootIsDecorated(false);
    accountList_->setItemsExpandable(false);
    accountList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    accountList_->setSelectionMode(QAbstractItemView::SingleSelection);
    accountList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    accountList_->setFocusPolicy(Qt::StrongFocus);
    accountList_->setIconSize(QSize(16, 16));
    accountList_->header()->setSectionsMovable(false);
    column->addWidget(accountList_);

    messageList_ = new MessageListView(central);
    messageList_->setObjectName(QStringLiteral("messageList"));
    messageList_->setAccessibleName(Text(texts::kMessageListName));
    messageList_->setModel(model_);
    messageList_->setItemDelegate(new RowHeightDelegate(messageList_));
    messageList_->setUniformRowHeights(true);
    messageList_->setRootIsDecorated(false);
    messageList_->setItemsExpandable(false);
    messageList_->setAllColumnsShowFocus(true);
    messageList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    messageList_->setSelectionMode(QAbstractItemView::SingleSelection);
    messageList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    messageList_->setFocusPolicy(Qt::StrongFocus);
    messageList_->setIconSize(QSize(16, 16));
    messageList_->header()->setSectionsMovable(false);
    messageList_->header()->setStretchLastSection(false);
    int widths[MessageListModel::kColumnCount] = {190, kSubjectWidth, 105, 70, 80, kScoreWidth};
    // "Attachment" whole in the desktop's face: what it needs comes off "Subject".
    const int attachment = messageList_->header()->fontMetrics().horizontalAdvance(
                               Text(texts::kAttachmentColumn)) + 12;
    if (attachment > widths[3]) {
        widths[1] -= attachment - widths[3];
        widths[3] = attachment;
    }
    subjectWidth_ = widths[1];
    for (int c = 0; c < MessageListModel::kColumnCount; ++c)
        messageList_->setColumnWidth(c, widths[c]);
    // The header's context menu holds the columns the user may hide.
    scoreColumnAction_ = new QAction(Text(texts::kScoreColumn), messageList_->header());
    scoreColumnAction_->setCheckable(true);
    scoreColumnAction_->setChecked(true);
    messageList_->header()->addAction(scoreColumnAction_);
    messageList_->header()->setContextMenuPolicy(Qt::ActionsContextMenu);
    column->addWidget(messageList_);

    auto* previewBar = new QWidget(central);
    auto* previewRow = new QHBoxLayout(previewBar);
    previewRow->setContentsMargins(4, 0, 2, 0);
    auto* previewCaption = new QLabel(Text(texts::kMessagePreview), previewBar);
    QFont bold = previewCaption->font();
    bold.setBold(true);
    previewCaption->setFont(bold);
    previewRow->addWidget(previewCaption);
    previewRow->addStretch(1);
    showHeadersButton_ = new QPushButton(Text(texts::kShowHeaders), previewBar);
    showHeadersButton_->setAccessibleName(Text(texts::kShowHeaders));
    showHeadersButton_->setFixedSize(97, 22);
    showHeadersButton_->setCursor(Qt::PointingHandCursor);
    previewRow->addWidget(showHeadersButton_);
    previewBar->setFixedHeight(26);
    column->addWidget(previewBar);

    previewPane_ = new QPlainTextEdit(central);
    previewPane_->setObjectName(QStringLiteral("previewPane"));
    previewPane_->setAccessibleName(Text(texts::kMessagePreview));
    previewCaption->setBuddy(previewPane_);
    previewPane_->setReadOnly(true);
    previewPane_->setTabChangesFocus(true);
    previewPane_->setLineWrapMode(QPlainTextEdit::NoWrap);
    previewPane_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    previewPane_->setContextMenuPolicy(Qt::NoContextMenu);
    QFont verdana;
    verdana.setFamilies(
        {QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    verdana.setPixelSize(13);
    previewPane_->setFont(verdana);
    column->addWidget(previewPane_);

    progress_ = new CheckProgressBar(central);
    progress_->setAccessibleName(Text(texts::kProgressName));
    progress_->setFixedSize(653, 13);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    column->addWidget(progress_);
    column->addStretch(1);
    column->setStretchFactor(accountList_, 80);
    column->setStretchFactor(messageList_, 142);
    column->setStretchFactor(previewPane_, 182);
    setCentralWidget(central);

    statusLine_ = new QLabel(this);
    // No fixed accessible name: a screen reader then reads what the line says.
    statusLine_->setAccessibleDescription(Text(texts::kStatusName));

    statusLine_->setFixedWidth(500);
    sparePanel_ = new QLabel(this);
    sparePanel_->setFixedWidth(50);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(statusLine_);
    statusBar()->addWidget(sparePanel_);
    undoButton_ = new QPushButton(Text(texts::kUndo), this);
    undoButton_->setToolTip(Text(texts::kUndoTip));
    undoButton_->setAccessibleName(Text(texts::kUndo));
    undoButton_->hide();
    statusBar()->addPermanentWidget(undoButton_);
    stopButton_ = new QPushButton(Text(texts::kStop), this);
    stopButton_->setToolTip(Text(texts::kStopTip));
    stopButton_->setAccessibleName(Text(texts::kStop));
    stopButton_->hide();
    statusBar()->addPermanentWidget(stopButton_);
    auto* undoKey = new QAction(this);
    undoKey->setShortcut(QKeySequence::Undo);
    undoKey->setShortcutContext(Qt::WindowShortcut);
    addAction(undoKey);
    connect(undoKey, &QAction::triggered, this, &MainWindow::UndoClicked);
    connect(undoButton_, &QPushButton::clicked, this, &MainWindow::UndoClicked);
    connect(stopButton_, &QPushButton::clicked, this, &MainWindow::StopClicked);

    connect(checkMailButton_, &QToolButton::clicked, this, &MainWindow::CheckMailClicked);
    connect(deleteMessagesButton_, &QToolButton::clicked, this, &MainWindow::DeleteMessagesClicked);
    connect(showHeadersButton_, &QPushButton::clicked, this, &MainWindow::ShowHeadersClicked);
    connect(newAccountButton_, &QToolButton::clicked, this, &MainWindow::NewAccountClicked);
    connect(editAccountButton_, &QToolButton::clicked, this, &MainWindow::EditAccountClicked);
    connect(deleteAccountButton_, &QToolButton::clicked, this, &MainWindow::DeleteAccountClicked);
    connect(exitButton_, &QToolButton::clicked, this, &MainWindow::ExitClicked);
    connect(setupFilterButton_, &QToolButton::clicked, this, &MainWindow::SetupFilterClicked);
    connect(accountList_, &AccountListView::LeftPressed, this, &MainWindow::AccountPressed);
    connect(accountList_, &AccountListView::PickPressed, this, &MainWindow::PickAccountRow);
    connect(accountList_, &AccountListView::PropertiesPressed, this,
            [this](QTreeWidgetItem*) { editAccountButton_->click(); });
    connect(accountList_, &QTreeWidget::itemSelectionChanged, this, &MainWindow::UpdateCommands);
    connect(messageList_, &MessageListView::TickPressed, this, &MainWindow::MessageTickPressed);
    connect(messageList_, &MessageListView::LeftPressed, this, &MainWindow::MessagePressed);
    connect(messageList_, &MessageListView::MovedByKey, this, &MainWindow::MessagePressed);
    // Rows change one at a time during a check or a delete: the buttons
    // follow once the burst is through, not after every row.
    commandsTimer_ = new QTimer(this);
    commandsTimer_->setSingleShot(true);
    commandsTimer_->setInterval(0);
    connect(commandsTimer_, &QTimer::timeout, this, &MainWindow::UpdateCommands);
    auto later = [this] { commandsTimer_->start(); };
    connect(model_, &QAbstractItemModel::modelReset, this, later);
    connect(model_, &QAbstractItemModel::dataChanged, this, later);
    connect(model_, &QAbstractItemModel::rowsInserted, this, later);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, later);
    connect(scoreColumnAction_, &QAction::toggled, this, &MainWindow::ScoreColumnToggled);
    ReadScoreColumn();

    // Tab goes through the controls in reading order: the toolbar left to
    // right, the two lists, "Show Headers", the preview pane.
    QWidget* order[] = {checkMailButton_,   deleteMessagesButton_, newAccountButton_,
                        editAccountButton_, deleteAccountButton_,  setupFilterButton_,
                        exitButton_,        accountList_,          messageList_,
                        showHeadersButton_, previewPane_};
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    ApplyColours();
    FitToScreen();
    CentreOnScreen(*this);
}

// --- Look and size ----------------------------------------------------------

bool MainWindow::KeepsOwnBackground() const {
    // The silver face is a light one: under a dark palette the window follows
    // the palette whole instead, so text and background always come together.
    const QPalette desktop = QApplication::palette();
    return desktop.color(QPalette::Window).lightness() >= 128 &&
           desktop.color(QPalette::WindowText).lightness() < 128;
}

void MainWindow::ApplyColours() {
    QPalette own;  // nothing set: every role comes from the desktop
    if (KeepsOwnBackground()) {
        own.setColor(QPalette::Window, kLightSilver);
        own.setColor(QPalette::WindowText, Qt::black);
    }
    setPalette(own);
    // A style sheet keeps the captions from the palette the toolbar had when
    // it was set: their colour is named in it too.
    const QColor text = KeepsOwnBackground() ? QColor(Qt::black)
                                             : QApplication::palette().color(QPalette::WindowText);
    toolbar_->setStyleSheet(QStringLiteral("QToolBar { border: 0px; spacing: 0px; } "
                                           "QToolButton { color: %1; }")
                                .arg(text.name()));
}

void MainWindow::FitToScreen() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QRect inner = geometry();
    const QRect outer = frameGeometry();
    QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                   outer.right() - inner.right(), outer.bottom() - inner.bottom());
    if (frame.isNull() && QGuiApplication::platformName() == QLatin1String("xcb")) frame = kGuessedFrame;
    const QSize room(area.width() - frame.left() - frame.right(),
                     area.height() - frame.top() - frame.bottom());
    const bool fits = room.width() >= kClientWidth && room.height() >= kClientHeight;

    // The designed sizes where the screen holds them; else the lists and the
    // pane share what there is, and the user may resize the window.
    struct Designed {
        QWidget* widget;
        QSize size;
        QSize smallest;
    };
    const Designed designed[] = {{accountList_, {656, 80}, {200, 48}},
                                 {messageList_, {654, 142}, {200, 60}},
                                 {previewPane_, {652, 182}, {200, 60}},
                                 {progress_, {653, 13}, {200, 13}}};
    for (const Designed& d : designed) {
        if (fits) {
            d.widget->setFixedSize(d.size);
        } else {
            d.widget->setMinimumSize(d.smallest);
            d.widget->setMaximumSize(QWIDGETSIZE_MAX, d.widget == progress_ ? 13 : QWIDGETSIZE_MAX);
        }
    }
    if (fits) {
        setFixedSize(kClientWidth, kClientHeight);
    } else {
        setMinimumSize(std::min(kSmallestWidth, room.width()), std::min(kSmallestHeight, room.height()));
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(std::min(kClientWidth, room.width()), std::min(kClientHeight, room.height()));
    }
    fitted_ = !fits;
    // Moved back inside the area where the frame would stick out.
    QRect framed(pos(), size().grownBy(frame));
    if (!area.contains(framed)) {
        const int right = std::max(area.left(), area.right() - framed.width() + 1);
        const int bottom = std::max(area.top(), area.bottom() - framed.height() + 1);
        framed.moveTopLeft({std::clamp(framed.left(), area.left(), right),
                            std::clamp(framed.top(), area.top(), bottom)});
        move(framed.topLeft());
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (QWindow* window = windowHandle(); window && !screenWatched_) {
        screenWatched_ = true;
        connect(window, &QWindow::screenChanged, this, [this] { FitToScreen(); });
    }
    FitToScreen();
    // Once the window manager has framed the window, its real frame counts.
    QTimer::singleShot(150, this, [this] { FitToScreen(); });
}

void MainWindow::UpdateCommands() {
    // Buttons that could not act are greyed instead of doing nothing.
    checkMailButton_->setEnabled(ChosenAccountName().has_value());
    deleteMessagesButton_->setEnabled(conversation_->TickedCount() > 0);
    const bool selected = SelectedAccount().has_value();
    editAccountButton_->setEnabled(selected);
    deleteAccountButton_->setEnabled(selected);
}

// --- Creation -------------------------------------------------------------

void MainWindow::RunStartupSteps() {
    try {
        const StartupSettings settings = startup_.Run(NewInstallWorkDir());
        if (!startup_.StatusText().empty()) statusLine_->setText(FromBytes(startup_.StatusText()));
        ApplyTaskbarHint();
        FillAccountsList(settings);
    } catch (...) {
        // Every step fails silently; the window keeps what was done so far.
    }
}

void MainWindow::ReportStoreProblem() {
    if (!startup_.StoreProblem().empty() && prompts_.error)
        prompts_.error(this, FromBytes(startup_.StoreProblem()));
}

void MainWindow::ApplyTaskbarHint() {
    // No task-bar entry: Qt's tool-window type (on X11 a utility window) and,
    // since task bars list utility windows too, the EWMH skip-task-bar and
    // skip-pager states. Changing the flags of a shown window would hide it,
    // so only the first run sets them.
    if (windowFlags().testFlag(Qt::Tool)) return;
    const bool shown = isVisible();
    setWindowFlag(Qt::Tool, true);
    KeepOffTaskbar(this);
    if (shown) show();
}

void MainWindow::FillAccountsList(const StartupSettings& settings) {
    for (const AccountRow& account : settings.accounts) {
        auto* item = new QTreeWidgetItem(accountList_);
        item->setText(0, FromBytes(account.name));
        item->setText(1, FromBytes(account.user));
        item->setText(2, FromBytes(account.host));
        // The store's bytes as they are, for finding the account again: the
        // shown text of a name that is not UTF-8 would not lead back to its key.
        for (int c = 0; c < 3; ++c) {
            const std::string& bytes = c == 0 ? account.name : c == 1 ? account.user : account.host;
            item->setData(c, kBytesRole, QByteArray::fromStdString(bytes));
        }
        item->setIcon(0, ListPicture(kPictureNew));
        // Ticked only by the window itself (a press picks the account).
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setCheckState(0, Qt::Unchecked);
        item->setTextAlignment(kNewColumn, Qt::AlignRight | Qt::AlignVCenter);
        ShowNewCount(account.name);
    }
    // What was counted for accounts that are gone is forgotten, and so are
    // their background conversations (never the one running).
    std::vector<std::string> names;
    for (const AccountRow& account : settings.accounts) names.push_back(account.name);
    news_.Keep(names);
    std::erase_if(background_, [&](const auto& entry) {
        return entry.second.get() != runningBackground_ &&
               std::find(names.begin(), names.end(), entry.first) == names.end();
    });
    if (settings.tickedRow && *settings.tickedRow >= 0 &&
        *settings.tickedRow < accountList_->topLevelItemCount()) {
        QTreeWidgetItem* ticked = accountList_->topLevelItem(*settings.tickedRow);
        ticked->setCheckState(0, Qt::Checked);
        // The keyboard starts from the ticked account.
        accountList_->setCurrentItem(ticked, 0, QItemSelectionModel::NoUpdate);
    }
    UpdateCommands();
}

void MainWindow::RebuildAccountsList() {
    accountList_->clear();
    RunStartupSteps();
    // An account may have come onto the timer or left it.
    UpdateCheckTimer();
}

QTreeWidgetItem* MainWindow::AccountItem(const std::string& name) const {
    for (int r = 0; r < accountList_->topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = accountList_->topLevelItem(r);
        if (RowBytes(item, 0) == name) return item;
    }
    return nullptr;
}

void MainWindow::ShowNewCount(const std::string& name) {
    QTreeWidgetItem* item = AccountItem(name);
    if (!item) return;
    const int count = news_.NewCount(name);
    item->setText(kNewColumn, count > 0 ? QString::number(count) : QString());
    item->setData(kNewColumn, Qt::AccessibleTextRole, Text(texts::kNewCount).arg(count));
}

// --- Chosen account -------------------------------------------------------

std::optional<std::string> MainWindow::ChosenAccountName() const {
    // The last ticked row counts; after any user action at most one is ticked.
    const QTreeWidgetItem* chosen = nullptr;
    for (int r = 0; r < accountList_->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* item = accountList_->topLevelItem(r);
        if (item->checkState(0) == Qt::Checked) chosen = item;
    }
    if (!chosen) return std::nullopt;
    return RowBytes(chosen, 0);
}

std::optional<AccountRow> MainWindow::SelectedAccount() const {
    const QList<QTreeWidgetItem*> selected = accountList_->selectedItems();
    if (selected.isEmpty()) return std::nullopt;
    const QTreeWidgetItem* item = selected.first();
    return AccountRow{RowBytes(item, 0), RowBytes(item, 1), RowBytes(item, 2)};
}

int MainWindow::SelectedMessageRow() const {
    const QModelIndexList rows = messageList_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// --- Wiring ---------------------------------------------------------------

void MainWindow::BindAccountCommands(std::function<void()> newAccount,
                                 std::function<void()> editAccount,
                                 std::function<void()> deleteAccount) {
    newAccount_ = std::move(newAccount);
    editAccount_ = std::move(editAccount);
    deleteAccount_ = std::move(deleteAccount);
}

void MainWindow::BindSetupFilter(std::function<void()> setupFilter) {
    setupFilter_ = std::move(setupFilter);
}

void MainWindow::SetPasswordVault(PasswordVault* vault) {
    vault_ = vault;
    accounts_.SetVault(vault);
    accounts_.SetPasswordAsker([this](const std::string& account, const std::string& why)
                                   -> std::optional<StoredAccounts::PasswordAnswer> {
        if (timedCheck_ || !prompts_.runModal) return std::nullopt;
        PasswordBox box(FromBytes(account), FromBytes(why), this);
        if (prompts_.runModal(box) != QDialog::Accepted) return std::nullopt;
        return StoredAccounts::PasswordAnswer{ToBytes(box.PasswordField()->text()),
                                              box.RememberBox()->isChecked()};
    });
}

void MainWindow::SetSingleInstance(SingleInstance* instance) {
    singleInstance_ = instance;
    if (singleInstance_) singleInstance_->SetMainWindow(this);
}

// --- CheckView ------------------------------------------------------------

void MainWindow::SetStatusText(const std::string& text) {
    // A "Ticked: ..." note of a picked row gives way to the session's texts.
    statusBar()->clearMessage();
    statusLine_->setText(FromBytes(text));
    // The end of a session (QUIT, a failure) empties the status line: the
    // deletions are then done or gone.
    UpdateUndoButton();
}

void MainWindow::SetProgressMax(int maximum) {
    // A range of 0..0 would make the bar run as "busy"; an empty mailbox shows it empty.
    progressMax_ = std::max(1, maximum);
    if (!progressBusy_) progress_->setMaximum(progressMax_);
}

void MainWindow::SetProgress(int position) {
    if (position > 0) ShowProgressBusy(false);
    progress_->setValue(position);
}

void MainWindow::ShowProgressBusy(bool busy) {
    // While a check waits for its first message (the logon, the server
    // opening the mailbox for STAT, the listings, the first reply) the bar
    // runs as "busy", so that the window is seen to go on; the first message
    // gives it the range the check set.
    if (busy == progressBusy_) return;
    progressBusy_ = busy;
    if (busy) {
        progressMax_ = progress_->maximum();
        progress_->setRange(0, 0);
    } else {
        progress_->setRange(0, progressMax_);
    }
}

void MainWindow::ShowError(const std::string& text) {
    // A timed check runs while nobody may be looking: no box piles up.
    if (timedCheck_) {
        timedProblem_ = FromBytes(text);
        return;
    }
    if (prompts_.error) prompts_.error(this, FromBytes(text));
}

void MainWindow::ShowNotice(const std::string& text) {
    // Said once, and it asks nothing: the status bar, over the status line,
    // until the next status text.
    if (timedCheck_) {
        timedProblem_ = FromBytes(text);
        return;
    }
    statusBar()->showMessage(FromBytes(text));
}

void MainWindow::ShowMessage(const std::string& text) {
    if (timedCheck_) {
        timedProblem_ = FromBytes(text);
        return;
    }
    if (prompts_.message) prompts_.message(this, FromBytes(text));
}

bool MainWindow::Confirm(const std::string& text) {
    return prompts_.confirm && prompts_.confirm(this, FromBytes(text));
}

CheckView::TrustAnswer MainWindow::AskTrustCertificate(const SecureConnectionError& refusal) {
    if (!certificatePrompt_ || !refusal.certificate()) return TrustAnswer::kNotAsked;
    return certificatePrompt_(this, refusal) ? TrustAnswer::kTrusted : TrustAnswer::kCancelled;
}

void MainWindow::ClearPreview() {
    previewPane_->clear();
    previewLines_ = 0;
}

void MainWindow::AddPreviewLines(const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    QString text;
    for (const std::string& line : lines) {
        if (previewLines_ > 0) text += QLatin1Char('\n');
        text += FromBytes(line);
        ++previewLines_;
    }
    QTextCursor cursor(previewPane_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    previewPane_->moveCursor(QTextCursor::Start);
}

void MainWindow::ProcessMessages() {
    if (pumpClock_.isValid() && pumpClock_.elapsed() < kPumpIntervalMs) return;
    // A handler run below that asks again gets no turn within this one.
    pumpClock_.start();
    // Rows appended since the last pump reach the view as one block.
    model_->Flush();
    progress_->Advance();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // What that pass changed (the list laid out for the new rows, a step of
    // the busy bar) asks for its paint with an event posted during the pass,
    // which waits for the next pump; painted now instead.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    pumpClock_.start();
}

void MainWindow::ProcessMessagesNow() {
    pumpClock_.invalidate();
    ProcessMessages();
}

// --- Handlers -------------------------------------------------------------

void MainWindow::CheckMailClicked() {
    if (WaitsForBackground(WaitingCommand::kCheckMail)) return;
    // A second "Check Mail" while a check or a delete runs is ignored; it must
    // not enable the lists under the running one.
    if (conversation_->Busy()) return;
    RunCheck();
}

void MainWindow::RunCheck() {
    accountList_->setEnabled(false);
    messageList_->setEnabled(false);
    sparePanel_->clear();
    model_->SetShowDecoded(filter_.DecodeHeaders());
    undoButton_->hide();
    stopButton_->show();
    const std::optional<std::string> account = ChosenAccountName();
    ShowProgressBusy(true);
    lastOutcome_ = conversation_->Check(timedCheck_ ? CheckTrigger::kTimed : CheckTrigger::kManual);
    ShowProgressBusy(false);
    stopButton_->hide();
    UpdateUndoButton();
    model_->Flush();
    listTouched_ = false;
    listedAccount_.reset();
    listedFound_ = {};
    if (lastOutcome_ == CheckOutcome::kCompleted && account) {
        listedAccount_ = account;
        listedFound_ = news_.Listed(*account, conversation_->Table());
        model_->SetNewRows(listedFound_.marks);
        ShowNewCount(*account);
        if (listedFound_.fresh > 0)
            sparePanel_->setText(Text(texts::kNewCount).arg(listedFound_.fresh));
    }
    messageList_->setEnabled(true);
    accountList_->setEnabled(true);
    UpdateCommands();
    trayHead_ = statusLine_->text();
    UpdateTrayTip();
    CloseIfPending();
}

void MainWindow::UpdateTrayTip() {
    if (!tray_) return;
    QString tip = trayHead_;
    for (int r = 0; r < accountList_->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* item = accountList_->topLevelItem(r);
        const int count = news_.NewCount(RowBytes(item, 0));
        if (count <= 0) continue;
        if (!tip.isEmpty()) tip += QLatin1Char('\n');
        tip += Text(texts::kTrayNewLine).arg(item->text(0)).arg(count);
    }
    tray_->SetStatus(tip);
}

// --- The tray and timed checks ------------------------------------------------

void MainWindow::SetTrayIcon(TrayIcon* tray) {
    if (tray_) disconnect(tray_, nullptr, this, nullptr);
    tray_ = tray;
    if (!tray_) return;
    connect(tray_, &TrayIcon::ShowRequested, this, &MainWindow::ShowFromTray);
    connect(tray_, &TrayIcon::ToggleRequested, this, &MainWindow::TrayToggled);
    connect(tray_, &TrayIcon::CheckMailRequested, this, &MainWindow::TrayCheckMail);
    connect(tray_, &TrayIcon::ExitRequested, this, &MainWindow::ExitClicked);
    connect(tray_, &TrayIcon::MessageClicked, this, &MainWindow::ShowFromTray);
    trayHead_ = statusLine_->text();
    UpdateTrayTip();
}

void MainWindow::ShowFromTray() {
    BringProgramForward(this);
}

void MainWindow::ShowAccount(const std::string& name) {
    ShowFromTray();
    // The lists are locked while a check runs; the account stays as it is then.
    QTreeWidgetItem* item = AccountItem(name);
    if (!item || !accountList_->isEnabled() || ChosenAccountName() == name) return;
    PickAccountRow(item);
}

void MainWindow::TrayToggled() {
    // A dialog in front is brought forward, never hidden behind the tray.
    if (isVisible() && !isMinimized() && !QApplication::activeModalWidget()) {
        hide();
        return;
    }
    ShowFromTray();
}

void MainWindow::TrayCheckMail() {
    // The user asked from the tray: the window comes forward to show the
    // result. Under an open dialog the toolbar cannot be pressed, and the
    // tray does not go round that: the dialog comes forward instead.
    ShowFromTray();
    if (QApplication::activeModalWidget()) return;
    CheckMailClicked();
}

void MainWindow::SetConnectionMaker(ConnectionMaker maker) {
    connectionMaker_ = std::move(maker);
    UpdateCheckTimer();
}

void MainWindow::SetSeenStore(SeenStore* store) {
    seen_ = store;
    conversation_->SetSeenStore(store);
    for (auto& [name, check] : background_) check->Conversation().SetSeenStore(store);
}

void MainWindow::SetTimerMinute(std::chrono::milliseconds minute) {
    timers_->SetMinute(minute);
    UpdateCheckTimer();
}

QTimer* MainWindow::CheckTimer() const {
    return timers_->ChosenTimer();
}

QTimer* MainWindow::AccountTimer(const std::string& name) const {
    return timers_->AccountTimer(name);
}

void MainWindow::UpdateCheckTimer() {
    std::vector<Account> accounts;
    for (int r = 0; r < accountList_->topLevelItemCount(); ++r) {
        Account account;
        account.name = RowBytes(accountList_->topLevelItem(r), 0);
        // The timer values are read first; a bad port or security value does
        // not keep the account off the timer (its check will say what is wrong).
        (void)ReadAccountConnection(store_, account);
        accounts.push_back(std::move(account));
    }
    timers_->Apply(TimedChecks::Plan(accounts, filter_.CheckInterval(), ChosenAccountName(),
                                     static_cast<bool>(connectionMaker_)));
}

bool MainWindow::TimedChecksBlocked() const {
    // Not in the middle of a check or delete, nor under a dialog or a menu the
    // user is busy with: that tick is skipped, the next one tries again.
    // Nor while the user's commands wait for their turn.
    return conversation_->Busy() || runningBackground_ || closePending_ || !waiting_.empty() ||
           runningWaiting_ || QApplication::activeModalWidget() ||
           QApplication::activePopupWidget();
}

bool MainWindow::WaitsForBackground(WaitingCommand command) {
    // Commands queued before this one keep their turn; one run from the queue
    // (and whatever the user gives while it runs) goes as it always goes.
    if (runningWaiting_ || (!runningBackground_ && waiting_.empty())) return false;
    if (std::find(waiting_.begin(), waiting_.end(), command) == waiting_.end())
        waiting_.push_back(command);
    if (runningBackground_) {
        // The check nobody asked for gives way: it ends with QUIT at its next
        // step, and its account's timer tries again later.
        runningBackground_->Conversation().RequestStop();
        if (!statusBeforeWaiting_) {
            statusBar()->clearMessage();
            statusBeforeWaiting_ = statusLine_->text();
            statusLine_->setText(
                Text(texts::kWaitingForTimedCheck).arg(FromBytes(runningBackgroundName_)));
            ShowProgressBusy(true);
        }
    }
    return true;
}

void MainWindow::EndWaitingStatus() {
    // The wait is over: the status line says again what it said before.
    if (!statusBeforeWaiting_) return;
    ShowProgressBusy(false);
    statusLine_->setText(*statusBeforeWaiting_);
    statusBeforeWaiting_.reset();
}

void MainWindow::RunWaitingCommands() {
    if (waiting_.empty() || runningWaiting_) return;
    EndWaitingStatus();
    runningWaiting_ = true;
    while (!waiting_.empty()) {
        const WaitingCommand next = waiting_.front();
        waiting_.erase(waiting_.begin());
        switch (next) {
            case WaitingCommand::kCheckMail: CheckMailClicked(); break;
            case WaitingCommand::kDeleteMessages: DeleteMessagesClicked(); break;
            case WaitingCommand::kUndo: UndoClicked(); break;
            case WaitingCommand::kNewAccount: NewAccountClicked(); break;
            case WaitingCommand::kEditAccount: EditAccountClicked(); break;
            case WaitingCommand::kDeleteAccount: DeleteAccountClicked(); break;
            case WaitingCommand::kSetupFilter: SetupFilterClicked(); break;
        }
    }
    runningWaiting_ = false;
}

bool MainWindow::RunTimedCheck() {
    if (TimedChecksBlocked()) return false;
    const std::optional<std::string> chosen = ChosenAccountName();
    // Ticks the user has set or cleared since the list was made are not thrown
    // away by a check nobody asked for: the list stays, and the account is
    // checked beside it.
    if (chosen && listTouched_ && listedAccount_ == chosen && connectionMaker_)
        return RunBackgroundCheck(*chosen);
    timedCheck_ = true;
    timedProblem_.clear();
    RunCheck();
    timedCheck_ = false;
    if (!timedProblem_.isEmpty()) {
        trayHead_ = timedProblem_;
        UpdateTrayTip();
    }
    if (lastOutcome_ == CheckOutcome::kCompleted && chosen && listedFound_.unannounced > 0) {
        emit TimedCheckFound(QByteArray::fromStdString(*chosen), listedFound_.unannounced,
                             listedFound_.unannouncedTicked);
    }
    return true;
}

bool MainWindow::RunBackgroundCheck(const std::string& name) {
    if (TimedChecksBlocked() || !connectionMaker_ || !AccountItem(name)) return false;
    std::unique_ptr<BackgroundCheck>& slot = background_[name];
    if (!slot) {
        auto source = std::make_unique<StoredAccounts>(
            store_, [name] { return std::optional<std::string>(name); },
            [this] { return startup_.VolumeKey(); }, vault_);
        slot = std::make_unique<BackgroundCheck>(connectionMaker_(), std::move(source), filter_,
                                                 [this] { ProcessMessages(); });
        slot->Conversation().SetLogonDelays(
            std::make_unique<LogonDelayFile>(LogonDelayFile::DefaultPath()));
    }
    BackgroundCheck& check = *slot;
    check.Conversation().SetSeenStore(seen_);
    // The same connection defaults as the shown conversation's.
    check.Conversation().Session().ConnectDefaults() = conversation_->Session().ConnectDefaults();
    runningBackground_ = &check;
    runningBackgroundName_ = name;
    const CheckOutcome outcome = check.Check();
    if (outcome == CheckOutcome::kCompleted) {
        const NewMessages::Found found = news_.CheckedInBackground(name, check.Table());
        ShowNewCount(name);
        if (found.unannounced > 0) {
            emit TimedCheckFound(QByteArray::fromStdString(name), found.unannounced,
                                 found.unannouncedTicked);
        }
    } else {
        const std::string& why = check.Problem().empty() ? check.StatusText() : check.Problem();
        if (!why.empty())
            trayHead_ = FromBytes(name) + QStringLiteral(": ") + FromBytes(why);
    }
    check.Finish();
    runningBackground_ = nullptr;
    runningBackgroundName_.clear();
    UpdateTrayTip();
    // The user's commands given meanwhile run from the event loop, not from
    // within whatever called this check.
    if (!waiting_.empty())
        QMetaObject::invokeMethod(this, &MainWindow::RunWaitingCommands, Qt::QueuedConnection);
    CloseIfPending();
    return true;
}

void MainWindow::DeleteMessagesClicked() {
    if (WaitsForBackground(WaitingCommand::kDeleteMessages)) return;
    if (conversation_->Busy()) return;
    // Rows ticked below or above the view would go unseen: the count of all
    // is said first (and stays in view while the confirmation asks).
    if (const int hidden = TickedOutOfView(); hidden > 0)
        SetStatusText(texts::TickedInAllText(conversation_->TickedCount(), hidden));
    conversation_->DeleteTicked();
    UpdateUndoButton();
    UpdateCommands();
    CloseIfPending();
}

int MainWindow::TickedOutOfView() const {
    const MessageTable& table = conversation_->Table();
    const QRect view = messageList_->viewport()->rect();
    int hidden = 0;
    for (int r = 0; r < table.RowCount(); ++r) {
        if (!table.View(r).Checked()) continue;
        if (!view.intersects(messageList_->visualRect(model_->index(r, 0)))) ++hidden;
    }
    return hidden;
}

void MainWindow::UndoClicked() {
    if (WaitsForBackground(WaitingCommand::kUndo)) return;
    if (conversation_->Busy() || !conversation_->CanUndo()) return;
    conversation_->Undo();
    UpdateUndoButton();
    CloseIfPending();
}

void MainWindow::StopClicked() {
    conversation_->StopNow();
}

void MainWindow::UpdateUndoButton() {
    if (undoButton_) undoButton_->setVisible(conversation_ && conversation_->CanUndo());
}

void MainWindow::ShowHeadersClicked() {
    conversation_->ShowHeaders(SelectedMessageRow());
}

// The account commands and Setup Filter open dialogs, which would hold a
// check in the background in the middle of its wait: they wait for it instead.
void MainWindow::NewAccountClicked() {
    if (WaitsForBackground(WaitingCommand::kNewAccount)) return;
    if (newAccount_) newAccount_();
}

void MainWindow::EditAccountClicked() {
    if (WaitsForBackground(WaitingCommand::kEditAccount)) return;
    if (editAccount_) editAccount_();
}

void MainWindow::DeleteAccountClicked() {
    if (WaitsForBackground(WaitingCommand::kDeleteAccount)) return;
    if (deleteAccount_) deleteAccount_();
}

void MainWindow::ExitClicked() {
    // Ends the process at once: no close handler, no QUIT. The store commits
    // every write as it happens, so nothing written is lost.
    if (exitAction_) exitAction_();
}

void MainWindow::SetupFilterClicked() {
    if (WaitsForBackground(WaitingCommand::kSetupFilter)) return;
    if (setupFilter_) setupFilter_();
    // "Check every N minutes" may have changed in there.
    UpdateCheckTimer();
    model_->SetShowDecoded(filter_.DecodeHeaders());
}

void MainWindow::AccountPressed(const QPoint& pos) {
    PickAccountRow(accountList_->itemAt(pos));
}

void MainWindow::PickAccountRow(QTreeWidgetItem* item) {
    // Pick account: untick every row; a press on a row (or Space on it) ticks
    // and selects it and stores its position; a press outside every row leaves
    // nothing ticked.
    for (int r = 0; r < accountList_->topLevelItemCount(); ++r) {
        accountList_->topLevelItem(r)->setCheckState(0, Qt::Unchecked);
    }
    if (item) {
        item->setCheckState(0, Qt::Checked);
        accountList_->setCurrentItem(item);
        item->setSelected(true);
        PickAccount(store_, accountList_->indexOfTopLevelItem(item));  // failure silent
    }
    UpdateCommands();
    // The chosen account goes by its own interval, if it has one.
    UpdateCheckTimer();
}

void MainWindow::MessageTickPressed(int row) {
    MessageTable& table = conversation_->Table();
    if (row < 0 || row >= table.RowCount()) return;
    listTouched_ = true;
    if (table.View(row).Checked()) {
        // Unticking tells the learned filter the message is good mail; what
        // it learned shows in the status line, not hidden by the row's why.
        if (conversation_->UntickRow(row)) {
            UpdateCommands();
            statusBar()->clearMessage();
            return;
        }
    } else {
        table.SetChecked(row, true);
    }
    UpdateCommands();
    if (row == SelectedMessageRow()) ShowWhyTicked(row);
}

void MainWindow::ReadScoreColumn() {
    bool shown = true;
    if (auto options = store_.OpenKey(layout::kOptionsKey, false))
        if (auto stored = options.value().ReadString(layout::kScoreColumn))
            shown = stored.value() != layout::kFlagOff;
    scoreColumnAction_->setChecked(shown);
    ShowScoreColumn(shown);
}

void MainWindow::ShowScoreColumn(bool shown) {
    messageList_->setColumnHidden(MessageListModel::kScoreColumn, !shown);
    messageList_->setColumnWidth(MessageListModel::kSubjectColumn,
                                 shown ? subjectWidth_ - kScoreWidth : subjectWidth_);
}

void MainWindow::ScoreColumnToggled(bool shown) {
    ShowScoreColumn(shown);
    // A store that cannot be written only forgets the choice.
    if (auto options = store_.OpenKey(layout::kOptionsKey, true))
        (void)options.value().WriteString(layout::kScoreColumn,
                                          shown ? layout::kFlagOn : layout::kFlagOff);
}

void MainWindow::MessagePressed() {
    const int row = SelectedMessageRow();
    conversation_->ShowBodyPreview(row);
    ShowWhyTicked(row);
}

void MainWindow::ShowWhyTicked(int row) {
    // Over the status line while the row stays picked; the counts come back
    // with the next row about which the filters said nothing.
    const MessageTable& table = conversation_->Table();
    const QString why = row >= 0 && row < table.RowCount()
                            ? MessageListModel::WhyText(table.Row(row))
                            : QString();
    if (why.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(why);
}

// --- Window events ----------------------------------------------------------

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this) {
            return HandleWindowKey(watched, *static_cast<QKeyEvent*>(event));
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

QToolButton* MainWindow::CommandForKey(const QKeyEvent& event) const {
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    const int key = event.key();
    if (mods == Qt::NoModifier) {
        switch (key) {
            case Qt::Key_F5: return checkMailButton_;
            case Qt::Key_Delete: return deleteMessagesButton_;
            case Qt::Key_Menu: return setupFilterButton_;
            default: break;
        }
    }
    if (mods == Qt::ControlModifier) {
        switch (key) {
            case Qt::Key_R: return checkMailButton_;
            case Qt::Key_N: return newAccountButton_;
            case Qt::Key_Comma: return setupFilterButton_;
            default: break;
        }
    }
    return nullptr;
}

bool MainWindow::HandleWindowKey(QObject* receiver, const QKeyEvent& event) {
    const int key = event.key();
    if (key == Qt::Key_Escape) {
        // While a check waits, Esc stops it; otherwise it closes the window.
        if (conversation_->Session().Running()) {
            conversation_->StopNow();
            return true;
        }
        close();
        return true;
    }
    // The commands of the toolbar, from anywhere in the window; a greyed
    // button's key does nothing, as the button does. Held down, a key runs
    // its command once.
    if (QToolButton* command = CommandForKey(event)) {
        if (!event.isAutoRepeat()) command->click();
        return true;
    }
    if (key == Qt::Key_F1 && event.modifiers() == Qt::NoModifier) {
        if (!event.isAutoRepeat() && helpAction_) helpAction_();
        return true;
    }
    // The lists take the keys that move in them, Space, and (the accounts
    // list) Enter and F2; Tab moves on. Every other key meant for them is
    // swallowed.
    for (QObject* o = receiver; o; o = o->parent()) {
        if (o == accountList_ || o == messageList_) {
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Space ||
                IsListMoveKey(key))
                return false;
            const bool properties = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F2;
            return !(o == accountList_ && properties);
        }
        if (o == this) break;
    }
    return false;
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) OnActivated();
    // The desktop's theme or face changed: colours and fitting anew.
    if (event->type() == QEvent::ApplicationPaletteChange && toolbar_) ApplyColours();
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        OnMinimiseRequested();
    }
    QMainWindow::changeEvent(event);
}

void MainWindow::OnActivated() {
    // Reload the filter list; no file yet fails silently and keeps the list.
    // A file refused (not a regular file, too large) is said in the status
    // line: the check then filters without it.
    if (!filter_.LoadMasterList()) {
        if (const std::string refusal = filter_.Refusal(); !refusal.empty())
            statusLine_->setText(FromBytes(refusal));
        return;
    }
    filter_.ReloadFilterList();
}

void MainWindow::OnMinimiseRequested() {
    // A minimise request hides the window instead (after the state change is
    // through, so the platform window is not torn down inside its own event).
    QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (runningBackground_) {
        // A check in the background stops at its next step; the window
        // closes once it has returned.
        runningBackground_->Conversation().RequestStop();
        closePending_ = true;
        event->ignore();
        return;
    }
    if (conversation_->Busy()) {
        // Not in the middle of a command on the session: ask the check to stop
        // (a delete runs to its end), and close once it has returned.
        conversation_->RequestStop();
        closePending_ = true;
        event->ignore();
        return;
    }
    // Commands still waiting for their turn go with the window.
    waiting_.clear();
    EndWaitingStatus();
    OnClosing();
    event->accept();
    emit Closed();
}

void MainWindow::OnClosing() {
    // The window closes all the same, whatever the end of the session says.
    conversation_->End();
}

void MainWindow::CloseIfPending() {
    if (!closePending_) return;
    closePending_ = false;
    close();
}

}  // namespace skarrow
