#include "TForm3.h"

#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>
#include <stdexcept>

#include "AppIcons.h"
#include "AppTexts.h"
#include "ByteText.h"
#include "ListViews.h"
#include "MessageListModel.h"
#include "TMainInstance.h"
#include "filter/SetupFilterModel.h"
#include "settings/AccountCommands.h"
#include "settings/SettingsStore.h"

namespace skarrow {

namespace {

constexpr int kClientWidth = 658;
constexpr int kClientHeight = 549;
constexpr int kToolbarHeight = 65;
constexpr int kButtonWidth = 82;
constexpr int kButtonHeight = 60;
constexpr int kMessageRowHeight = 17;
// The pump runs at most this often; the engine asks after every line.
constexpr qint64 kPumpIntervalMs = 15;

const QColor kLightSilver(0xd8, 0xd8, 0xd8);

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

MainPrompts MainPrompts::Standard() {
    MainPrompts prompts;
    prompts.error = [](QWidget* parent, const QString& text) {
        QMessageBox::critical(parent, Text(texts::kApplicationTitle), text, QMessageBox::Ok);
    };
    prompts.message = [](QWidget* parent, const QString& text) {
        QMessageBox::information(parent, Text(texts::kApplicationTitle), text, QMessageBox::Ok);
    };
    prompts.confirm = [](QWidget* parent, const QString& text) {
        return QMessageBox::question(parent, Text(texts::kApplicationTitle), text,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    return prompts;
}

TForm3::TForm3(SettingsStore& store, SetupFilterModel& filter,
               std::unique_ptr<Connection> connection, VolumeKeySource volumeKey, QWidget* parent,
               MainPrompts prompts)
    : QMainWindow(parent),
      store_(store),
      filter_(filter),
      volumeKeySource_(std::move(volumeKey)),
      prompts_(std::move(prompts)),
      pop3Client1_(std::make_unique<TPop3Client>(std::move(connection))),
      exitAction_([] { ::_exit(0); }) {
    session_ = std::make_unique<CheckSession>(*pop3Client1_, table_, *this, *this, filter_);
    actions_ = std::make_unique<MessageActions>(*pop3Client1_, table_, *this, filter_, *session_);
    pop3Client1_->Port = "110";
    pop3Client1_->OnQuit = [this](TPop3Client&) { session_->Pop3Client1Quit(); };
    model_ = new MessageListModel(table_, this);

    BuildControls();
    // The window sees every key before its controls do.
    qApp->installEventFilter(this);
    pumpClock_.start();
    FormCreate();
}

TForm3::~TForm3() {
    qApp->removeEventFilter(this);
    // The model observes the table, which goes before the window's children do.
    delete model_;
    model_ = nullptr;
    pop3Client1_->OnQuit = nullptr;
    actions_.reset();
    session_.reset();
}

QToolButton* TForm3::AddToolButton(QToolBar* bar, const char* caption, const char* tip,
                                   int picture) {
    auto* button = new QToolButton(bar);
    button->setText(Text(caption));
    // The longest caption, "Delete Account", must fit the 82 pixels with the
    // style's margins; the toolbar's style sheet would keep the default face.
    QFont face = font();
    face.setPixelSize(10);
    button->setFont(face);
    button->setToolTip(Text(tip));
    button->setAccessibleName(Text(caption));
    button->setAccessibleDescription(Text(tip));
    button->setIcon(ToolbarIcon(static_cast<ToolbarPicture>(picture)));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setFixedSize(kButtonWidth, kButtonHeight);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(button);
    return button;
}

void TForm3::BuildControls() {
    setWindowTitle(Text(texts::kMainCaption));
    setWindowIcon(ToolbarIcon(ToolbarPicture::kCheckMail));
    // A single border with the system menu and the close box only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kLightSilver);
    setPalette(palette);
    setAutoFillBackground(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    // The window's controls are laid out for a small face: 11 pixels keeps
    // "Delete Account" inside its 82-pixel button and "Attachment" inside its column.
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);

    auto* bar = new QToolBar(this);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setFixedHeight(kToolbarHeight);
    bar->toggleViewAction()->setVisible(false);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    bar->setStyleSheet(QStringLiteral("QToolBar { border: 0px; spacing: 0px; }"));
    addToolBar(Qt::TopToolBarArea, bar);
    speedButton1_ = AddToolButton(bar, texts::kCheckMail, texts::kCheckMailTip,
                                  static_cast<int>(ToolbarPicture::kCheckMail));
    speedButton2_ = AddToolButton(bar, texts::kDeleteMsgs, texts::kDeleteMsgsTip,
                                  static_cast<int>(ToolbarPicture::kDeleteMsgs));
    bar->addSeparator();
    speedButton4_ = AddToolButton(bar, texts::kNewAccount, texts::kNewAccountTip,
                                  static_cast<int>(ToolbarPicture::kNewAccount));
    speedButton5_ = AddToolButton(bar, texts::kEditAccount, texts::kEditAccountTip,
                                  static_cast<int>(ToolbarPicture::kEditAccount));
    speedButton6_ = AddToolButton(bar, texts::kDeleteAccount, texts::kDeleteAccountTip,
                                  static_cast<int>(ToolbarPicture::kDeleteAccount));
    bar->addSeparator();
    speedButton8_ = AddToolButton(bar, texts::kSetupFilter, texts::kSetupFilterTip,
                                  static_cast<int>(ToolbarPicture::kSetupFilter));
    bar->addSeparator();
    speedButton7_ =
        AddToolButton(bar, texts::kExit, texts::kExitTip, static_cast<int>(ToolbarPicture::kExit));

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(1, 0, 1, 0);
    column->setSpacing(2);

    listView1_ = new AccountListView(central);
    listView1_->setObjectName(QStringLiteral("ListView1"));
    listView1_->setAccessibleName(Text(texts::kAccountsListName));
    listView1_->setFixedSize(656, 80);
    listView1_->setColumnCount(3);
    listView1_->setHeaderLabels(
        {Text(texts::kAccountsColumn), Text(texts::kUserColumn), Text(texts::kHostColumn)});
    for (int c = 0; c < 3; ++c) listView1_->setColumnWidth(c, 200);
    listView1_->setRootIsDecorated(false);
    listView1_->setItemsExpandable(false);
    listView1_->setSelectionBehavior(QAbstractItemView::SelectRows);
    listView1_->setSelectionMode(QAbstractItemView::SingleSelection);
    listView1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listView1_->setFocusPolicy(Qt::ClickFocus);  // skipped by Tab
    listView1_->setIconSize(QSize(16, 16));
    listView1_->header()->setSectionsMovable(false);
    column->addWidget(listView1_);

    listView2_ = new MessageListView(central);
    listView2_->setObjectName(QStringLiteral("ListView2"));
    listView2_->setAccessibleName(Text(texts::kMessageListName));
    listView2_->setFixedSize(654, 142);
    listView2_->setModel(model_);
    listView2_->setItemDelegate(new RowHeightDelegate(listView2_));
    listView2_->setUniformRowHeights(true);
    listView2_->setRootIsDecorated(false);
    listView2_->setItemsExpandable(false);
    listView2_->setAllColumnsShowFocus(true);
    listView2_->setSelectionBehavior(QAbstractItemView::SelectRows);
    listView2_->setSelectionMode(QAbstractItemView::SingleSelection);
    listView2_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listView2_->setFocusPolicy(Qt::ClickFocus);
    listView2_->setIconSize(QSize(16, 16));
    listView2_->header()->setSectionsMovable(false);
    listView2_->header()->setStretchLastSection(false);
    const int widths[MessageListModel::kColumnCount] = {190, 190, 105, 70, 80};
    for (int c = 0; c < MessageListModel::kColumnCount; ++c)
        listView2_->setColumnWidth(c, widths[c]);
    column->addWidget(listView2_);

    auto* previewBar = new QWidget(central);
    auto* previewRow = new QHBoxLayout(previewBar);
    previewRow->setContentsMargins(4, 0, 2, 0);
    auto* previewCaption = new QLabel(Text(texts::kMessagePreview), previewBar);
    QFont bold = previewCaption->font();
    bold.setBold(true);
    previewCaption->setFont(bold);
    previewRow->addWidget(previewCaption);
    previewRow->addStretch(1);
    speedButton3_ = new QPushButton(Text(texts::kShowHeaders), previewBar);
    speedButton3_->setAccessibleName(Text(texts::kShowHeaders));
    speedButton3_->setFixedSize(97, 22);
    speedButton3_->setCursor(Qt::PointingHandCursor);
    previewRow->addWidget(speedButton3_);
    previewBar->setFixedHeight(26);
    column->addWidget(previewBar);

    listBox2_ = new QPlainTextEdit(central);
    listBox2_->setObjectName(QStringLiteral("ListBox2"));
    listBox2_->setAccessibleName(Text(texts::kMessagePreview));
    previewCaption->setBuddy(listBox2_);
    listBox2_->setFixedSize(652, 182);
    listBox2_->setReadOnly(true);
    listBox2_->setLineWrapMode(QPlainTextEdit::NoWrap);
    listBox2_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    listBox2_->setContextMenuPolicy(Qt::NoContextMenu);
    QFont verdana;
    verdana.setFamilies(
        {QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    verdana.setPixelSize(13);
    listBox2_->setFont(verdana);
    column->addWidget(listBox2_);

    progressBar1_ = new QProgressBar(central);
    progressBar1_->setAccessibleName(Text(texts::kProgressName));
    progressBar1_->setFixedSize(653, 13);
    progressBar1_->setRange(0, 100);
    progressBar1_->setValue(0);
    progressBar1_->setTextVisible(false);
    column->addWidget(progressBar1_);
    column->addStretch(1);
    setCentralWidget(central);

    statusPanel0_ = new QLabel(this);
    statusPanel0_->setAccessibleName(Text(texts::kStatusName));
    statusPanel0_->setFixedWidth(500);
    statusPanel1_ = new QLabel(this);
    statusPanel1_->setFixedWidth(50);
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(statusPanel0_);
    statusBar()->addWidget(statusPanel1_);

    connect(speedButton1_, &QToolButton::clicked, this, &TForm3::SpeedButton1Click);
    connect(speedButton2_, &QToolButton::clicked, this, &TForm3::SpeedButton2Click);
    connect(speedButton3_, &QPushButton::clicked, this, &TForm3::SpeedButton3Click);
    connect(speedButton4_, &QToolButton::clicked, this, &TForm3::SpeedButton4Click);
    connect(speedButton5_, &QToolButton::clicked, this, &TForm3::SpeedButton5Click);
    connect(speedButton6_, &QToolButton::clicked, this, &TForm3::SpeedButton6Click);
    connect(speedButton7_, &QToolButton::clicked, this, &TForm3::SpeedButton7Click);
    connect(speedButton8_, &QToolButton::clicked, this, &TForm3::SpeedButton8Click);
    connect(listView1_, &AccountListView::LeftPressed, this, &TForm3::ListView1MouseDown);
    connect(listView2_, &MessageListView::TickPressed, this, &TForm3::ListView2TickPressed);
    connect(listView2_, &MessageListView::LeftPressed, this, &TForm3::ListView2MouseDown);

    // Centred on the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
    }
}

// --- Creation -------------------------------------------------------------

void TForm3::FormCreate() {
    try {
        volumeKey_ = volumeKeySource_ ? volumeKeySource_() : std::string();
        const StartupSettings settings =
            LoadStartupSettings(store_, QDir::currentPath().toStdString());
        // A failure before WorkDir was read leaves the work directory as it was.
        if (settings.status.ok() || !settings.workDir.empty()) {
            workDir_ = settings.workDir;
            filter_.SetWorkDir(workDir_);
        }
        ApplyTaskbarHint();
        FillAccountsList(settings);
    } catch (...) {
        // Every step fails silently; the window keeps what was done so far.
    }
}

void TForm3::ApplyTaskbarHint() {
    // No task-bar entry: Qt's tool-window type is its skip-task-bar hint (on
    // X11 a utility window, which task bars leave out). Changing the flags of
    // a shown window would hide it, so only the first run sets them.
    if (windowFlags().testFlag(Qt::Tool)) return;
    const bool shown = isVisible();
    setWindowFlag(Qt::Tool, true);
    if (shown) show();
}

void TForm3::FillAccountsList(const StartupSettings& settings) {
    for (const AccountRow& account : settings.accounts) {
        auto* item = new QTreeWidgetItem(listView1_);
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
    }
    if (settings.tickedRow && *settings.tickedRow >= 0 &&
        *settings.tickedRow < listView1_->topLevelItemCount()) {
        listView1_->topLevelItem(*settings.tickedRow)->setCheckState(0, Qt::Checked);
    }
}

void TForm3::RebuildAccountsList() {
    listView1_->clear();
    FormCreate();
}

// --- Chosen account -------------------------------------------------------

std::optional<Account> TForm3::ChosenAccount() {
    // The last ticked row counts; after any user action at most one is ticked.
    QTreeWidgetItem* chosen = nullptr;
    for (int r = 0; r < listView1_->topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = listView1_->topLevelItem(r);
        if (item->checkState(0) == Qt::Checked) chosen = item;
    }
    if (!chosen) return std::nullopt;
    Account account;
    account.name = RowBytes(chosen, 0);
    account.user = RowBytes(chosen, 1);
    account.host = RowBytes(chosen, 2);
    const StoreResult<std::string> password = ReadAccountPassword(store_, account.name, volumeKey_);
    if (!password) throw std::runtime_error(password.status().message());
    account.password = password.value();
    return account;
}

std::optional<AccountRow> TForm3::SelectedAccount() const {
    const QList<QTreeWidgetItem*> selected = listView1_->selectedItems();
    if (selected.isEmpty()) return std::nullopt;
    const QTreeWidgetItem* item = selected.first();
    return AccountRow{RowBytes(item, 0), RowBytes(item, 1), RowBytes(item, 2)};
}

int TForm3::SelectedMessageRow() const {
    const QModelIndexList rows = listView2_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// --- Wiring ---------------------------------------------------------------

void TForm3::BindAccountCommands(std::function<void()> newAccount,
                                 std::function<void()> editAccount,
                                 std::function<void()> deleteAccount) {
    newAccount_ = std::move(newAccount);
    editAccount_ = std::move(editAccount);
    deleteAccount_ = std::move(deleteAccount);
}

void TForm3::BindSetupFilter(std::function<void()> setupFilter) {
    setupFilter_ = std::move(setupFilter);
}

void TForm3::SetMainInstance(TMainInstance* instance) {
    mainInstance1_ = instance;
    if (mainInstance1_) mainInstance1_->SetMainWindow(this);
}

QToolButton* TForm3::SpeedButton(int number) const {
    switch (number) {
        case 1:
            return speedButton1_;
        case 2:
            return speedButton2_;
        case 4:
            return speedButton4_;
        case 5:
            return speedButton5_;
        case 6:
            return speedButton6_;
        case 7:
            return speedButton7_;
        case 8:
            return speedButton8_;
        default:
            return nullptr;
    }
}

QLabel* TForm3::StatusPanel(int panel) const {
    return panel == 0 ? statusPanel0_ : panel == 1 ? statusPanel1_ : nullptr;
}

// --- CheckView ------------------------------------------------------------

void TForm3::SetStatusText(const std::string& text) {
    statusPanel0_->setText(FromBytes(text));
}

void TForm3::SetProgressMax(int maximum) {
    // A range of 0..0 would make the bar run as "busy"; an empty mailbox shows it empty.
    progressBar1_->setMaximum(std::max(1, maximum));
}

void TForm3::SetProgress(int position) {
    progressBar1_->setValue(position);
}

void TForm3::ShowError(const std::string& text) {
    if (prompts_.error) prompts_.error(this, FromBytes(text));
}

void TForm3::ShowMessage(const std::string& text) {
    if (prompts_.message) prompts_.message(this, FromBytes(text));
}

bool TForm3::Confirm(const std::string& text) {
    return prompts_.confirm && prompts_.confirm(this, FromBytes(text));
}

void TForm3::ClearPreview() {
    listBox2_->clear();
    previewLines_ = 0;
}

void TForm3::AddPreviewLines(const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    QString text;
    for (const std::string& line : lines) {
        if (previewLines_ > 0) text += QLatin1Char('\n');
        text += FromBytes(line);
        ++previewLines_;
    }
    QTextCursor cursor(listBox2_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    listBox2_->moveCursor(QTextCursor::Start);
}

void TForm3::ProcessMessages() {
    if (pumpClock_.elapsed() < kPumpIntervalMs) return;
    // Rows appended since the last pump reach the view as one block.
    model_->Flush();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    pumpClock_.restart();
}

// --- Handlers -------------------------------------------------------------

void TForm3::SpeedButton1Click() {
    // A second "Check Mail" while a check or a delete runs is ignored; it must
    // not enable the lists under the running one.
    if (session_->Busy()) return;
    listView1_->setEnabled(false);
    listView2_->setEnabled(false);
    lastOutcome_ = session_->Check1Click();
    model_->Flush();
    listView2_->setEnabled(true);
    listView1_->setEnabled(true);
    CloseIfPending();
}

void TForm3::SpeedButton2Click() {
    if (session_->Busy()) return;
    actions_->DeleteMessage1Click();
    CloseIfPending();
}

void TForm3::SpeedButton3Click() {
    actions_->SpeedButton3Click(SelectedMessageRow());
}

void TForm3::SpeedButton4Click() {
    if (newAccount_) newAccount_();
}

void TForm3::SpeedButton5Click() {
    if (editAccount_) editAccount_();
}

void TForm3::SpeedButton6Click() {
    if (deleteAccount_) deleteAccount_();
}

void TForm3::SpeedButton7Click() {
    // Ends the process at once: no close handler, no QUIT. The store commits
    // every write as it happens, so nothing written is lost.
    if (exitAction_) exitAction_();
}

void TForm3::SpeedButton8Click() {
    if (setupFilter_) setupFilter_();
}

void TForm3::ListView1MouseDown(const QPoint& pos) {
    // Pick account: untick every row; a press on a row ticks and selects it and
    // stores its position; a press outside every row leaves nothing ticked.
    for (int r = 0; r < listView1_->topLevelItemCount(); ++r) {
        listView1_->topLevelItem(r)->setCheckState(0, Qt::Unchecked);
    }
    QTreeWidgetItem* item = listView1_->itemAt(pos);
    if (!item) return;
    item->setCheckState(0, Qt::Checked);
    listView1_->setCurrentItem(item);
    item->setSelected(true);
    PickAccount(store_, listView1_->indexOfTopLevelItem(item));  // failure silent
}

void TForm3::ListView2TickPressed(int row) {
    if (row < 0 || row >= table_.RowCount()) return;
    table_.SetChecked(row, !table_.Row(row).checked);
}

void TForm3::ListView2MouseDown() {
    actions_->PreviewMessage1Click(SelectedMessageRow());
}

// --- Window events ----------------------------------------------------------

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this) {
            return FormKeyDown(watched, static_cast<QKeyEvent*>(event)->key());
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TForm3::FormKeyDown(QObject* receiver, int key) {
    if (key == Qt::Key_Escape) {
        close();
        return true;
    }
    // ListView1KeyDown and ListView2KeyDown: both lists ignore the keyboard.
    for (QObject* o = receiver; o; o = o->parent()) {
        if (o == listView1_ || o == listView2_) return true;
        if (o == this) break;
    }
    return false;
}

void TForm3::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        WMSysCommand();
    }
    QMainWindow::changeEvent(event);
}

void TForm3::FormActivate() {
    // Reload the filter list; no file yet fails silently and keeps the list.
    if (!filter_.LoadMasterList()) return;
    filter_.ReloadFilterList();
}

void TForm3::WMSysCommand() {
    // A minimise request hides the window instead (after the state change is
    // through, so the platform window is not torn down inside its own event).
    QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
}

void TForm3::closeEvent(QCloseEvent* event) {
    if (session_->Busy()) {
        // Not in the middle of a command on the session: ask the check to stop
        // (a delete runs to its end), and close once it has returned.
        session_->RequestStop();
        closePending_ = true;
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
    emit Closed();
}

void TForm3::FormClose() {
    try {
        pop3Client1_->Quit();
    } catch (...) {
        // The window closes all the same.
    }
}

void TForm3::CloseIfPending() {
    if (!closePending_) return;
    closePending_ = false;
    close();
}

}  // namespace skarrow
