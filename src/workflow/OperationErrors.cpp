/*
 * Records failed operations in both analytics and metrics, then turns them into text for the user.
 * General failures go to the status line and the feedback panel. A failed copy shows the banner if
 * its document is still the one in the editor, and adds the panel only when the editor is not
 * visible. The failed document's id is set as the banner is shown and cleared as it is hidden.
 */
#include "workflow/OperationErrors.h"

#include "analytics/Analytics.h"
#include "diagnostics/Metrics.h"
#include "document/CaptureDocument.h"
#include "document/CategorizedOperationError.h"
#include "document/LabError.h"
#include "workflow/CaptureFeedbackController.h"
#include "workflow/DisplayLayout.h"
#include "workflow/EditorStatus.h"
#include "workflow/FeedbackController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <system_error>

namespace {

// The error's domain as the timing log names it: a coded error's category,
// else the name of our own error types.
QString domainOf(const std::exception& error) {
    // Matches derived types as well: a std::filesystem::filesystem_error is a std::system_error,
    // so its code's category names the domain.
    if (const auto* coded = dynamic_cast<const std::system_error*>(&error))
        return QString::fromUtf8(coded->code().category().name());
    if (dynamic_cast<const CategorizedOperationError*>(&error))
        return QStringLiteral("local.vantrel.mac.CategorizedOperationError");
    return QStringLiteral("local.vantrel.mac.LabError");
}

} // namespace

// The references in Parts must outlive this object. The banner and its label are QPointers, which
// turn null when the widgets are destroyed, so they are tested before use.
OperationErrors::OperationErrors(Parts parts) : m_parts(std::move(parts)) {}

QString OperationErrors::message(const std::exception& error) {
    if (const auto* lab = dynamic_cast<const LabError*>(&error)) return lab->message();
    if (const auto* categorized = dynamic_cast<const CategorizedOperationError*>(&error)) return categorized->message();
    // Other exceptions carry only bytes, which are read as UTF-8.
    return QString::fromUtf8(error.what());
}

void OperationErrors::presentOperationError(const std::exception& error, bool isCapture, const QString& stage) {
    // isCapture wins over stage: a capture failure is recorded as "capture" whatever stage was
    // passed.
    recordOperationError(error, isCapture ? QStringLiteral("capture") : stage);
    const QString text = message(error);
    m_parts.editor.setStatus(text);
    m_parts.captureFeedback.reset(true);
    m_parts.feedback.show(text, screenUnderPointer(), m_parts.editor.shownDocument() != nullptr);
}

// Both records carry the same stage and code; analytics adds the error's class, metrics its
// domain.
void OperationErrors::recordOperationError(const std::exception& error, const QString& stage) {
    m_parts.analytics.track(AnalyticsEvent::error,
                            {{AnalyticsField::stage, stage},
                             {AnalyticsField::error, Analytics::classifyError(error)},
                             {AnalyticsField::code, Analytics::errorCode(error)}},
                            false);
    Metrics::shared().record(QStringLiteral("operation_error"), {{QStringLiteral("domain"), domainOf(error)},
                                                                 {QStringLiteral("code"), Analytics::errorCode(error)},
                                                                 {QStringLiteral("stage"), stage}});
}

void OperationErrors::presentCopyFailure(const std::exception& error, const CaptureDocument& document,
                                         QScreen* screen) {
    // The reset and the record come before the document check, so they happen even when nothing is
    // shown to the user.
    m_parts.captureFeedback.reset(true);
    recordOperationError(error, QStringLiteral("copy"));
    const auto shown = m_parts.editor.shownDocument();
    // The banner speaks of the image on screen, so a failure for another document, or with none
    // open, ends here.
    if (!shown || shown->id() != document.id()) return;
    m_copyFailureDocumentID = document.id();
    const bool fromCapture = document.analyticsSource == QStringLiteral("capture");
    const QString text = fromCapture ? QStringLiteral("Screenshot captured, but couldn’t copy it.")
                                     : QStringLiteral("Couldn’t copy this image. You can still edit or save it.");
    if (m_parts.bannerLabel) m_parts.bannerLabel->setText(text);
    if (m_parts.banner) {
        m_parts.banner->setFixedHeight(48);
        m_parts.banner->show();
    }
    m_parts.editor.refreshEditor();
    // Reads the status after the refresh and appends to it, so "Ready" would become "Ready · Not
    // copied"; keep this order.
    m_parts.editor.setStatus(m_parts.editor.status() + QStringLiteral(" · Not copied"));
    // With the editor in view the banner already tells the user; otherwise the panel does, with a
    // label for opening the editor.
    if (m_parts.editor.editorVisible()) return;
    m_parts.feedback.show(text, screen, true,
                          fromCapture ? QStringLiteral("Open captured image") : QStringLiteral("Open Editor"));
}

// The id is cleared even if the banner widget is already gone. Height 0 matches the state
// makeCopyFailureBanner starts from.
void OperationErrors::hideCopyFailure() {
    m_copyFailureDocumentID.reset();
    if (!m_parts.banner) return;
    m_parts.banner->hide();
    m_parts.banner->setFixedHeight(0);
}

// Call it once for each banner, as a widget takes only one layout. The button, the layout and the
// label all end up owned by the banner. onCopy must not be empty, since a click calls it
// unchecked.
void OperationErrors::makeCopyFailureBanner(QWidget& banner, QLabel& label, std::function<void()> onCopy) {
    banner.setObjectName(QStringLiteral("copyFailureBanner"));
    banner.setAutoFillBackground(true);
    banner.setBackgroundRole(QPalette::Button);
    QFont font = label.font();
    font.setPixelSize(12);
    label.setFont(font);
    // Outside text never reaches a label as markup.
    label.setTextFormat(Qt::PlainText);
    // Ignoring the text's width keeps a long message from forcing the window wider; the label
    // takes what the button leaves.
    label.setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* button = new QPushButton(QStringLiteral("Copy Screenshot"), &banner);
    button->setObjectName(QStringLiteral("copyCanvasImage"));
    button->setToolTip(QStringLiteral("Copy the current image and edits to the clipboard."));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // With the banner as context, the connection ends when the banner is destroyed.
    QObject::connect(button, &QPushButton::clicked, &banner, [onCopy = std::move(onCopy)] { onCopy(); });
    auto* layout = new QHBoxLayout(&banner);
    layout->setContentsMargins(16, 0, 12, 0);
    layout->setSpacing(12);
    layout->addWidget(&label, 1, Qt::AlignVCenter);
    layout->addWidget(button, 0, Qt::AlignVCenter);
    banner.setFixedHeight(0);
    banner.hide();
}
