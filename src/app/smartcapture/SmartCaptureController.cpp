#include "app/smartcapture/SmartCaptureController.h"

#include "base/OnWorker.h"
#include "cropcanvas/CropCanvas.h"
#include "document/ImageBudget.h"
#include "document/LabError.h"
#include "platform/AccessibilitySwitch.h"
#include "platform/Clock.h"
#include "platform/ScreenSpace.h"
#include "settings/ScreenFit.h"
#include "smartcapture/BorderCandidates.h"
#include "smartcapture/CropGeometry.h"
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

#include <cmath>

namespace {

constexpr QSize windowSize(1100, 780);
constexpr QSize minimumSize(760, 560);

QLabel* makeLabel(const QString& text, int pointSize, bool secondary) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPointSizeF(pointSize);
    label->setFont(font);
    label->setWordWrap(true);
    // A role, not a colour copied now, so it follows a change of appearance.
    if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

double millisecondsSince(double start) { return (Clock::systemUptime() - start) * 1000; }

} // namespace

SmartCaptureController::Services SmartCaptureController::Services::system(const CaptureProvider& provider,
                                                                          QThreadPool& workers) {
    return {
        [](WindowSource source) { return AXReader::readWindow(source.pid, source.bounds); },
        [&provider, &workers](WindowSource source) {
            return SpikeCapture::capture(provider, workers, ScreenSpace::current(), source);
        },
        [&provider, &workers](WindowSource source) {
            return SpikeCapture::checkUnmoved(provider, workers, ScreenSpace::current(), source);
        },
        [](std::function<void(const QString&)> done) {
            AccessibilitySwitch::turnOn([done = std::move(done)](const QString& sentence, bool) { done(sentence); });
        },
    };
}

SmartCaptureController::SmartCaptureController(Services services, OnFinish onFinish, OnFailure onFailure)
    : m_services(std::move(services)), m_onFinish(std::move(onFinish)),
      m_onFailure(onFailure ? std::move(onFailure) : [](const std::exception&) {}) {
    buildWindow();
}

SmartCaptureController::~SmartCaptureController() = default;

void SmartCaptureController::buildWindow() {
    m_window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                      Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    m_window->setObjectName(QStringLiteral("smartCaptureWindow"));
    m_window->setWindowTitle(QStringLiteral("Smart Capture — Experimental"));
    m_window->setGeometry(QRect(QPoint(100, 100), windowSize));
    m_window->setMinimumSize(minimumSize);
    m_window->installEventFilter(this);
    ScreenFit::keep(*m_window, minimumSize);

    auto* title = makeLabel(QStringLiteral("Select what matters"), 18, false);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setWordWrap(false);
    auto* help = makeLabel(QStringLiteral("Drag around content or click an element. Tab cycles suggestions; M keeps "
                                          "your exact drag. Arrows adjust pixels (Shift: 10, Alt: resize). Return "
                                          "captures; Escape cancels."),
                           12, true);

    m_canvas = new CropCanvas;
    m_canvas->setMinimumHeight(250);
    m_canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_status = makeLabel(initialStatus, 12, true);
    m_status->setObjectName(QStringLiteral("smartCaptureStatus"));
    m_status->setFixedHeight(36);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    const QPointer self(this);
    auto button = [self](const QString& text, void (SmartCaptureController::*action)()) {
        auto* made = new QPushButton(text);
        QObject::connect(made, &QPushButton::clicked, [self, action] {
            if (self) (self.data()->*action)();
        });
        return made;
    };
    auto* firstRow = new QHBoxLayout;
    firstRow->setSpacing(10);
    firstRow->addWidget(button(QStringLiteral("Next suggestion ⇥"), &SmartCaptureController::next));
    firstRow->addWidget(button(QStringLiteral("Exact drag M"), &SmartCaptureController::exact));
    m_access = button(QStringLiteral("Enable Accessibility…"), &SmartCaptureController::enableAccessibility);
    // Offered once a read found accessibility off.
    m_access->hide();
    firstRow->addWidget(m_access);
    firstRow->addStretch();

    auto* secondRow = new QHBoxLayout;
    secondRow->setSpacing(12);
    auto* cancel = button(QStringLiteral("Cancel"), &SmartCaptureController::cancelCapture);
    cancel->setObjectName(QStringLiteral("smartCaptureCancel"));
    secondRow->addWidget(cancel);
    secondRow->addStretch();
    m_confirm = button(QStringLiteral("Capture Selection"), &SmartCaptureController::commitSelection);
    m_confirm->setObjectName(QStringLiteral("smartCaptureConfirm"));
    m_confirm->setEnabled(false);
    m_confirm->setDefault(true);
    secondRow->addWidget(m_confirm);
    // Return confirms wherever the focus is, as the confirm button's key.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)})
        connect(new QShortcut(key, m_window.get()), &QShortcut::activated, this,
                &SmartCaptureController::commitSelection);

    auto* stack = new QVBoxLayout(m_window.get());
    stack->setSpacing(12);
    stack->setContentsMargins(20, 20, 20, 16);
    stack->addWidget(title, 0, Qt::AlignLeft);
    stack->addWidget(help);
    stack->addWidget(m_canvas, 1);
    stack->addWidget(m_status);
    stack->addLayout(firstRow);
    stack->addLayout(secondRow);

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

bool SmartCaptureController::eventFilter(QObject* watched, QEvent* event) {
    // The close button cancels; the window then closes as a finish closes it.
    if (watched == m_window.get() && event->type() == QEvent::Close && !m_isFinished) cancelCapture();
    return QObject::eventFilter(watched, event);
}

void SmartCaptureController::start(const WindowSource& source) {
    if (m_busy || m_isFinished) return;
    m_busy = true;
    run(this, m_services, source);
}

QCoro::Task<> SmartCaptureController::run(QPointer<SmartCaptureController> self, Services services,
                                          WindowSource source) {
    // After every wait: a controller that went or reported is left alone.
    const auto over = [&self] { return !self || self->m_isFinished; };
    const double start = Clock::systemUptime();
    // The tree is read on the accessibility thread while the window is
    // frozen and analysed on workers.
    struct Read {
        std::optional<AXSnapshot> snapshot;
        bool accessibilityOff = false;
        double ms = 0;
    };
    auto read = [](Services services, WindowSource source, double start) -> QCoro::Task<Read> {
        Read result;
        try {
            result.snapshot = co_await services.readTree(source);
        } catch (const LabError& error) {
            result.accessibilityOff = error.message() == AXReader::notTrustedMessage;
        } catch (const std::exception&) {
            // No proposals of the tree; the capture goes on.
        }
        result.ms = millisecondsSince(start);
        co_return result;
    }(services, source, start);

    QImage image;
    std::exception_ptr failure;
    try {
        image = co_await services.freeze(source);
        if (over()) co_return;
        self->m_phases.capture = millisecondsSince(start);
        co_await services.checkUnmoved(source);
    } catch (...) {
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
    QList<CropCandidate> found = co_await onWorker([image] {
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

    const Read tree = co_await std::move(read);
    if (over()) co_return;
    self->m_phases.accessibility = tree.ms;
    QList<CropCandidate> candidates;
    if (tree.snapshot) candidates = AXReader::candidates(*tree.snapshot, image.size(), source.bounds);
    candidates += found;
    try {
        self->showFrozenSource(image, source, std::move(candidates));
    } catch (const std::exception& error) {
        self->fail(error);
        co_return;
    }
    self->m_access->setVisible(tree.accessibilityOff);
    self->m_busy = false;
    self->refreshStatus(false);
    self->m_phases.presented = millisecondsSince(start);
    self->present();
}

void SmartCaptureController::showFrozenSource(const QImage& image, const WindowSource& source,
                                              QList<CropCandidate> candidates) {
    ImageBudget::validate(image.width(), image.height());
    m_frozenSource = source;
    const bool any = !candidates.isEmpty();
    m_canvas->setImage(image, std::move(candidates));
    m_canvas->setVisible(true);
    m_window->setWindowTitle(QStringLiteral("Smart Capture — ") + source.name);
    m_status->setText(any ? frozenStatus : noCandidatesStatus);
}

void SmartCaptureController::present() {
    // Centred on the display that shows the frozen window.
    QScreen* screen = QGuiApplication::screenAt(m_frozenSource->bounds.toQRectF().center().toPoint());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame = m_window->geometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_window->setGeometry(frame);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    m_canvas->setFocus(Qt::ActiveWindowFocusReason);
}

bool SmartCaptureController::confirmable() const {
    const std::optional<CropRect>& selected = m_canvas->selection.selected;
    return !m_busy && m_frozenSource && selected && selected->standardWidth() >= 2 && selected->standardHeight() >= 2;
}

void SmartCaptureController::refreshStatus(bool updateText) {
    m_confirm->setEnabled(confirmable());
    const std::optional<CropRect>& selected = m_canvas->selection.selected;
    if (!updateText || !selected) return;
    m_status->setText(QStringLiteral("%1 × %2 px · %3 · Return to capture. Reset Crop restores the whole window.")
                          .arg(qint64(std::trunc(selected->standardWidth())))
                          .arg(qint64(std::trunc(selected->standardHeight())))
                          .arg(m_canvas->selection.index ? QStringLiteral("Suggested bounds — Tab for alternatives")
                                                         : QStringLiteral("Exact selection")));
}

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

void SmartCaptureController::enableAccessibility() {
    const QPointer self(this);
    m_services.requestAccessibility([self](const QString& sentence) {
        if (self && !self->m_isFinished) self->m_status->setText(sentence);
    });
}

void SmartCaptureController::commitSelection() {
    if (m_isFinished || !confirmable()) return;
    const CropRect crop = CropGeometry::clamp(*m_canvas->selection.selected, m_canvas->selection.bounds);
    finish(SmartCaptureResult{m_canvas->image(), crop, m_frozenSource->bounds});
}

void SmartCaptureController::cancelCapture() { finish(std::nullopt); }

void SmartCaptureController::closeWindow() {
    m_window->hide();
    m_window->close();
}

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
