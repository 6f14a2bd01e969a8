/*
 * Carries a capture from its request to the delivered image, as a chain of coroutines that share
 * one Run. capture admits the request, notes the state of the screen, clears our windows away
 * where the policy asks for it and hands over to run, which reads the pixels; an area goes on to
 * selectArea, and a finished image ends in deliver. The gate's token stands for the operation:
 * once pixels or a selection have arrived, a token that is no longer current ends the capture as
 * dropped. The workflow may be destroyed during a wait, so members are touched afterwards only
 * once a QPointer to it has been checked. A paste's target is looked up alongside and awaited just
 * before delivery.
 */
#include "workflow/CaptureWorkflow.h"

#include "analytics/Analytics.h"
#include "base/NextSignal.h"
#include "base/Sleep.h"
#include "capture/AreaSelectionSession.h"
#include "capture/CaptureEngine.h"
#include "capture/ImageFiles.h"
#include "capture/OperationGate.h"
#include "capture/OwnWindows.h"
#include "capture/SelectionView.h"
#include "capture/SelectionWindow.h"
#include "capture/WindowTargetResolver.h"
#include "diagnostics/Metrics.h"
#include "document/CaptureDocument.h"
#include "document/CategorizedOperationError.h"
#include "document/ImageBudget.h"
#include "document/LabError.h"
#include "platform/CaptureProvider.h"
#include "platform/Clock.h"
#include "platform/ScreenSettle.h"
#include "platform/ScreenSpace.h"
#include "platform/WindowWithdrawal.h"
#include "settings/Preferences.h"
#include "workflow/CaptureFeedbackController.h"
#include "workflow/CaptureStatus.h"
#include "workflow/DisplayLayout.h"
#include "workflow/FeedbackController.h"
#include "workflow/OperationErrors.h"
#include "workflow/PasteBackTarget.h"

#include <QGuiApplication>
#include <QScopeGuard>

#include <chrono>

namespace {

// These strings go into both analytics and metrics. A value outside the enum gives an empty
// string.
QString modeName(CaptureMode mode) {
    switch (mode) {
    case CaptureMode::full:
        return QStringLiteral("full");
    case CaptureMode::area:
        return QStringLiteral("area");
    case CaptureMode::window:
        return QStringLiteral("window");
    }
    return {};
}

// The action whose delivery settings apply when the request names none. Anything but area or
// window counts as full.
CaptureAction mainAction(CaptureMode mode) {
    switch (mode) {
    case CaptureMode::area:
        return CaptureAction::area;
    case CaptureMode::window:
        return CaptureAction::window;
    case CaptureMode::full:
        break;
    }
    return CaptureAction::full;
}

// Rethrows a caught failure so it can be handled as the exception it is.
template <typename Handle>
auto handled(const std::exception_ptr& failure, Handle handle) {
    // handle runs inside the catch block, where the exception is still alive, so it must not keep
    // the reference. Something thrown that is no std::exception reaches it as a LabError with a
    // general sentence, so callers need only one handler.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return handle(error);
    } catch (...) {
        return handle(LabError(QStringLiteral("The capture failed. Try again.")));
    }
}

// An application without a name still gives a readable line: "Paste into destination".
QString applicationName(const PasteBackTarget& target) {
    const QString name = target.destination().name;
    return name.isEmpty() ? QStringLiteral("destination") : name;
}

// The snapshots over the frames of their displays, in the model's coordinates.
std::vector<AreaSelectionSession::Surface> surfacesOf(const QList<QPointer<QScreen>>& screens,
                                                      const std::vector<QImage>& images) {
    const ScreenSpace space = ScreenSpace::current();
    std::vector<AreaSelectionSession::Surface> surfaces;
    // Stops at the shorter list. Surfaces keep the order of the displays, because the selection
    // answers with a surface index that selectArea uses on both the images and the run's screens.
    for (qsizetype index = 0; index < screens.size() && size_t(index) < images.size(); ++index) {
        const QPointer<QScreen>& screen = screens[index];
        // A display that has gone gets an empty frame and is not skipped: if the second of three
        // has gone, the third still has index 2.
        const QRectF frame = screen ? space.toModel(QRectF(screen->geometry())) : QRectF();
        surfaces.push_back({frame, images[size_t(index)]});
    }
    return surfaces;
}

} // namespace

// The paste target's lookup, which goes on while the capture runs and the
// user drags out an area: started with the request, awaited by the delivery.
class PasteLookup : public QObject {
    Q_OBJECT
public:
    std::shared_ptr<PasteBackTarget> target;
    // The sentence to show when no target was found.
    std::optional<QString> fallback;
    // Set before ended is emitted. Whoever wants the result checks this first, because a signal
    // that has already been emitted would never end a wait.
    bool done = false;

    // The lookup of a selection opened outside a capture, which found nothing.
    static std::shared_ptr<PasteLookup> unavailable() {
        // Neither target nor fallback is set, so an area selection shows the clipboard line and
        // the delivery gets an empty PasteDestination.
        auto lookup = std::make_shared<PasteLookup>();
        lookup->done = true;
        return lookup;
    }

    // The line over each display of an area selection.
    QString destinationText() const {
        return target ? QStringLiteral("Paste into ") + applicationName(*target)
                      : QStringLiteral("Copy to clipboard — destination unavailable");
    }

signals:
    void ended();
};

namespace {

// Awaits finding and ends lookup with its target or the sentence why there
// is none. Touches nothing but lookup, which the capture may have let go.
// A finding abandoned with its guard ends the lookup too, without either,
// so that a capture waiting for it goes on to find its workflow gone.
QCoro::Task<> endLookup(std::shared_ptr<PasteLookup> lookup, QCoro::Task<std::shared_ptr<PasteBackTarget>> finding) {
    // The guard runs when the coroutine returns and also when its suspended frame is destroyed. On
    // a normal end target or fallback is already filled in by then, so a listener to ended can
    // read them at once.
    const auto end = qScopeGuard([lookup] {
        lookup->done = true;
        emit lookup->ended();
    });
    try {
        lookup->target = co_await std::move(finding);
    } catch (const std::exception& error) {
        lookup->fallback = OperationErrors::message(error);
    }
}

// What a capture whose workflow went while it waited comes to.
CaptureOutcome dropped() { return CaptureOutcome{CaptureOutcome::dropped, {}}; }

// Ends the finished selection's wait; the session reports exactly once.
class SelectionResult : public QObject {
    Q_OBJECT
public:
    // Stays empty when the session reports that nothing was selected.
    std::optional<AreaSelectionSession::Selection> selection;
    // Tells a report that came before anyone waited from one still to come, as in PasteLookup.
    bool done = false;

signals:
    void finished();
};

} // namespace

// What a request hands to its run, taken when it was admitted.
struct CaptureWorkflow::Run {
    CaptureMode mode = CaptureMode::full;
    CaptureSource source = CaptureSource::appCommand;
    // Whether run waits for the screen to show the changes before it reads pixels. A window
    // capture leaves it false.
    bool settle = false;
    // The windows of ours the request took off the screen.
    QList<quint32> hidden;
    // In the order in which the displays are read and the surfaces built. An entry turns null when
    // its display is removed, so each is checked before use.
    QList<QPointer<QScreen>> screens;
    CaptureWindowPolicy policy = CaptureWindowPolicy::none();
    // The gate's token for this operation, which has to be finished once on the ways out that fail
    // or are cancelled.
    QUuid token;
    // The token in capitals without braces, which ties the metrics and the selection's analytics
    // to this operation.
    QString captureID;
    // System uptime in seconds, the zero point of the durations measured from the request.
    double requestedAt = 0;
    // The arrangement at the request, compared again once an area's displays have all been read.
    QList<CaptureDisplayLayout> layouts;
    CaptureDelivery delivery;
    // Set by resolveWindow, and so present only in window mode.
    std::optional<WindowCandidate> window;
    // The display under the pointer at admission: what a full capture reads, and the fallback when
    // a window's own display cannot be told.
    QPointer<QScreen> pointerScreen;
    QPointer<QScreen> targetScreen;
    // A paste's lookup of its target, none for other actions, and what it
    // found once it has ended.
    std::shared_ptr<PasteLookup> pasteLookup;
    PasteDestination paste;
};

CaptureWorkflow::CaptureWorkflow(CaptureServices services, Parts parts)
    : m_services(services), m_parts(std::move(parts)) {}

// Defined here, where AreaSelectionSession is a complete type, which deleting the open selection
// requires.
CaptureWorkflow::~CaptureWorkflow() = default;

// Works out the editor's state anew after finishing the token instead of simply enabling it,
// because another operation or a benchmark may still rule captures out.
void CaptureWorkflow::endOperation(const QUuid& token) {
    m_services.gate.finish(token);
    m_parts.editor.setBackendEnabled(!m_services.gate.isBusy() && !m_parts.status.benchmarkRunning());
}

// Does nothing when no selection is open. The session stays in m_areaSelection, and selectArea
// takes it out after it has reported.
void CaptureWorkflow::cancelSelection() {
    if (m_areaSelection) m_areaSelection->cancel();
}

// Withdraws the editor alone; our other windows stay as they are.
void CaptureWorkflow::hideOwnWindows() {
    if (QWidget* editor = m_services.windows.editor()) WindowWithdrawal::withdraw(*editor);
}

// Called when a capture has come to its outcome. An editor that was brought back in the meantime
// is no longer withdrawn and stays visible; one still withdrawn is now properly hidden.
void CaptureWorkflow::hideWithdrawnEditor() {
    QWidget* editor = m_services.windows.editor();
    if (editor && WindowWithdrawal::withdrawn(*editor)) editor->hide();
}

std::optional<CaptureAdmission> CaptureWorkflow::admit(const CaptureRequest& request) {
    // Checked before the gate is asked, so a request refused for one of these reasons never takes
    // a token that someone would have to finish.
    const bool occupied = m_parts.status.benchmarkRunning() || m_areaSelection || m_parts.editor.showsSheet();
    QScreen* pointerScreen = occupied ? nullptr : screenUnderPointer();
    const std::optional<QUuid> token = pointerScreen ? m_services.gate.begin() : std::nullopt;
    if (!token) {
        m_services.analytics.track(AnalyticsEvent::captureReject,
                                   {{AnalyticsField::mode, modeName(request.mode)},
                                    {AnalyticsField::outcome, QStringLiteral("busy_or_no_display")},
                                    {AnalyticsField::source, request.source.rawValue()}});
        // A display without a token means that the gate itself refused, which is the one case a
        // save in progress can explain.
        if (pointerScreen) explainRefusal(pointerScreen);
        return std::nullopt;
    }
    // Read before clearScreen hides our windows and capture activates another application, either
    // of which could change the answer.
    const std::optional<RunningApplication> frontmost = m_services.provider.frontmostApplication();
    return CaptureAdmission{
        .token = *token,
        .pointerScreen = pointerScreen,
        .frontmost = frontmost,
        .policy = windowPolicy(frontmost ? std::optional(frontmost->processID) : std::nullopt),
    };
}

// Speaks up only when the save still holds the gate. Any other refusal stays silent here.
void CaptureWorkflow::explainRefusal(QScreen* screen) {
    if (!m_saving || !m_services.gate.isCurrent(m_saving->token)) return;
    const QString text = stillSavingMessage.arg(m_saving->folder);
    m_parts.editor.setStatus(text);
    m_services.feedback.show(text, screen, false);
}

// Describes our windows as they are now, so it has to be made before any of them is hidden.
CaptureWindowPolicy CaptureWorkflow::windowPolicy(std::optional<qint32> frontmostProcessID) const {
    QList<CaptureWindowPolicy::OwnWindow> described;
    for (QWidget* window : m_services.windows.all())
        described.append(CaptureWindowPolicy::OwnWindow::of(*window));
    return CaptureWindowPolicy(frontmostProcessID, CaptureWindowPolicy::ownProcessID(), described);
}

QCoro::Task<CaptureOutcome> CaptureWorkflow::capture(CaptureRequest request) {
    std::optional<CaptureAdmission> admission = admit(request);
    if (!admission) co_return CaptureOutcome{};
    auto run = std::make_shared<Run>();
    run->mode = request.mode;
    run->source = request.source;
    run->token = admission->token;
    run->captureID = admission->token.toString(QUuid::WithoutBraces).toUpper();
    run->pointerScreen = admission->pointerScreen;
    run->policy = admission->policy;
    const CaptureAction action = request.action.value_or(mainAction(request.mode));
    // Read once at the request, so a preference changed while the user drags out an area does not
    // alter this capture.
    run->delivery = m_services.preferences.delivery(action);
    // The field is looked for while the capture goes on: a destination or
    // an accessibility bus that is slow to answer holds up neither the
    // screen's reading nor the area selection.
    if (action.isPaste()) {
        run->pasteLookup = std::make_shared<PasteLookup>();
        // Deliberately not awaited: a QCoro task starts at the call and goes on after its Task
        // object is dropped. The coroutine holds its own share of the lookup, so the lookup
        // outlives a run that ends early.
        endLookup(run->pasteLookup, m_parts.capturePasteTarget());
    }
    // One list serves both needsSettle and clearScreen, so the windows asked about are the ones
    // then hidden.
    const QList<QWidget*> ownWindows = m_services.windows.all();
    const bool includesOwn = run->policy.includesOwnWindows();
    // Comes before resolveWindow, so that a window that cannot be found is reported against an
    // operation analytics already knows.
    startRun(*run);
    const std::optional<RunningApplication> target =
        m_services.resolver.targetApplication(admission->frontmost, includesOwn);
    if (run->mode == CaptureMode::window) {
        if (std::optional<CaptureOutcome> failed = resolveWindow(*run, target)) co_return *failed;
    } else {
        run->targetScreen = run->pointerScreen;
        // Must be asked before clearScreen, which takes away the very windows and feedback whose
        // visibility decides it.
        run->settle = needsSettle(*run, ownWindows);
    }
    clearScreen(*run, ownWindows);
    // Brings the target forward when our application is still the active one and its windows are
    // not meant to be in the picture. An area capture is left out, and the part may be unset.
    if (!includesOwn && QGuiApplication::applicationState() == Qt::ApplicationActive &&
        run->mode != CaptureMode::area && target && m_parts.activateApplication)
        m_parts.activateApplication(*target);
    const QPointer self(this);
    // The run moves into the coroutine, so nothing here may use it afterwards. The explicit this
    // is needed because the local variable hides the method's name.
    const CaptureOutcome outcome = co_await this->run(std::move(run));
    if (self) hideWithdrawnEditor();
    co_return outcome;
}

// Fills run.paste from the lookup and returns at once when there is none or it has already ended.
// After the wait it touches only the run and the lookup, because the workflow may have gone;
// callers check that next.
QCoro::Task<> CaptureWorkflow::takePasteTarget(Run& run) {
    const std::shared_ptr<PasteLookup> lookup = run.pasteLookup;
    if (!lookup) co_return;
    // The lookup ends within the bounds of its questions and waits.
    if (!lookup->done) co_await nextSignal(nullptr, lookup.get(), &PasteLookup::ended);
    // Both may be empty, when the finding was abandoned or the lookup was unavailable from the
    // start.
    run.paste = {.target = lookup->target, .fallback = lookup->fallback};
}

// Opens the operation in analytics and metrics and records the time, displays and layout that
// later steps measure and compare against. Nothing may hide a window or read pixels before this.
void CaptureWorkflow::startRun(Run& run) {
    const auto backend = m_parts.engine.backend();
    m_services.analytics.startOperation(
        AnalyticsEvent::captureStart, run.token,
        {{AnalyticsField::mode, modeName(run.mode)},
         {AnalyticsField::source, run.source.rawValue()},
         {AnalyticsField::backend,
          backend == CaptureEngine::Backend::rectangle ? QStringLiteral("rectangle") : QStringLiteral("configured")},
         {AnalyticsField::displayCount, qint64(QGuiApplication::screens().size())},
         {AnalyticsField::screenAccess, true},
         {AnalyticsField::autoCopy, run.delivery.output.copiesToClipboard()},
         {AnalyticsField::autoOpen, run.delivery.openEditor}});
    m_parts.editor.endTextEditing();
    run.requestedAt = Clock::systemUptime();
    Metrics::shared().record(QStringLiteral("capture_requested"), {{QStringLiteral("capture_id"), run.captureID},
                                                                   {QStringLiteral("mode"), modeName(run.mode)},
                                                                   {QStringLiteral("backend"), backend.rawValue()}});
    for (QScreen* screen : QGuiApplication::screens())
        run.screens.append(screen);
    run.layouts = CaptureDisplayLayout::current(m_services.provider);
}

// Returns nothing on success, with run.window and run.targetScreen set, and the finished failure
// otherwise.
std::optional<CaptureOutcome> CaptureWorkflow::resolveWindow(Run& run,
                                                             const std::optional<RunningApplication>& target) {
    const bool includesOwn = run.policy.includesOwnWindows();
    try {
        // The IDs of our own windows are passed only when the policy includes them; otherwise the
        // resolver gets no list.
        run.window = WindowTargetResolver::resolveWindow(
            m_services.provider, target, includesOwn ? std::optional(run.policy.includedOwnWindowIDs) : std::nullopt);
    } catch (const std::exception& error) {
        m_services.analytics.failOperation(AnalyticsEvent::captureFail, run.token, error);
        // The gate is finished directly, because clearScreen has not yet run and the editor's
        // backend has not been disabled for this capture.
        m_services.gate.finish(run.token);
        m_services.errors.presentOperationError(error);
        return CaptureOutcome{CaptureOutcome::failed, OperationErrors::message(error)};
    }
    // The window's bounds are measured from the primary display's top left;
    // Qt measures from the virtual desktop's.
    QScreen* primary = QGuiApplication::primaryScreen();
    // With the primary display at (1920, 0) on the virtual desktop, a window at (100, 50) is
    // looked up at (2020, 50). Without a primary display the bounds are used unshifted.
    QScreen* windowScreen =
        screenForWindowBounds(run.window->bounds.translated(primary ? primary->geometry().topLeft() : QPoint()));
    run.targetScreen = windowScreen ? windowScreen : run.pointerScreen.data();
    return std::nullopt;
}

// Active capture feedback calls for a wait with any backend. Our windows and the feedback panel do
// so only with the rectangle backend, and only when the policy leaves our windows out.
bool CaptureWorkflow::needsSettle(const Run& run, const QList<QWidget*>& ownWindows) const {
    const auto visible = [](QWidget* window) { return window && window->isVisible(); };
    const bool ownWindowShown = std::any_of(ownWindows.cbegin(), ownWindows.cend(), visible);
    return m_services.captureFeedback.isActive() ||
           (m_parts.engine.backend() == CaptureEngine::Backend::rectangle && !run.policy.includesOwnWindows() &&
            (ownWindowShown || m_services.feedback.isVisible()));
}

// Takes the feedback away in every case, but our windows only when the policy leaves them out of
// the picture. The IDs gathered in run.hidden are what settle later waits for.
void CaptureWorkflow::clearScreen(Run& run, const QList<QWidget*>& ownWindows) {
    m_services.captureFeedback.reset(false);
    // The ID is read before the panel is closed, while it is still visible and known to have a
    // window.
    if (m_services.feedback.isVisible() && m_services.feedback.panel())
        run.hidden.append(quint32(m_services.feedback.panel()->winId()));
    m_services.feedback.close();
    if (run.policy.includesOwnWindows()) return;
    for (QWidget* window : ownWindows) {
        // winId() creates a native window for a widget that has none, so a widget never shown is
        // passed over here. It has nothing on the screen to wait for either.
        if (window->isVisible() && window->testAttribute(Qt::WA_WState_Created))
            run.hidden.append(quint32(window->winId()));
        // The editor, which the delivery brings back, only leaves the screen.
        if (window == m_services.windows.editor())
            WindowWithdrawal::withdraw(*window);
        else
            window->hide();
    }
    // Stays off while the capture holds the gate; endOperation decides when it comes back.
    m_parts.editor.setBackendEnabled(false);
}

// Ends a run that has already cleared the screen. The gate is released before the error is
// presented, so the operation is over by the time the user reads about it.
CaptureOutcome CaptureWorkflow::fail(const Run& run, const std::exception& error) {
    m_services.analytics.failOperation(AnalyticsEvent::captureFail, run.token, error);
    endOperation(run.token);
    m_services.errors.presentOperationError(error, true);
    return {CaptureOutcome::failed, OperationErrors::message(error)};
}

QCoro::Task<> CaptureWorkflow::settle(const QList<quint32>& hidden) {
    // The screen shows what the request changed once the X server and the
    // window manager say so, which is mostly well within the settle time;
    // that time is all a silent window manager or tray host gets.
    const double deadline = Clock::systemUptime() + settleTime.count() / 1000.0;
    // Asks before the first sleep, so a screen that is already right costs no wait. At uptime 50.0
    // a settle time of 200 ms would give up at 50.2, and the capture goes on either way.
    while (!ScreenSettle::reached(hidden) && Clock::systemUptime() < deadline)
        co_await sleepFor(nullptr, std::chrono::milliseconds(1));
}

// Reads the pixels. An area needs a snapshot of each display before the selection can open, while
// full and window modes read one image and deliver it.
QCoro::Task<CaptureOutcome> CaptureWorkflow::run(std::shared_ptr<Run> run) {
    const QPointer self(this);
    if (run->settle) co_await settle(run->hidden);
    if (!self) co_return dropped();
    const QString backend = m_parts.engine.backend().rawValue();
    // Holds run by reference, so it must not be called once run has been moved on to selectArea.
    const auto recordCapture = [&run](const QString& mode, const QString& backend, double start, const QImage& image) {
        Metrics::shared().record(
            QStringLiteral("capture"),
            {{QStringLiteral("capture_id"), run->captureID},
             {QStringLiteral("mode"), mode},
             {QStringLiteral("backend"), backend},
             {QStringLiteral("capture_ms"), Metrics::elapsedMilliseconds(start)},
             {QStringLiteral("request_to_pixels_ms"), Metrics::elapsedMilliseconds(run->requestedAt)},
             {QStringLiteral("width"), image.width()},
             {QStringLiteral("height"), image.height()}});
    };
    const auto gone = [] {
        return LabError(QStringLiteral("That display is no longer available. Try capturing again."));
    };
    // Keeps an exception past its catch block, so that the workflow is known to exist before fail
    // uses its members.
    std::exception_ptr failure;
    if (run->mode == CaptureMode::area) {
        std::vector<QImage> images;
        for (const QPointer<QScreen>& screen : std::as_const(run->screens)) {
            const double start = Clock::systemUptime();
            QImage image;
            // Checked on each round, because a display can be unplugged while an earlier one is
            // being read.
            if (!screen) co_return fail(*run, gone());
            try {
                image = co_await m_parts.engine.captureDisplay(*screen, true, run->policy);
            } catch (const std::exception&) {
                failure = std::current_exception();
            }
            if (!self) co_return dropped();
            if (failure) co_return handled(failure, [&](const std::exception& error) { return fail(*run, error); });
            // The operation was ended elsewhere. The outcome is dropped without touching the gate
            // or showing an error, since neither belongs to this run any more.
            if (!m_services.gate.isCurrent(run->token)) co_return CaptureOutcome{CaptureOutcome::dropped, {}};
            recordCapture(QStringLiteral("area"), backend, start, image);
            images.push_back(std::move(image));
        }
        // The displays were read one after another. If their arrangement changed meanwhile, the
        // snapshots would no longer match the frames they are laid over.
        if (CaptureDisplayLayout::current(m_services.provider) != run->layouts)
            co_return fail(*run, CategorizedOperationError(CategorizedOperationError::Category::displayChanged,
                                                           displaysChangedMessage));
        co_return co_await selectArea(std::move(run), std::move(images));
    }
    const double start = Clock::systemUptime();
    QImage image;
    // Only a full capture reads the pointer's display; a window is read by its ID.
    if (run->mode == CaptureMode::full && !run->pointerScreen) co_return fail(*run, gone());
    try {
        if (run->mode == CaptureMode::window)
            image = co_await m_parts.engine.captureWindow(run->window->id, m_services.preferences.trimShadow());
        else
            image = co_await m_parts.engine.captureDisplay(*run->pointerScreen, true, run->policy);
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    if (!self) co_return dropped();
    if (failure) co_return handled(failure, [&](const std::exception& error) { return fail(*run, error); });
    if (!m_services.gate.isCurrent(run->token)) co_return CaptureOutcome{CaptureOutcome::dropped, {}};
    // Our windows had to stay up for the picture, so the editor leaves the screen only now.
    if (run->policy.includesOwnWindows()) hideOwnWindows();
    // Taken before the paste lookup is awaited, so the figure handed to the delivery leaves that
    // wait out.
    const double captureMs = Metrics::elapsedMilliseconds(start);
    co_await takePasteTarget(*run);
    if (!self) co_return dropped();
    const bool window = run->mode == CaptureMode::window;
    recordCapture(window ? QStringLiteral("window") : QStringLiteral("full"),
                  window ? QStringLiteral("Configured window") : backend, start, image);
    co_return co_await deliver({.image = std::move(image),
                                .screen = run->targetScreen,
                                .requestedAt = run->requestedAt,
                                .token = run->token,
                                .captureMs = captureMs,
                                .delivery = run->delivery},
                               run->paste);
}

// Opens a selection over snapshots the caller has already taken, and builds the Run that capture
// would have made. The token has to be a current one from the gate, since this operation ends it,
// and images and screens must be in the same order.
QCoro::Task<CaptureOutcome> CaptureWorkflow::selectArea(std::vector<QImage> images, QList<QPointer<QScreen>> screens,
                                                        double requestedAt, QUuid token, bool includesOwnWindows,
                                                        std::optional<CaptureDelivery> delivery) {
    auto run = std::make_shared<Run>();
    run->mode = CaptureMode::area;
    run->token = token;
    run->captureID = token.toString(QUuid::WithoutBraces).toUpper();
    run->requestedAt = requestedAt;
    run->screens = std::move(screens);
    // Our own process stands in as the frontmost application, as no admission took place that
    // could have named one.
    if (includesOwnWindows) run->policy = windowPolicy(CaptureWindowPolicy::ownProcessID());
    // Without a delivery from the caller, the preferences for an area capture apply.
    run->delivery = delivery.value_or(m_services.preferences.delivery(CaptureAction::area));
    const QPointer self(this);
    const CaptureOutcome outcome = co_await selectArea(std::move(run), std::move(images));
    if (self) hideWithdrawnEditor();
    co_return outcome;
}

// Shows the selection over the snapshots, waits for its report and crops the chosen snapshot. The
// screen is not read again, so the result is what was there when the snapshots were taken.
QCoro::Task<CaptureOutcome> CaptureWorkflow::selectArea(std::shared_ptr<Run> run, std::vector<QImage> images) {
    const QPointer self(this);
    m_services.analytics.track(AnalyticsEvent::selection,
                               {{AnalyticsField::operationID, run->captureID},
                                {AnalyticsField::duration, Metrics::elapsedMilliseconds(run->requestedAt)}});
    const double selectionStart = Clock::systemUptime();
    auto result = std::make_shared<SelectionResult>();
    auto session = std::make_unique<AreaSelectionSession>(
        surfacesOf(run->screens, images),
        [captureID = run->captureID, requestedAt = run->requestedAt] {
            Metrics::shared().record(QStringLiteral("selection_draw_submitted"),
                                     {{QStringLiteral("capture_id"), captureID},
                                      {QStringLiteral("ms_since_request"), Metrics::elapsedMilliseconds(requestedAt)}});
        },
        [weak = std::weak_ptr(result)](std::optional<AreaSelectionSession::Selection> selection) {
            // The session can outlast this coroutine, so it holds the result only weakly and a
            // late report goes nowhere.
            const auto result = weak.lock();
            if (!result) return;
            result->selection = selection;
            result->done = true;
            emit result->finished();
        },
        &m_parts.overlays);
    // Copies the ID instead of holding the run, which the session does not keep alive.
    session->onGuidesUsed = [&analytics = m_services.analytics, captureID = run->captureID] {
        analytics.track(AnalyticsEvent::guides, {{AnalyticsField::operationID, captureID}});
    };
    if (run->delivery.requestsPaste) {
        // The caller's own selection had no lookup started for it, so it gets one that has already
        // ended.
        if (!run->pasteLookup) run->pasteLookup = PasteLookup::unavailable();
        showPasteDestination(*session, run->pasteLookup);
    }
    // Remembered so that after the wait only this selection is taken out of m_areaSelection, and
    // not one that replaced it.
    AreaSelectionSession* const mine = session.get();
    // Stored before present, so that admit refuses further requests and cancelSelection finds the
    // session from the moment it is on the screen.
    m_areaSelection = std::move(session);
    mine->present();
    // The session may report while it is being presented; waiting for the signal then would never
    // end.
    if (!result->done) co_await nextSignal(nullptr, result.get(), &SelectionResult::finished);
    if (!self) co_return dropped();
    // The session is still reporting: let it finish its call before it goes.
    // Cleared before the token is checked, so a stale finish cannot leave
    // every later capture refused.
    if (m_areaSelection.get() == mine) m_areaSelection.release()->deleteLater();
    if (!m_services.gate.isCurrent(run->token)) co_return CaptureOutcome{CaptureOutcome::dropped, {}};
    // Becomes the delivery's requestedAt, so the time the user spent dragging does not count
    // against it.
    const double finishedAt = Clock::systemUptime();
    const auto& selection = result->selection;
    if (selection && selection->surfaceIndex >= 0 && size_t(selection->surfaceIndex) < images.size()) {
        const QImage& snapshot = images[size_t(selection->surfaceIndex)];
        // Rounds outwards to whole pixels, then clips to the snapshot. From x 10.4 with width 5.2
        // the right edge is 15.6, which gives columns 10 to 15, six in all. Ten pixels from x 1915
        // on a 1920 wide snapshot leave five.
        const QRect pixels = selection->pixels.toAlignedRect().intersected(snapshot.rect());
        if (!pixels.isEmpty()) {
            QImage crop = snapshot.copy(pixels);
            // Recorded before the paste lookup is awaited, so the selection's duration ends with
            // the user's drag.
            recordSelected(*run, crop, selectionStart);
            co_await takePasteTarget(*run);
            if (!self) co_return dropped();
            co_return co_await deliver({.image = std::move(crop),
                                        .screen = run->screens[selection->surfaceIndex],
                                        .requestedAt = finishedAt,
                                        .token = run->token,
                                        .delivery = run->delivery},
                                       run->paste);
        }
    }
    // Reached without a selection, with an index outside the images, or with a crop that is empty
    // after clipping. All three count as cancelled, with no error shown.
    m_services.analytics.finishOperation(AnalyticsEvent::captureCancel, run->token,
                                         {{AnalyticsField::outcome, QStringLiteral("selection_cancelled")}});
    endOperation(run->token);
    Metrics::shared().record(QStringLiteral("selection_cancelled"), {{QStringLiteral("capture_id"), run->captureID}});
    co_return CaptureOutcome{CaptureOutcome::cancelled, {}};
}

// The slot holds only a raw pointer to the lookup: a shared one inside the lookup's own connection
// would keep it alive through itself. The session is the connection's context, so a lookup that
// ends after the session has gone calls nothing.
void CaptureWorkflow::showPasteDestination(AreaSelectionSession& session, const std::shared_ptr<PasteLookup>& lookup) {
    // Shown once the lookup has ended, so the line never names a
    // destination the paste will not reach.
    const auto show = [&session, lookup = lookup.get()] {
        for (const auto& window : session.windows())
            window->showDestination(lookup->destinationText());
    };
    if (lookup->done)
        show();
    else
        QObject::connect(lookup.get(), &PasteLookup::ended, &session, show, Qt::SingleShotConnection);
}

void CaptureWorkflow::recordSelected(const Run& run, const QImage& crop, double selectionStart) {
    // As with a full capture, an editor that was allowed into the picture is withdrawn once the
    // pixels are settled.
    if (run.policy.includesOwnWindows()) hideOwnWindows();
    m_services.analytics.track(AnalyticsEvent::selectionEnd,
                               {{AnalyticsField::operationID, run.captureID},
                                {AnalyticsField::stage, QStringLiteral("area_selection")},
                                {AnalyticsField::selectionDuration, Metrics::elapsedMilliseconds(selectionStart)}});
    Metrics::shared().record(QStringLiteral("area_selected"), {{QStringLiteral("capture_id"), run.captureID},
                                                               {QStringLiteral("width"), crop.width()},
                                                               {QStringLiteral("height"), crop.height()}});
}

#include "CaptureWorkflow.moc"
