/*
 * Freezes a window into an image, proposes crops on it and reports a crop, a cancellation or a
 * failure, once. start launches run, which captures the image, sets the tree read going beside it,
 * checks that the window has not moved, runs the detectors on a worker and then shows the window.
 * The tree read fills m_tree at its own pace, and additions after the freeze is shown rebuild the
 * proposals from m_tree and m_found. finish or fail, whichever comes first, sets m_isFinished, and
 * both coroutines stop when they next test it.
 */
#include "app/smartcapture/SmartCaptureController.h"

#include "base/OnWorker.h"
#include "cropcanvas/CropCanvas.h"
#include "document/ImageBudget.h"
#include "platform/AccessibilitySwitch.h"
#include "platform/Announcer.h"
#include "platform/Clock.h"
#include "platform/ScreenSpace.h"
#include "platform/WindowFront.h"
#include "settings/ScreenFit.h"
#include "smartcapture/BorderCandidates.h"
#include "smartcapture/CropGeometry.h"
#include "smartcapture/DrawnControls.h"
#include "smartcapture/SpikeCapture.h"
#include "smartcapture/VisualCandidates.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

namespace {

// The size asked for. present hands it and the minimum to ScreenFit, which returns what the
// display allows.
constexpr QSize windowSize(1100, 780);
constexpr QSize minimumSize(760, 560);

// Made without a parent: the window becomes its parent when the label is added to the layout.
QLabel* makeLabel(const QString& text, int pointSize) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPointSizeF(pointSize);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

// The text colour of the help and status lines: the palette's text colour
// softened towards its window colour, but far less than its placeholder
// grey, so that they still read at 4.5:1 or more in Light and Dark.
void colourSecondary(QLabel& label, const QPalette& palette) {
    constexpr float soften = 0.3f;
    const QColor text = palette.color(QPalette::WindowText);
    const QColor window = palette.color(QPalette::Window);
    // Moves each channel three tenths of the way to the window's colour: black text (0) on white
    // (1) becomes 0.3, white text on black 0.7.
    const auto mix = [](float from, float to) { return from + (to - from) * soften; };
    QPalette own = label.palette();
    own.setColor(QPalette::WindowText,
                 QColor::fromRgbF(mix(text.redF(), window.redF()), mix(text.greenF(), window.greenF()),
                                  mix(text.blueF(), window.blueF())));
    label.setPalette(own);
}

QLabel* titleLabel() {
    auto* title = makeLabel(QStringLiteral("Select what matters"), 18);
    QFont font = title->font();
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    title->setWordWrap(false);
    return title;
}

QLabel* helpLabel() {
    QLabel* help = makeLabel(QStringLiteral("Drag around content or click an element. Tab cycles suggestions; M keeps "
                                            "your exact drag. Arrows adjust pixels (Shift: 10, Alt: resize). Return "
                                            "captures; Escape cancels."),
                             12);
    help->setObjectName(QStringLiteral("smartCaptureHelp"));
    return help;
}

// Uptime counts in seconds: from 12.25 to 12.50 gives 250.
double millisecondsSince(double start) { return (Clock::systemUptime() - start) * 1000; }

// How long the status line rests before it is spoken.
constexpr std::chrono::milliseconds statusSettleTime{400};

} // namespace

// The functions keep references to the provider, the workers and the accessibility thread, which
// must outlive each controller that uses them. ScreenSpace::current() is read at each call, so a
// freeze and a later check each see the displays as they are then.
SmartCaptureController::Services SmartCaptureController::Services::system(const CaptureProvider& provider,
                                                                          QThreadPool& workers,
                                                                          AccessibilityThread& accessibility) {
    return {
        .readTree =
            [&accessibility](const QObject* guard, WindowSource source, AXReader::Progress progress) {
                return AXReader::readWindow(accessibility, guard, source.pid, source.bounds,
                                            AXReader::defaultNodeBudget, AXReader::defaultTimeBudget,
                                            std::move(progress));
            },
        .freeze =
            [&provider, &workers](WindowSource source) {
                return SpikeCapture::capture(provider, workers, ScreenSpace::current(), source);
            },
        .checkUnmoved =
            [&provider, &workers](WindowSource source) {
                return SpikeCapture::checkUnmoved(provider, workers, ScreenSpace::current(), source);
            },
        .requestAccessibility =
            [&accessibility](std::function<void(const QString&)> done) {
                // The window shows just the sentence, so the flag that comes with it is dropped.
                AccessibilitySwitch::turnOn(
                    accessibility, AccessibilitySwitch::Use::smartCapture,
                    [done = std::move(done)](const QString& sentence, bool) { done(sentence); });
            },
        .announcer = &Announcer::system(),
    };
}

// Builds the window but does not show it; present does that once there is a frozen image. A
// missing failure callback is replaced by one that does nothing.
SmartCaptureController::SmartCaptureController(Services services, OnFinish onFinish, OnFailure onFailure)
    : m_services(std::move(services)), m_onFinish(std::move(onFinish)),
      m_onFailure(onFailure ? std::move(onFailure) : [](const std::exception&) {}) {
    buildWindow();
}

SmartCaptureController::~SmartCaptureController() = default;

void SmartCaptureController::buildWindow() {
    // Comes first because the layout below is set on the window. The event filter is installed
    // from here on, before the labels exist, which is why eventFilter tests m_status before it
    // recolours them.
    makeWindow();
    auto* stack = new QVBoxLayout(m_window.get());
    stack->setSpacing(12);
    stack->setContentsMargins(20, 20, 20, 16);
    stack->addWidget(titleLabel(), 0, Qt::AlignLeft);
    m_help = helpLabel();
    stack->addWidget(m_help);

    m_canvas = new CropCanvas;
    m_canvas->setMinimumHeight(250);
    m_canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The canvas has the one stretch factor in the column, so it takes the height the other rows
    // leave.
    stack->addWidget(m_canvas, 1);

    m_status = makeLabel(initialStatus, 12);
    m_status->setObjectName(QStringLiteral("smartCaptureStatus"));
    // A fixed height keeps the canvas from changing size when a sentence wraps to another line.
    m_status->setFixedHeight(36);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    stack->addWidget(m_status);

    stack->addLayout(selectionRow());
    stack->addLayout(confirmationRow());
    colourSecondaryLines();
    connectCanvas();

    // setStatus restarts this timer at each new text, so a quick series is spoken once, as its
    // last sentence: changes at 0, 100 and 200 ms are announced at 600 ms.
    m_statusSettle.setSingleShot(true);
    m_statusSettle.setInterval(statusSettleTime);
    connect(&m_statusSettle, &QTimer::timeout, this, [this] {
        // A text set before the window shows may settle while it is still hidden, and is then not
        // spoken. The announcer may be null.
        if (m_services.announcer && m_window->isVisible())
            m_services.announcer->announce(m_status->text(), Announcer::mediumPriority);
    });
}

// The kind is stored even when the text stays the same, because offerCandidates goes by it to
// decide whether it may replace the sentence. An unchanged text does not restart the timer, so it
// is not spoken again.
void SmartCaptureController::setStatus(const QString& text, StatusKind kind) {
    m_statusKind = kind;
    if (m_status->text() == text) return;
    m_status->setText(text);
    m_statusSettle.start();
}

void SmartCaptureController::colourSecondaryLines() {
    for (QLabel* line : {m_help, m_status})
        colourSecondary(*line, m_window->palette());
}

void SmartCaptureController::makeWindow() {
    // With CustomizeWindowHint the window gets just the parts named here: a title, close and
    // maximise, but no minimise button.
    m_window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                      Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    m_window->setObjectName(QStringLiteral("smartCaptureWindow"));
    m_window->setWindowTitle(QStringLiteral("Smart Capture — Experimental"));
    m_window->setGeometry(QRect(QPoint(100, 100), windowSize));
    m_window->setMinimumSize(minimumSize);
    m_window->installEventFilter(this);
    ScreenFit::keep(*m_window, minimumSize);
    // Return confirms wherever the focus is, as the confirm button's key.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)})
        connect(new QShortcut(key, m_window.get()), &QShortcut::activated, this,
                &SmartCaptureController::commitSelection);
}

QPushButton* SmartCaptureController::makeButton(const QString& title, void (SmartCaptureController::*action)()) {
    auto* made = new QPushButton(title);
    connect(made, &QPushButton::clicked, this, action);
    return made;
}

QLayout* SmartCaptureController::selectionRow() {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(makeButton(QStringLiteral("Next suggestion ⇥"), &SmartCaptureController::next));
    row->addWidget(makeButton(QStringLiteral("Exact drag M"), &SmartCaptureController::exact));
    m_access = makeButton(QStringLiteral("Enable Accessibility…"), &SmartCaptureController::enableAccessibility);
    // Offered once a read found accessibility off.
    m_access->hide();
    row->addWidget(m_access);
    row->addStretch();
    return row;
}

QLayout* SmartCaptureController::confirmationRow() {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    QPushButton* cancel = makeButton(QStringLiteral("Cancel"), &SmartCaptureController::cancelCapture);
    cancel->setObjectName(QStringLiteral("smartCaptureCancel"));
    row->addWidget(cancel);
    row->addStretch();
    m_confirm = makeButton(QStringLiteral("Capture Selection"), &SmartCaptureController::commitSelection);
    m_confirm->setObjectName(QStringLiteral("smartCaptureConfirm"));
    // Stays off until refreshStatus finds a selection that confirmable accepts.
    m_confirm->setEnabled(false);
    m_confirm->setDefault(true);
    row->addWidget(m_confirm);
    return row;
}

// The canvas reaches the same methods as the buttons and the keys, so a crop confirmed on it has
// to pass the same test in commitSelection.
void SmartCaptureController::connectCanvas() {
    const QPointer self(this);
    m_canvas->changed = [self] {
        if (self) self->refreshStatus(true);
    };
    m_canvas->copyAction = [self] {
        if (self) self->commitSelection();
    };
    m_canvas->cancelAction = [self] {
        if (self) self->cancelCapture();
    };
}

// When finish or fail closes the window, m_isFinished is already set, so that close is not taken
// for a cancellation. The event is passed on to the base class in either case, so the window still
// closes and repaints.
bool SmartCaptureController::eventFilter(QObject* watched, QEvent* event) {
    // The close button cancels; the window then closes as a finish closes it.
    if (watched == m_window.get() && event->type() == QEvent::Close && !m_isFinished) cancelCapture();
    // A change of appearance gives the lines the new palette's colours.
    if (watched == m_window.get() && event->type() == QEvent::PaletteChange && m_status) colourSecondaryLines();
    return QObject::eventFilter(watched, event);
}

void SmartCaptureController::start(const WindowSource& source) {
    // m_busy holds from here until the frozen image is shown or the capture fails, so a second
    // start in between is dropped.
    if (m_busy || m_isFinished) return;
    m_busy = true;
    // The task is not kept: QCoro lets it run on by itself. The services and the source are copied
    // into it, so its waits do not depend on the controller's members.
    run(this, m_services, source);
}

QCoro::Task<> SmartCaptureController::run(QPointer<SmartCaptureController> self, Services services,
                                          WindowSource source) {
    // After every wait: a controller that went or reported is left alone.
    const auto over = [&self] { return !self || self->m_isFinished; };
    const double start = Clock::systemUptime();
    // Set before any wait, so that an empty list of proposals is not announced as final while the
    // tree may still bring some.
    self->m_reading = true;

    QImage image;
    std::exception_ptr failure;
    try {
        image = co_await services.freeze(source);
        if (over()) co_return;
        self->m_phases.capture = millisecondsSince(start);
        // The tree is read on the accessibility thread while the frozen
        // window is analysed on workers; a large tree is still read when the
        // window shows. Not before the freeze: a window just mapped lays out
        // its elements (a GTK 4 list its rows) only as it is first drawn,
        // which the freeze waits for.
        readTree(self, services, source, start);
        // A throw here ends the capture as a failed freeze does. The tree's elements are placed on
        // the image through source.bounds, so those bounds have to match the frozen window. The
        // tree read started above is not awaited and goes on meanwhile.
        co_await services.checkUnmoved(source);
    } catch (const std::exception&) {
        // Kept until after the test below, since the controller may have gone or reported during
        // the wait.
        failure = std::current_exception();
    }
    if (over()) co_return;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            self->fail(error);
        }
        co_return;
    }

    const double detectionStart = Clock::systemUptime();
    // The detectors get a copy of the image only, so nothing here waits for them.
    QList<CropCandidate> found = co_await onWorker(self, [image] {
        QList<CropCandidate> candidates = BorderCandidates::find(image);
        try {
            candidates += VisualCandidates::rectangles(image);
        } catch (const std::exception&) {
            // The borders stay.
        }
        return candidates;
    });
    if (over()) co_return;
    self->m_phases.detection = millisecondsSince(detectionStart);
    // Kept apart from the tree's nodes, so the list can be built again each time the tree grows
    // without running the detectors again.
    self->m_found = std::move(found);

    try {
        // Inside a try because the image budget may refuse the image; that ends the capture as a
        // failure, with the window never shown.
        self->showFrozenSource(image, source, self->allCandidates(image, source.bounds));
    } catch (const std::exception& error) {
        self->fail(error);
        co_return;
    }
    // Cleared before refreshStatus, because confirmable refuses while it is set.
    self->m_busy = false;
    // false leaves the sentence that showFrozenSource has just set; the confirm button is all that
    // is brought up to date.
    self->refreshStatus(false);
    self->m_phases.presented = millisecondsSince(start);
    self->present();
}

// Nothing that goes wrong here fails the capture: an error is turned into a TreeFailure, or just
// into no snapshot, and endRead carries on with what there is.
QCoro::Task<> SmartCaptureController::readTree(QPointer<SmartCaptureController> self, Services services,
                                               WindowSource source, double start) {
    std::optional<AXSnapshot> snapshot;
    TreeFailure failure = TreeFailure::none;
    try {
        // Nodes arrive in batches while the read runs. Once endRead has cleared m_reading a late
        // batch is dropped, or it would be added to the finished snapshot a second time.
        snapshot = co_await services.readTree(self.data(), source, [self](QList<AXNode> more) {
            if (self && self->m_reading && !self->m_isFinished) self->addTreeNodes(std::move(more));
        });
    } catch (const AXReader::AccessibilityOff&) {
        failure = TreeFailure::accessibilityOff;
    } catch (const AXReader::NoWindow&) {
        failure = TreeFailure::noWindow;
    } catch (const std::exception&) {
        // No more proposals of the tree; the capture goes on.
    }
    if (!self || self->m_isFinished) co_return;
    self->endRead(std::move(snapshot), failure, millisecondsSince(start));
}

void SmartCaptureController::addTreeNodes(QList<AXNode> more) {
    // Collected even before the image is frozen and shown; offerCandidates then does nothing, and
    // run picks the nodes up through allCandidates.
    m_tree.nodes += std::move(more);
    offerCandidates();
}

// A full snapshot replaces the batches gathered so far. Appending it would propose the same
// elements twice.
void SmartCaptureController::endRead(std::optional<AXSnapshot> snapshot, TreeFailure failure, double milliseconds) {
    // Cleared before offerCandidates, so that an empty list can now be reported as having no
    // proposals.
    m_reading = false;
    m_phases.accessibility = milliseconds;
    // A read that gave up after some nodes keeps what they propose.
    if (snapshot) m_tree = std::move(*snapshot);
    m_access->setVisible(failure == TreeFailure::accessibilityOff);
    m_treeRefused = failure == TreeFailure::noWindow;
    offerCandidates();
}

// The last argument to grown is the image's pixels per unit of the window's bounds: an image 1600
// wide of a window 800 wide gives 2.
QList<CropCandidate> SmartCaptureController::allCandidates(const QImage& image, const CropRect& bounds) const {
    // The tree's proposals first, so that they win between equal candidates.
    return DrawnControls::grown(AXReader::candidates(m_tree, image.size(), bounds), image,
                                image.width() / bounds.standardWidth()) +
           m_found;
}

void SmartCaptureController::offerCandidates() {
    // Without a frozen source the canvas has no image to place proposals on.
    if (!m_frozenSource) return;
    QList<CropCandidate> candidates = allCandidates(m_canvas->image(), m_frozenSource->bounds);
    // Noted before the list is moved into the canvas, after which it can no longer be asked.
    const bool any = !candidates.isEmpty();
    m_canvas->setCandidates(std::move(candidates));
    // A sentence about the selection or about accessibility stays.
    if (m_statusKind == StatusKind::proposals) setStatus(proposalsStatus(any), StatusKind::proposals);
}

// A refusal outranks the rest, even when the detectors found something.
const QString& SmartCaptureController::proposalsStatus(bool any) const {
    // A tree refused is said, or the user would take its missing proposals for none to be had.
    if (m_treeRefused) return AXReader::noWindowMessage;
    // While the tree is still being read an empty list may yet fill, so the sentence for no
    // proposals waits until the read has ended.
    return any || m_reading ? frozenStatus : noCandidatesStatus;
}

void SmartCaptureController::showFrozenSource(const QImage& image, const WindowSource& source,
                                              QList<CropCandidate> candidates) {
    // Throws before anything has changed, so a refused image leaves no frozen source behind.
    ImageBudget::validate(image.width(), image.height());
    m_frozenSource = source;
    const bool any = !candidates.isEmpty();
    m_canvas->setImage(image, std::move(candidates));
    m_canvas->setVisible(true);
    m_window->setWindowTitle(QStringLiteral("Smart Capture — ") + source.name);
    setStatus(proposalsStatus(any), StatusKind::proposals);
}

void SmartCaptureController::present() {
    // Centred on the display that shows the frozen window, and sized for
    // it, not for the display the window was built on, before it maps: a
    // window larger than a small display would put its title bar off it.
    // Once the window manager has framed it, ScreenFit moves the frame inside.
    QScreen* screen = QGuiApplication::screenAt(m_frozenSource->bounds.toQRectF().center().toPoint());
    // The window's centre may lie on no display, as when it hangs mostly off an edge.
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect available = screen->availableGeometry();
        const QRect frame = m_window->frameGeometry();
        const QRect client = m_window->geometry();
        // The width of the frame on each side: a client area at 100, 100 in a frame at 92, 70
        // gives 8 on the left and 30 at the top.
        const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                               frame.bottom() - client.bottom());
        // On a display whose available area is 1920 × 1080 from 0, 0, the window is first placed
        // at 410, 150.
        QRect centred(QPoint(), windowSize);
        centred.moveCenter(available.center());
        const ScreenFit::Fitted fitted = ScreenFit::fit(centred, minimumSize, margins, available);
        // The minimum goes first, or Qt would widen a smaller fitted size back to the old minimum.
        m_window->setMinimumSize(fitted.minimum);
        m_window->setGeometry(fitted.client);
    }
    WindowFront::present(*m_window);
    // Tab, M and the arrows are handled by the canvas, so it needs the focus from the start.
    m_canvas->setFocus(Qt::ActiveWindowFocusReason);
}

// A crop needs a frozen image and at least 2 pixels each way: 2 × 2 passes, 1.9 × 40 does not.
// While a capture runs nothing can be confirmed.
bool SmartCaptureController::confirmable() const {
    const std::optional<CropRect>& selected = m_canvas->selection.selected;
    return !m_busy && m_frozenSource && selected && selected->standardWidth() >= 2 && selected->standardHeight() >= 2;
}

// The button is updated on each call, while the sentence changes just when asked for and when
// something is selected. Sizes are cut, not rounded, so 120.9 reads as 120.
void SmartCaptureController::refreshStatus(bool updateText) {
    m_confirm->setEnabled(confirmable());
    const std::optional<CropRect>& selected = m_canvas->selection.selected;
    if (!updateText || !selected) return;
    setStatus(QStringLiteral("%1 × %2 px · %3 · Return to capture. Reset Crop restores the whole window.")
                  .arg(qint64(std::trunc(selected->standardWidth())))
                  .arg(qint64(std::trunc(selected->standardHeight())))
                  .arg(m_canvas->selection.index ? QStringLiteral("Suggested bounds — Tab for alternatives")
                                                 : QStringLiteral("Exact selection")),
              StatusKind::selection);
}

// The shared path of the suggestion and exact-drag buttons: the selection is changed directly, so
// the canvas has to be told to repaint and the status brought up to date here.
void SmartCaptureController::updateSelection(const std::function<void(CropSelection&)>& change) {
    change(m_canvas->selection);
    m_canvas->update();
    refreshStatus(true);
    // The keys keep working after a button click.
    m_canvas->setFocus(Qt::OtherFocusReason);
}

void SmartCaptureController::next() {
    updateSelection([](CropSelection& selection) { selection.nextSuggestion(); });
}

void SmartCaptureController::exact() {
    updateSelection([](CropSelection& selection) { selection.useExactDrag(); });
}

// Asks for access but does not read the tree again, so this window's proposals stay as they are.
// The answer may come after the window has reported, hence the test. Its kind keeps later
// proposals from replacing the sentence.
void SmartCaptureController::enableAccessibility() {
    const QPointer self(this);
    m_services.requestAccessibility([self](const QString& sentence) {
        if (self && !self->m_isFinished) self->setStatus(sentence, StatusKind::accessibility);
    });
    // The keys keep working after the button's click, as after the others.
    m_canvas->setFocus(Qt::OtherFocusReason);
}

// The Return shortcut and the canvas get here without the confirm button, so its disabled state
// does not protect this method and the test is repeated. Passing it also proves that the selection
// and the frozen source, both read below, are there.
void SmartCaptureController::commitSelection() {
    if (m_isFinished || !confirmable()) return;
    // The selection may reach past the image, so it is held to the canvas's bounds before it is
    // reported.
    const CropRect crop = CropGeometry::clamp(*m_canvas->selection.selected, m_canvas->selection.bounds);
    finish(SmartCaptureResult{m_canvas->image(), crop, m_frozenSource->bounds});
}

// Also works before the image is shown: run finds m_isFinished set after its current wait and
// stops. A repeated cancel does nothing.
void SmartCaptureController::cancelCapture() { finish(std::nullopt); }

void SmartCaptureController::closeWindow() {
    m_window->hide();
    m_window->close();
}

// The flag is set before the window closes, so eventFilter does not start a second cancellation.
// The callback is moved to a local and called last, because its owner may let this controller go;
// no member is touched after it. Clearing both callbacks rules out a later report of either sort.
void SmartCaptureController::finish(std::optional<SmartCaptureResult> result) {
    if (m_isFinished) return;
    m_isFinished = true;
    // A capture still running sees the report after its wait and stops.
    OnFinish onFinish = std::move(m_onFinish);
    m_onFinish = nullptr;
    m_onFailure = nullptr;
    closeWindow();
    if (onFinish) onFinish(std::move(result));
}

// Keeps the same order as finish, for the same reasons. The error belongs to the caller's catch
// block and is valid just during the call, so a callback that needs it later has to copy what it
// wants.
void SmartCaptureController::fail(const std::exception& error) {
    if (m_isFinished) return;
    OnFailure onFailure = std::move(m_onFailure);
    m_onFinish = nullptr;
    m_onFailure = nullptr;
    m_isFinished = true;
    m_busy = false;
    closeWindow();
    if (onFailure) onFailure(error);
}
