/*
 * Lays out the problem-report window, loads the newest saved report into it, and connects its
 * controls to the steps that save, send, copy and export. The constructor builds the widgets, sets
 * their state and then starts the load, which runs on after the constructor returns. Only when
 * that load is done does the window become the outbox's change listener, so earlier changes do not
 * call it. A wait on the outbox can outlast the window, so the load checks a QPointer after each
 * one before it touches a member.
 */
#include "app/reporting/SupportReportWindow.h"

#include "app/reporting/NotesEditor.h"
#include "document/LabError.h"
#include "reporting/ReportOutbox.h"
#include "settings/ScreenFit.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel* wrappingLabel(const QString& text, bool secondary, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Plain text keeps a message that contains markup characters from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// Sizes given in points are device-independent pixels.
QFont pixelFont(QFont font, int size) {
    // A pixel size replaces the font's point size, so 13 stays 13 device-independent pixels
    // whatever the font DPI.
    font.setPixelSize(size);
    return font;
}

} // namespace

SupportReportWindow::SupportReportWindow(ReportOutbox& outbox, Analytics& analytics, SupportReportOutside& outside)
    : m_outbox(outbox), m_analytics(analytics), m_outside(outside) {
    // A coarse timer may fire a little early; the draft is stored no sooner
    // than 0.3 s after the last change.
    m_saveTimer.setTimerType(Qt::PreciseTimer);
    m_saveTimer.setSingleShot(true);
    // In milliseconds, the 0.3 s named above. Single shot means one save for each start of the
    // timer, not a repeating one.
    m_saveTimer.setInterval(300);
    QObject::connect(&m_saveTimer, &QTimer::timeout, this, [this] { storeDraft(); });
    // First, because the widget pointers are null until build assigns them, and setStatus uses
    // m_status without a check.
    build();
    refreshActions();
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle, so the constructor returns at the first wait that suspends.
    loadFirstContent();
}

// Suspended tasks are not cancelled here. Those of loadFirstContent, deliver and copySummary find
// their QPointer null when they resume, and stop.
SupportReportWindow::~SupportReportWindow() {
    // The outbox outlives the window and must not call into it.
    m_outbox.onChange = nullptr;
}

void SupportReportWindow::build() {
    setWindowTitle(QStringLiteral("Report a Problem — Vantrel"));
    setObjectName(QStringLiteral("reportWindow"));
    resize(740, compactHeight);
    ScreenFit::keep(*this, QSize(660, compactHeight));

    // The content scrolls when a small or scaled screen cannot hold it all.
    auto* scroll = new QScrollArea(this);
    // The content takes the viewport's width, so the wrapping labels break their lines anew on a
    // resize and no horizontal scroll bar is needed.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("reportContent"));
    // The scroll area takes ownership of content, which was made without a parent.
    scroll->setWidget(content);
    // Made on content, so that parentWidget() in the add functions below returns content as the
    // parent for their widgets.
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(22, 20, 22, 16);
    stack->setSpacing(10);

    // A build without a relay promises no delivery and names no service: its
    // reports stay on this computer.
    const bool canSend = m_outbox.endpoints().hasRelay();
    addIntroAndHistory(*stack, canSend);
    addNotes(*stack);
    addDiagnostics(*stack, canSend);
    addActions(*stack);

    m_status = wrappingLabel(QStringLiteral("Preparing diagnostics…"), true, content);
    m_status->setObjectName(QStringLiteral("reportStatus"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack->addWidget(m_status);
    // Takes up spare height, so the rows stay together at the top when the window is taller than
    // they need.
    stack->addStretch(1);
}

void SupportReportWindow::addIntroAndHistory(QVBoxLayout& stack, bool canSend) {
    QWidget* content = stack.parentWidget();
    QString intro = QStringLiteral("Describe what happened, what you expected and how to reproduce it. Each report is "
                                   "saved separately on this computer.");
    if (canSend)
        intro += QStringLiteral(" Send it to the Vantrel team when you are ready; pending reports retry automatically. "
                                "No account or connection setup is needed.");
    QLabel* introLabel = wrappingLabel(intro, false, content);
    introLabel->setObjectName(QStringLiteral("reportIntro"));
    stack.addWidget(introLabel);

    auto* historyRow = new QHBoxLayout;
    m_history = new QComboBox(content);
    m_history->setObjectName(QStringLiteral("savedReports"));
    m_history->setAccessibleName(QStringLiteral("Saved reports"));
    // The size hint follows the 20 characters set below instead of the longest row, so a long
    // report title cannot force the window wider.
    m_history->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_history->setMinimumContentsLength(20);
    // Row 0 is always this one; the saved reports come after it, the first at row 1.
    m_history->addItem(QStringLiteral("New report…"));
    // activated is emitted for the user's choices only, even of the row already current, so
    // changing the row from code does not start selectReport.
    QObject::connect(m_history, &QComboBox::activated, this, [this](int index) { selectReport(index); });
    // After the pop-up's own filter, which the view's creation installs: this
    // one runs first.
    m_history->view()->installEventFilter(this);
    m_connectionHelp = new QPushButton(QStringLiteral("Reporting settings…"), content);
    QObject::connect(m_connectionHelp, &QPushButton::clicked, this, [this] { m_outside.openReportingSettings(); });
    historyRow->addWidget(m_history, 1);
    historyRow->addWidget(m_connectionHelp);
    stack.addLayout(historyRow);
}

void SupportReportWindow::addNotes(QVBoxLayout& stack) {
    QWidget* content = stack.parentWidget();
    stack.addWidget(new QLabel(QStringLiteral("Notes and instructions"), content), 0, Qt::AlignLeft);
    m_notes = new NotesEditor(SupportReport::notesLimit, content);
    m_notes->setAccessibleName(QStringLiteral("Problem notes"));
    m_notes->setObjectName(QStringLiteral("reportNotes"));
    m_notes->setFont(pixelFont(m_notes->font(), 13));
    m_notes->document()->setDocumentMargin(10);
    m_notes->setFixedHeight(150);
    m_notes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_notes->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab moves on to the next control, so the keyboard can leave the notes; it is not typed as a
    // character.
    m_notes->setTabChangesFocus(true);
    m_notes->onRefused = [this] {
        // The figure is written out here, not taken from SupportReport::notesLimit, so the two
        // have to change together.
        setStatus(QStringLiteral("Notes are limited to 8,000 characters. Shorten them before adding more."));
    };
    // textChanged is also emitted when the window itself replaces the text; m_settingNotes marks
    // that time.
    QObject::connect(m_notes, &QPlainTextEdit::textChanged, this, [this] { notesChanged(); });
    stack.addWidget(m_notes);
}

void SupportReportWindow::addDiagnostics(QVBoxLayout& stack, bool canSend) {
    QWidget* content = stack.parentWidget();
    QString privacy = QStringLiteral("Diagnostics include app/system versions, display sizes, capture settings and "
                                     "recent operations. No images, clipboard contents, window titles or personal "
                                     "file paths are collected. Anything you type in Notes is included.");
    if (canSend)
        privacy +=
            QStringLiteral(" Sending uses Cloudflare to deliver the report to Vantrel’s private Linear workspace.");
    QLabel* privacyLabel = wrappingLabel(privacy, true, content);
    privacyLabel->setObjectName(QStringLiteral("reportPrivacy"));
    stack.addWidget(privacyLabel);

    auto* disclosureRow = new QHBoxLayout;
    m_disclosure = new QToolButton(content);
    m_disclosure->setCheckable(true);
    m_disclosure->setAutoRaise(true);
    m_disclosure->setArrowType(Qt::RightArrow);
    const QString disclosure =
        canSend ? QStringLiteral("View diagnostics being sent") : QStringLiteral("View diagnostics in this report");
    // The button shows only an arrow, so a screen reader gets its meaning from this name, the same
    // text as the label beside it.
    m_disclosure->setAccessibleName(disclosure);
    QObject::connect(m_disclosure, &QToolButton::toggled, this, [this](bool on) { togglePreview(on); });
    auto* disclosureLabel = new QLabel(disclosure, content);
    disclosureLabel->setObjectName(QStringLiteral("reportDisclosure"));
    disclosureLabel->setBuddy(m_disclosure);
    disclosureRow->addWidget(m_disclosure);
    disclosureRow->addWidget(disclosureLabel);
    disclosureRow->addStretch(1);
    stack.addLayout(disclosureRow);

    m_previewContainer = new QWidget(content);
    auto* previewStack = new QVBoxLayout(m_previewContainer);
    previewStack->setContentsMargins(0, 0, 0, 0);
    m_preview = new QPlainTextEdit(m_previewContainer);
    m_preview->setAccessibleName(canSend ? QStringLiteral("Diagnostics being sent")
                                         : QStringLiteral("Diagnostics in this report"));
    m_preview->setObjectName(QStringLiteral("reportDiagnostics"));
    m_preview->setReadOnly(true);
    m_preview->setUndoRedoEnabled(false);
    // Has to follow setReadOnly, which resets these flags to mouse selection only; this adds
    // selecting with the keyboard.
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_preview->setFont(pixelFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), 11));
    m_preview->document()->setDocumentMargin(10);
    m_preview->setFixedHeight(200);
    m_preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    previewStack->addWidget(m_preview);
    // Hidden to match the unchecked button and its right-pointing arrow. A hidden widget takes no
    // room in the layout.
    m_previewContainer->setVisible(false);
    stack.addWidget(m_previewContainer);
}

void SupportReportWindow::addActions(QVBoxLayout& stack) {
    QWidget* content = stack.parentWidget();
    auto* actionRow = new QHBoxLayout;
    actionRow->setSpacing(16);
    m_more = new QPushButton(QStringLiteral("More…"), content);
    m_more->setAccessibleName(QStringLiteral("Other report actions"));
    m_more->setObjectName(QStringLiteral("moreActions"));
    // The button is the menu's parent because setMenu does not take ownership.
    auto* moreMenu = new QMenu(m_more);
    QAction* exportItem = moreMenu->addAction(QStringLiteral("Export report…"));
    exportItem->setObjectName(QStringLiteral("exportReport"));
    QObject::connect(exportItem, &QAction::triggered, this, [this] { exportReport(); });
    QAction* copyItem = moreMenu->addAction(QStringLiteral("Copy report summary"));
    copyItem->setObjectName(QStringLiteral("copySummary"));
    QObject::connect(copyItem, &QAction::triggered, this, [this] { copySummary(); });
    m_more->setMenu(moreMenu);
    m_send = new QPushButton(QStringLiteral("Send report"), content);
    m_send->setObjectName(QStringLiteral("sendReport"));
    // Only a QDialog passes Return to its default button, and this window is a plain QWidget, so
    // the shortcuts below do that work.
    m_send->setDefault(true);
    QObject::connect(m_send, &QPushButton::clicked, this, [this] { sendReport(); });
    actionRow->addWidget(m_more);
    actionRow->addStretch(1);
    actionRow->addWidget(m_send);
    stack.addLayout(actionRow);

    // Return sends from anywhere but the notes, which take it as a line break.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        // Qt reports the main Return key and the keypad's Enter as different keys, so each needs
        // its own shortcut.
        auto* shortcut = new QShortcut(key, this);
        QObject::connect(shortcut, &QShortcut::activated, this, [this] {
            // click() takes the same path as the mouse, so a Send button that is disabled or not
            // visible stops the key too.
            if (m_send->isEnabled() && m_send->isVisible()) m_send->click();
        });
    }
}

// Waits for the outbox's list, reads the newest record if there is one, then shows it and attaches
// the listener. With no records, or when the read returns nothing or fails, m_report stays empty;
// only a failure also sets a status sentence.
QCoro::Task<> SupportReportWindow::loadFirstContent() {
    const QPointer<SupportReportWindow> self(this);
    // A disk that does not answer (a hung network share) holds this task,
    // within the outbox's bound, and never the main thread.
    co_await m_outbox.whenLoaded();
    if (!self) co_return;
    std::optional<SupportReport> first;
    std::optional<QString> unreadable;
    if (!m_outbox.records().isEmpty()) {
        try {
            if (const std::optional<SavedReport> record = co_await m_outbox.readRecord(m_outbox.records().front().id))
                first = record->report;
        } catch (const LabError& failure) {
            // A LabError brings its own sentence for the user; other exceptions get the fixed one
            // below.
            unreadable = failure.message();
        } catch (const std::exception&) {
            unreadable = QStringLiteral("The newest saved report could not be read. Its file is kept as it is.");
        }
        // Checked again because reading the record is a second wait, during which the window may
        // have gone.
        if (!self) co_return;
    }
    if (unreadable) setStatus(*unreadable);
    // Cleared before the refreshes below, so that isLoading no longer counts the opening when they
    // run.
    m_opening = false;
    m_report = first;
    display(m_report);
    // The outbox holds a single listener, so this assignment replaces whatever was set. Changes
    // made before it are picked up by the refreshes that follow.
    m_outbox.onChange = [self = QPointer(this)] {
        if (self) self->outboxChanged();
    };
    refreshActions();
    refreshHistory();
    refreshActions();
    // A request to show the window that came during the load was only noted; what it asks for is
    // done now that the report is known.
    if (m_presentedWhileOpening) settleShownReport();
}

// Return in the open pop-up chooses, and Qt closes the pop-up and emits the
// choice while it asks whether a shortcut may have the key; unless the key
// is taken as the pop-up's, the window's Return then sends, retries or
// opens the report the choice has just shown. The key is the pop-up's until
// its release, however late its press reaches the window.
bool SupportReportWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_history->view() && event->type() == QEvent::ShortcutOverride && m_history->view()->isVisible()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press
            // instead of firing the window's shortcut.
            event->accept();
            m_choiceKey.hold(key);
        }
    }
    // The event is passed on, not swallowed, so the pop-up's own filter still sees the key and
    // makes the choice.
    return QWidget::eventFilter(watched, event);
}

void SupportReportWindow::closeEvent(QCloseEvent* event) {
    // Saves at once, without waiting for the 0.3 s timer. The task is not awaited, so the window
    // hides while the file is being written.
    storeDraft();
    // Closing only hides: the next request shows what the window held.
    event->accept();
}

QString SupportReportWindow::statusText() const { return m_status->text(); }

void SupportReportWindow::setStatus(const QString& text) { m_status->setText(text); }
