/*
 * Opens a window whose buttons replay acknowledgements without capturing or copying. Each replay
 * goes to the real controller first; the burst count it reports then picks the symbols for two
 * local samples, a tray replica and an enlarged receipt. The samples run on timers of their own,
 * started through later, and not on the controller's. The controller is held by reference and must
 * outlive the window.
 */
#include "workflow/CaptureFeedbackPreview.h"

#include "workflow/CaptureFeedbackController.h"
#include "workflow/CaptureFeedbackMotion.h"
#include "workflow/MenuAcknowledgementReplica.h"
#include "workflow/MotionPreference.h"
#include "workflow/Scheduler.h"
#include "workflow/SymbolDrawReplay.h"

#include <QCheckBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Shorter than the controller's symbolDelay of 0.24 s, as this sample has no entrance to wait for.
constexpr double drawOnDelay = 0.035;
constexpr double replicaPointSize = 24;

// Sizes are points of the interface (device-independent pixels), not
// typographic points, so the text keeps its place at any dots per inch.
QFont sized(QFont font, int points, QFont::Weight weight) {
    font.setPixelSize(points);
    font.setWeight(weight);
    return font;
}

} // namespace

// The ticker gets two functions: one tells whether the symbol is still animating, the other asks
// for a repaint.
MockReceipt::MockReceipt(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), m_scheduler(scheduler), m_symbol(scheduler),
      m_ticker([this] { return m_symbol.isAnimating(m_scheduler.now()); }, [this] { update(); }, this) {
    setFixedSize(220, 48);
    setAccessibleName(QStringLiteral("Receipt sample"));
}

void MockReceipt::setLabel(const QString& label) {
    m_label = label;
    update();
}

void MockReceipt::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(body, Qt::black);
    const QFont font = sized(this->font(), 15, QFont::Medium);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(m_label);
    // Centres the text and symbol as one group, with a gap of 8 and a slot of 32 that holds the
    // 24-wide box and 4 on either side. A text 60 wide gives (220 - 100) / 2 = 60, so it spans 60
    // to 120 and the box 132 to 156.
    const double left = (width() - (textWidth + 8 + 32)) / 2;
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(left, 0, textWidth, height()), Qt::AlignVCenter | Qt::TextSingleLine, m_label);
    const QRectF box(left + textWidth + 8 + 4, (height() - 24) / 2.0, 24, 24);
    m_symbol.paint(painter, box, Qt::white, m_scheduler.now());
}

CaptureFeedbackPreview::CaptureFeedbackPreview(CaptureFeedbackController& feedback, Scheduler& scheduler,
                                               MotionPreference& motion, bool simulatedNotch)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_feedback(feedback),
      m_scheduler(scheduler), m_motion(motion) {
    setWindowTitle(QStringLiteral("Vantrel · Capture Feedback Preview"));
    setGeometry(200, 200, 510, 345);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 22, 28, 22);
    column->setSpacing(14);
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* title = new QLabel(QStringLiteral("Symbol animations"), this);
    title->setFont(sized(title->font(), 20, QFont::DemiBold));
    column->addWidget(title);
    auto* text = new QLabel(QStringLiteral("Replay the real tray and receipt symbols here. The receipt sample below is "
                                           "enlarged for inspection. This preview does not capture or copy anything."),
                            this);
    text->setWordWrap(true);
    text->setFixedWidth(450);
    column->addWidget(text);

    auto* menuRow = new QHBoxLayout;
    menuRow->setSpacing(20);
    menuRow->addWidget(new QLabel(QStringLiteral("Tray confirmation"), this));
    m_menuSymbol = new MenuAcknowledgementReplica(scheduler, brandImage(), replicaPointSize, this);
    m_menuSymbol->setFixedSize(32, 32);
    menuRow->addWidget(m_menuSymbol);
    menuRow->addStretch();
    column->addLayout(menuRow);

    m_receipt = new MockReceipt(scheduler, this);
    column->addWidget(m_receipt);

    m_notch = new QCheckBox(QStringLiteral("Also show on the real notch, when available"), this);
    m_notch->setChecked(true);
    column->addWidget(m_notch);
    m_staticMode = new QCheckBox(QStringLiteral("Preview reduced motion (static acknowledgement)"), this);
    column->addWidget(m_staticMode);

    // Asks the controller's own provider, so the text agrees with what acknowledge would find at
    // this moment.
    const bool notchFound = NotchReceiptGeometry::detect(feedback.notchProvider()).has_value();
    QString status =
        notchFound ? QStringLiteral("Active built-in notch found. Capture location does not affect receipt placement.")
                   : QStringLiteral("No active built-in notch: tray feedback still works.");
    if (notchFound && simulatedNotch) status += QStringLiteral(" (Simulated notch.)");
    m_notchStatus = new QLabel(status, this);
    m_notchStatus->setFont(sized(m_notchStatus->font(), 11, QFont::Normal));
    m_notchStatus->setForegroundRole(QPalette::PlaceholderText);
    m_notchStatus->setWordWrap(true);
    m_notchStatus->setFixedWidth(450);
    column->addWidget(m_notchStatus);

    auto* buttons = new QHBoxLayout;
    const std::pair<QString, void (CaptureFeedbackPreview::*)()> actions[] = {
        {QStringLiteral("Copied"), &CaptureFeedbackPreview::copied},
        {QStringLiteral("Captured"), &CaptureFeedbackPreview::captured},
        {QStringLiteral("Rapid Pair"), &CaptureFeedbackPreview::rapid},
        {QStringLiteral("Triple"), &CaptureFeedbackPreview::triple},
        {QStringLiteral("During Exit"), &CaptureFeedbackPreview::duringExit},
    };
    for (const auto& [title, action] : actions) {
        auto* button = new QPushButton(title, this);
        connect(button, &QPushButton::clicked, this, action);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
    // The window is 510 × 345 unless the desktop's fonts need more height:
    // the row of buttons must stay whole.
    setFixedSize(510, std::max(345, column->totalHeightForWidth(510)));

    // Must follow the creation of the replica, the receipt and both check boxes, since replay uses
    // them all. Opening the window thus already sends one acknowledgement to the real controller.
    replay(CaptureAcknowledgement::copied);
    // Needs the final size, so it comes after setFixedSize. Without a primary screen the position
    // set at the top stays.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// The text colour is drawn into the image, so the image has to be made again when the palette
// changes.
QImage CaptureFeedbackPreview::brandImage() const {
    const qreal ratio = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1;
    return SymbolGlyph::named(QStringLiteral("viewfinder"))->image(32, ratio, palette().color(QPalette::WindowText));
}

void CaptureFeedbackPreview::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The pointer check covers a palette change that arrives before the replica has been created.
    if (event->type() == QEvent::PaletteChange && m_menuSymbol) m_menuSymbol->view().setBrandImage(brandImage());
}

void CaptureFeedbackPreview::copied() { replay(CaptureAcknowledgement::copied); }

void CaptureFeedbackPreview::captured() { replay(CaptureAcknowledgement::captured); }

// The reset makes the first copy count 1; the second, 0.35 s later, is well inside the burst
// window and counts 2.
void CaptureFeedbackPreview::rapid() {
    m_feedback.reset(true);
    copied();
    later(0.35, [this] { copied(); });
}

// Both delays run from now, not from each other, so the copies fall at 0, 0.15 and 0.3 s and count
// 1, 2 and 3.
void CaptureFeedbackPreview::triple() {
    m_feedback.reset(true);
    copied();
    later(0.15, [this] { copied(); });
    later(0.3, [this] { copied(); });
}

// The second copy comes at 1.47 s, 0.07 s into the 0.2 s exit and before the burst ends at 1.6 s,
// so it interrupts the exit and counts 2. In reduced motion the controller has already reset at
// 1.4 s, and it counts 1.
void CaptureFeedbackPreview::duringExit() {
    m_feedback.reset(true);
    copied();
    later(CaptureFeedbackMotion::holdDuration + 0.07, [this] { copied(); });
}

void CaptureFeedbackPreview::replay(CaptureAcknowledgement outcome) {
    // Passed on as an explicit override, so the controller and both samples use the same mode.
    const bool isStatic = m_staticMode->isChecked() || m_motion.reduceMotion();
    // Comes before the samples, because it updates the burst count read next.
    m_feedback.acknowledge(outcome, m_notch->isChecked(), isStatic);
    const long long n = m_feedback.burstCount();
    const bool continuing = n >= 2 && outcome == CaptureAcknowledgement::copied;

    MenuAcknowledgementView& menu = m_menuSymbol->view();
    menu.showSymbol(outcome.symbolName(n, true), continuing, !isStatic);
    // A new id for each replay keeps the hold step of an earlier one from retracting a symbol that
    // has since been renewed.
    m_menuGeneration = QUuid::createUuid();
    later(CaptureFeedbackMotion::holdDuration, [this, token = m_menuGeneration, isStatic] {
        if (m_menuGeneration == token) m_menuSymbol->view().retract(!isStatic);
    });

    SymbolView& symbol = m_receipt->symbol();
    const QString name = outcome.symbolName(n, false);
    if (continuing) {
        SymbolDrawReplay::replace(symbol, name, !isStatic);
        // A replacing symbol is loaded without a description.
        if (symbol.imageName() == name) m_receipt->setAccessibleDescription(QString());
    } else {
        symbol.removeAllEffects();
        symbol.setImage(name);
        // Set again here because a replaced symbol clears the description.
        m_receipt->setAccessibleDescription(outcome.title());
        if (!isStatic) {
            SymbolDrawReplay::prepare(symbol);
            later(drawOnDelay, [this] {
                SymbolDrawReplay::play(m_receipt->symbol());
                m_receipt->symbolChanged();
            });
        }
    }
    m_receipt->symbolChanged();
    m_receipt->setLabel(outcome.receiptLabel(n));
}

// No timer handle is kept, so a step cannot be cancelled. The steps hold a bare this, and the weak
// pointer keeps them from running once the window is destroyed.
void CaptureFeedbackPreview::later(double delay, std::function<void()> step) {
    m_scheduler.schedule(delay, [alive = std::weak_ptr<int>(m_alive), step = std::move(step)] {
        if (!alive.expired()) step();
    });
}
