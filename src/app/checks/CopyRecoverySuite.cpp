/*
 * Runs captures and copies through a real delegate while a test writer, put in with divert, stands
 * where the clipboard write happens and refuses it, counts it or sends it to a private pasteboard.
 * Recovery wraps the delegate with the actions and the state queries that the checks share. The
 * checks run in a fixed order, because the writer, the preferences, the document and the editor's
 * visibility carry over from one to the next. The PNG rendered after the first refusal is what
 * later copies are compared with.
 */
#include "app/checks/ApplicationChecks.h"

#include "app/AppDelegate.h"
#include "canvas/CanvasView.h"
#include "capture/ClipboardWriter.h"
#include "document/CaptureDocument.h"
#include "document/CategorizedOperationError.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/Pasteboard.h"
#include "platform/WindowMapping.h"
#include "selftest/CheckValues.h"
#include "selftest/FixtureView.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>

namespace SelfTests {

namespace {

std::function<void(const QByteArray&)> refusingWriter(const QString& message) {
    return [message](const QByteArray&) {
        // The category marks the failure as a clipboard write, as a real refusal would be
        // reported, and the message is captured by value because the writer stays installed after
        // this function returns.
        throw CategorizedOperationError(CategorizedOperationError::Category::clipboardWrite, message);
    };
}

// The suite's view of its delegate.
struct Recovery {
    // Held by reference, so a Recovery must not outlive the delegate it was made from.
    AppDelegate& delegate;
    QScreen* screen;
    QImage fixture;

    bool editorVisible() const { return delegate.session().editor()->isVisible(); }
    // isHidden asks for the banner's own state. isVisible would also be false whenever the editor
    // window is hidden, and checkHiddenEditor needs to find the banner set while the window is
    // closed.
    bool bannerShown() const { return !delegate.session().controls().copyFailureBanner->isHidden(); }
    bool hudVisible() { return delegate.feedback().isVisible(); }
    bool feedbackIdle() { return !delegate.captureFeedback().isActive(); }
    // A null id stands for an editor without a document.
    QUuid documentID() const {
        const auto& document = delegate.session().canvas()->document();
        return document ? document->id() : QUuid();
    }

    // The editor and the heads-up panel as the window manager has them: the
    // checks hide and show them again within milliseconds, quicker than it
    // maps or withdraws a window.
    QCoro::Task<> settleWindows() {
        co_await WindowMapping::settle(delegate.session().editor()->windowHandle());
        // The panel may not exist yet, in which case there is nothing of it to wait for.
        if (QWidget* panel = delegate.feedback().panel()) co_await WindowMapping::settle(panel->windowHandle());
    }

    QCoro::Task<> hideEditor() {
        delegate.session().editor()->hide();
        co_await settleWindows();
    }

    // Hands the fixture image over as a finished area selection would.
    QCoro::Task<> capture() {
        // Takes the operation gate as a real capture does and hands its token to deliver. The
        // later isBusy checks thus show whether the delivery gave the gate back, after a refused
        // write too.
        const auto token = delegate.operations.begin();
        if (!token) throw LabError(QStringLiteral("The operation gate refused the recovery capture."));
        // A refused write has to be dealt with inside the delivery: an exception that came out
        // here would end the suite before the banner could be looked at.
        co_await delegate.capturing().workflow().deliver(
            {.image = fixture, .screen = screen, .requestedAt = Clock::systemUptime(), .token = *token});
        if (!delegate.session().canvas()->document())
            throw LabError(QStringLiteral("The recovery capture left no document."));
        co_await settleWindows();
    }

    QCoro::Task<> copy(bool escape) {
        // There may be no task to wait for; the caller's checks then judge the state as it stands.
        if (auto task = delegate.transfer().exports().copyDocumentImage(escape)) co_await std::move(*task);
        co_await settleWindows();
    }
};

QString outcomeText(const std::optional<CaptureAcknowledgement>& outcome) {
    if (!outcome) return QStringLiteral("nil");
    switch (*outcome) {
    case CaptureAcknowledgement::copied:
        return QStringLiteral("Optional(copied)");
    case CaptureAcknowledgement::captured:
        return QStringLiteral("Optional(captured)");
    case CaptureAcknowledgement::saved:
        return QStringLiteral("Optional(saved)");
    }
    // Reached only by a value outside the enumerators, as each of them returns above.
    return QStringLiteral("nil");
}

// The new capture that a refused clipboard write leaves: its identity and
// its PNG.
struct RefusedCapture {
    QUuid id;
    QByteArray png;
};

// A capture whose copy is refused keeps the new document in the editor, with
// the banner to retry and no announcement.
QCoro::Task<RefusedCapture> checkRefusedCopy(Recovery& run, const CaptureDocument& previous) {
    AppDelegate& delegate = run.delegate;
    co_await run.capture();
    // Compared with the previous document's id, this tells a kept new capture from an editor that
    // fell back to the old image, which the pictures could not show: both are the same fixture.
    const QUuid newID = run.documentID();
    expect([&] { return newID != previous.id(); },
           QStringLiteral("Copy failure must retain the new capture, not the previous document"));
    expect([&] { return run.editorVisible(); }, QStringLiteral("Copy failure suppressed the requested editor opening"));
    expect(
        [&] { return !delegate.isBusy() && run.bannerShown() && delegate.errors().copyFailureDocumentID() == newID; },
        QStringLiteral("Copy failure must finish the operation and expose retry for the new document"));
    expect([&] { return !run.hudVisible(); },
           QStringLiteral("Visible editor should show an inline warning, not an extra error panel"));
    expect([&] { return run.feedbackIdle(); }, QStringLiteral("Failed clipboard write must not announce Copied"));
    // The size is set and the layouts are activated by hand, so that the geometries read below
    // belong to this size without waiting for the event loop.
    delegate.session().editor()->setGeometry(120, 120, 840, 560);
    delegate.session().editor()->layout()->activate();
    QWidget& banner = *delegate.session().controls().copyFailureBanner;
    if (banner.layout()) banner.layout()->activate();
    // Takes the first button found directly in the banner, so another button placed there could be
    // measured in its stead.
    const auto* retry = banner.findChild<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (!retry) throw LabError(QStringLiteral("The copy-failure banner has no retry button."));
    expect(
        [&] {
            // The label may touch the button but not run under it: a label at x 10 and 300 wide
            // needs the button at x 310 or further right.
            const QRect label = delegate.session().controls().copyFailureLabel->geometry();
            return label.x() + label.width() <= retry->geometry().x() && label.height() <= banner.height();
        },
        QStringLiteral("Copy recovery must fit at minimum editor size"));
    // Rendered while the copy is still refused. checkRetry compares the pasteboard with these
    // bytes, also after a second capture of the fixture, so the encoding must not vary with the
    // document's id or the time.
    const QByteArray png = delegate.session().canvas()->document()->renderSnapshot().pngData();
    expect([&] { return !png.isEmpty(); }, QStringLiteral("A failed copy must leave the image exportable"));

    co_return RefusedCapture{newID, png};
}

// A refused Escape-copy keeps the editor; a retry and the next automatic
// copy replace what another program put on the clipboard.
QCoro::Task<> checkRetry(Recovery& run, Pasteboard& pasteboard, const RefusedCapture& refused) {
    AppDelegate& delegate = run.delegate;
    // These references stay valid across the waits because the caller keeps the RefusedCapture in
    // its own frame until this task is done.
    const QUuid& newID = refused.id;
    const QByteArray& png = refused.png;
    // The refusing writer installed before the first capture is still in place here.
    co_await run.copy(true);
    expect([&] { return run.editorVisible() && run.bannerShown() && run.documentID() == newID; },
           QStringLiteral("Failed Escape-copy must retain editor and image"));
    // Puts foreign text on the pasteboard just before the image, at every write. A copy that
    // merely added to the content, or relied on what was there earlier, would be found out.
    delegate.capturing().clipboard().divert([&pasteboard = pasteboard](const QByteArray& data) {
        pasteboard.clear();
        auto* intervening = new QMimeData;
        intervening->setText(QStringLiteral("Intervening synthetic content"));
        pasteboard.write(intervening);
        ClipboardWriter::copyImage(data, pasteboard);
    });
    co_await run.copy(false);
    expect([&] { return pasteboard.pngData() == png; }, QStringLiteral("Retry copied the wrong image"));
    expect([&] { return !run.bannerShown() && !delegate.errors().copyFailureDocumentID() && !delegate.isBusy(); },
           QStringLiteral("Successful retry must clear warning and release operation"));

    // Hidden first, so that a visible editor afterwards is the work of the capture's automatic
    // opening. The writer above stays installed and puts the foreign text in the way once more.
    co_await run.hideEditor();
    co_await run.capture();
    expect([&] { return run.editorVisible() && !run.bannerShown() && pasteboard.pngData() == png; },
           QStringLiteral("Automatic capture copy must replace intervening clipboard content and open normally"));
    expect([&] { return delegate.captureFeedback().outcome() == CaptureAcknowledgement::copied && !run.hudVisible(); },
           QStringLiteral("Successful automatic copy must use menu acknowledgement"));
}

// With the editor kept closed, a refused copy shows the heads-up panel that
// opens the retained image with its banner.
QCoro::Task<> checkHiddenEditor(Recovery& run) {
    AppDelegate& delegate = run.delegate;
    Preferences& preferences = delegate.preferences();
    co_await run.hideEditor();
    preferences.setAutoOpen(false);
    // Clears the Copied acknowledgement left by checkRetry; otherwise the idle check below could
    // take it for one made by the refused copy.
    delegate.captureFeedback().reset(true);
    delegate.capturing().clipboard().divert(refusingWriter(QStringLiteral("Simulated refusal")));
    co_await run.capture();
    const QUuid hiddenID = run.documentID();
    expect([&] { return !run.editorVisible() && run.hudVisible() && run.bannerShown(); },
           QStringLiteral("Hidden-editor preference must show recoverable feedback without foregrounding"));
    expect([&] { return run.feedbackIdle(); }, QStringLiteral("Hidden-editor copy failure must not announce Copied"));
    // Calls the panel's open action directly, without a click; runCopyRecoveryChecks has set it to
    // show the editor window.
    if (delegate.feedback().onOpen) delegate.feedback().onOpen();
    co_await run.settleWindows();
    expect([&] { return run.editorVisible() && run.documentID() == hiddenID && run.bannerShown(); },
           QStringLiteral("Opening feedback must show the retained new image and retry warning"));
    // The banner still belongs to the refused capture at this point, and it must be gone as soon
    // as this call returns: nothing is awaited before the check.
    delegate.session().openInEditor(run.fixture, QStringLiteral("fixture"));
    expect([&] { return !run.bannerShown(); }, QStringLiteral("Replacing the document must clear stale copy failure"));
}

// Without automatic copy a capture writes nothing and says Captured; a
// successful Escape-copy hides the editor and says Copied.
QCoro::Task<> checkWithoutAutoCopy(Recovery& run, Pasteboard& pasteboard) {
    AppDelegate& delegate = run.delegate;
    Preferences& preferences = delegate.preferences();
    preferences.setAutoCopy(false);
    preferences.setAutoOpen(true);
    // Shared with the writer, which stays installed in the clipboard and so must not refer to a
    // local of this frame.
    auto written = std::make_shared<int>(0);
    delegate.capturing().clipboard().divert([written](const QByteArray&) { ++*written; });
    co_await run.capture();
    expect([&] { return *written == 0 && run.editorVisible() && !run.bannerShown(); },
           QStringLiteral("Auto-copy disabled must still open normally without a write or warning"));
    expect([&] { return delegate.captureFeedback().outcome() == CaptureAcknowledgement::captured; },
           QStringLiteral("Auto-copy disabled must say Captured instead of Copied"));

    // Automatic copy is still off, so what reaches the pasteboard from here on comes from the
    // explicit copy.
    delegate.capturing().clipboard().divert(
        [&pasteboard = pasteboard](const QByteArray& data) { ClipboardWriter::copyImage(data, pasteboard); });
    co_await run.copy(true);
    expect([&] { return !run.editorVisible() && !delegate.isBusy() && !run.bannerShown(); },
           QStringLiteral("Successful Escape-copy must still hide the editor"));
    // Built after the copy, so it holds the state the check sees: an acknowledgement left at
    // Captured with no panel reads outcome=Optional(captured), errorVisible=false.
    const QString message =
        QStringLiteral("Escape-copy must use the same acknowledgement instead of the old success card (outcome=%1, "
                       "errorVisible=%2)")
            .arg(outcomeText(delegate.captureFeedback().outcome()),
                 run.hudVisible() ? QStringLiteral("true") : QStringLiteral("false"));
    expect([&] { return delegate.captureFeedback().outcome() == CaptureAcknowledgement::copied && !run.hudVisible(); },
           message);
}

} // namespace

QCoro::Task<> runCopyRecoveryChecks(DelegateFactory makeDelegate) {
    const QString suite = QStringLiteral("local.vantrel.copy.tests.") + uuidText();
    // Declared before the delegate and so destroyed after it: the writers installed in the
    // delegate's clipboard refer to this pasteboard.
    const std::unique_ptr<Pasteboard> pasteboard = Pasteboard::makePrivate();
    const std::unique_ptr<AppDelegate> owned = makeDelegate(DefaultsStore::suite(suite));
    AppDelegate& delegate = *owned;
    // Must come before the checks, as Recovery uses the editor window, its canvas and its controls
    // without testing for them.
    delegate.session().buildEditorWindow();
    // Runs when an error is thrown as well, and before the delegate is destroyed, since it was
    // declared later. The settings suite has a name of its own for this run and is removed with
    // it.
    const auto cleanUp = qScopeGuard([&] {
        delegate.captureFeedback().reset(true);
        delegate.feedback().close();
        if (delegate.session().editor()) delegate.session().editor()->close();
        DefaultsStore::removeSuite(suite);
    });
    delegate.feedback().onOpen = [self = QPointer(&delegate)] {
        if (self) self->session().showEditorWindow();
    };
    Recovery run{delegate, QGuiApplication::primaryScreen(), FixtureView::renderImage()};
    // Tested before the first use: the capture hands over both the screen and the image.
    if (!run.screen || run.fixture.isNull())
        throw LabError(QStringLiteral("Synthetic recovery test requires a display"));
    // Gives the editor a document to lose, so that the first check can tell whether the refused
    // capture replaced it.
    auto previous = std::make_shared<CaptureDocument>(run.fixture, 1.0);
    delegate.session().canvas()->setDocument(previous);
    Preferences& preferences = delegate.preferences();
    preferences.setAutoOpen(true);
    preferences.setAutoCopy(true);
    delegate.capturing().clipboard().divert(refusingWriter(QStringLiteral("Simulated clipboard refusal")));

    // Starts with automatic opening and copying on and a writer that refuses. Each step takes over
    // what the one before it left, so they cannot be reordered or run singly.
    const RefusedCapture refused = co_await checkRefusedCopy(run, *previous);
    co_await checkRetry(run, *pasteboard, refused);
    co_await checkHiddenEditor(run);
    co_await checkWithoutAutoCopy(run, *pasteboard);
    printLine(QStringLiteral("Passed %1 checks including capture/copy recovery").arg(checks));
}

} // namespace SelfTests
