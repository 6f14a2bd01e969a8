/*
 * Runs captures as coroutines that hand the provider's slow calls to m_workers and resume to check
 * the results. A clean display capture with the configured backend first gets a filter from
 * contentFilter, which reuses those in m_screenFilters; prepare fills that map ahead of time. A
 * window capture looks its window up in a fresh listing instead. Screen changes empty the map and
 * advance a counter, which tells a filter still being built that its listing is out of date.
 */
#include "capture/CaptureEngine.h"

#include "base/OnWorker.h"
#include "document/ImageBudget.h"
#include "document/LabError.h"
#include "document/RawValues.h"
#include "document/WindowFraming.h"
#include "platform/CaptureProvider.h"
#include "platform/ScreenChanges.h"
#include "platform/ScreenSpace.h"

#include <QException>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <exception>
#include <type_traits>

namespace {

// Indexed by the Case value, so the order must follow the enum: rectangle is 0, configured is 1.
const char16_t* const rawValues[] = {u"Rectangle API (15.2+)", u"Configured SDR API (26+)"};

// Room for the frame that a window capture may get, in points on each axis.
constexpr double windowFrameAllowance = 160;

QString displayUnavailable() { return QStringLiteral("That display is no longer available. Try capturing again."); }

} // namespace

const std::array<CaptureEngine::Backend, 2>& CaptureEngine::Backend::allCases() {
    static const auto cases = casesInOrder<Backend, 2>();
    return cases;
}

std::optional<CaptureEngine::Backend> CaptureEngine::Backend::fromRawValue(QStringView rawValue) {
    return caseWithRawValue(allCases(), rawValue);
}

QString CaptureEngine::Backend::rawValue() const { return QString::fromUtf16(rawValues[m_value]); }

QString CaptureEngine::Backend::title() const {
    return m_value == rectangle ? QStringLiteral("X11 SHM") : QStringLiteral("X11 Composite");
}

CaptureEngine::CaptureEngine(CaptureProvider& provider, QObject* parent) : QObject(parent), m_provider(provider) {
    // Clearing alone would not do: a contentFilter waiting for its listing could put an outdated
    // filter back afterwards. The counter lets it notice.
    connect(&ScreenChanges::shared(), &ScreenChanges::changed, this, [this] {
        m_screenFilters.clear();
        ++m_screenChanges;
    });
    // Starting a running timer restarts it, so calls at 0 and 200 ms lead to one preparation at
    // about 500 ms.
    m_nextCapture.setSingleShot(true);
    m_nextCapture.setInterval(nextCaptureDelay);
    connect(&m_nextCapture, &QTimer::timeout, this, [this] {
        // Tests and sets in one step; a timeout that finds a preparation still running is dropped.
        // The flag is atomic because the worker clears it.
        if (m_preparingNext.exchange(true)) return;
        (void)QtConcurrent::run(&m_workers, [this] {
            // Catching here lets the worker go on to clear m_preparingNext; left set, it would
            // block later preparations.
            try {
                m_provider.prepare();
            } catch (const std::exception&) {
                // The capture that needs a buffer makes its own, or fails with the reason.
            }
            m_preparingNext = false;
        });
    });
}

void CaptureEngine::prepareNextCapture() { m_nextCapture.start(); }

QCoro::Task<> CaptureEngine::prepare() {
    // An engine that goes meanwhile (a quick quit) waits for the work, and
    // the wait is abandoned: nothing below runs.
    co_await onWorker(this, &m_workers, [this] { m_provider.prepare(); });
    // A display removed while an earlier one's filter is made is gone from
    // here too. A display without a number cannot be captured at all; its
    // capture says so.
    const QList<QScreen*> current = QGuiApplication::screens();
    const QList<QPointer<QScreen>> screens(current.begin(), current.end());
    for (const QPointer<QScreen>& screen : screens)
        if (screen && m_provider.displayNumber(*screen)) co_await contentFilter(*screen, CaptureWindowPolicy::none());
}

QCoro::Task<ContentFilter> CaptureEngine::contentFilter(const QScreen& screen, CaptureWindowPolicy policy) {
    // The screen is read only before the wait, since the reference may not outlast it; afterwards
    // the number stands for the display.
    const std::optional<quint32> number = m_provider.displayNumber(screen);
    if (!number) throw LabError(displayUnavailable());
    const bool keepsOwnWindows = policy.includesOwnWindows();
    // Only filters that keep no own window are shared. One made for a particular policy would let
    // its windows into later captures.
    if (!keepsOwnWindows && m_screenFilters.contains(*number)) co_return m_screenFilters.value(*number);

    const quint64 screenChangesBefore = m_screenChanges;
    const ShareableContent content = co_await onWorker(this, &m_workers, [this] {
        return m_provider.shareableContent({false, false});
    });
    const auto display = std::find_if(content.displays.begin(), content.displays.end(),
                                      [&](const ShareableDisplay& d) { return d.displayID == *number; });
    // The display can disappear between reading its number and taking the listing.
    if (display == content.displays.end()) throw LabError(displayUnavailable());

    const qint32 ownProcessID = CaptureWindowPolicy::ownProcessID();
    ContentFilter filter{*display, {}, {}};
    for (const RunningApplication& application : content.applications) {
        if (application.processID == ownProcessID) filter.excludedApplications.append(application);
    }
    // With nothing to exclude, this process's windows would end up in the picture, so the capture
    // fails instead.
    if (filter.excludedApplications.isEmpty()) {
        throw LabError(QStringLiteral("Vantrel could not prepare a clean screen capture. Try again."));
    }
    for (const ShareableWindow& window : content.windows) {
        // The owner is checked as well as the number, so a window of another process never becomes
        // an exception.
        if (policy.includedOwnWindowIDs.contains(window.windowID) && window.owningApplication &&
            window.owningApplication->processID == ownProcessID) {
            filter.exceptingWindows.insert(window.windowID);
        }
    }
    // If the counter was 4 before the wait and is 5 now, the filter still goes to this caller but
    // is not kept.
    if (!keepsOwnWindows && m_screenChanges == screenChangesBefore) m_screenFilters.insert(*number, filter);
    co_return filter;
}

QCoro::Task<QImage> CaptureEngine::captureDisplay(const QScreen& screen, bool clean, CaptureWindowPolicy policy) {
    const QRectF frame = ScreenSpace::current().toModel(QRectF(screen.geometry()));
    const double scale = screen.devicePixelRatio();
    // Checked in pixels for both backends: a frame of 1920 by 1080 at scale 2 counts as 3840 by
    // 2160.
    ImageBudget::validate(qint64(frame.width() * scale), qint64(frame.height() * scale));

    if (m_backend == Backend::rectangle)
        co_return co_await onWorker(this, &m_workers, [this, frame] { return m_provider.captureArea(frame); });

    // A display without a number goes on as 0 here, whereas a clean capture of it throws in
    // contentFilter.
    try {
        // Not clean: composed as it is, nothing left out.
        ContentFilter filter{{m_provider.displayNumber(screen).value_or(0), frame}, {}, {}};
        if (clean) filter = co_await contentFilter(screen, std::move(policy));
        const QImage image =
            co_await onWorker(this, &m_workers, [this, filter] { return m_provider.captureDisplay(filter); });
        if (image.isNull()) throw LabError(QStringLiteral("Capture returned no SDR image."));
        co_return image;
    } catch (const std::exception&) {
        // The next attempt builds fresh filters. An abandoned wait passes
        // untouched: it unwinds inside the engine's destruction, with the
        // filters already gone.
        if (clean) m_screenFilters.clear();
        throw;
    }
}

QCoro::Task<QImage> CaptureEngine::captureWindow(quint32 windowID, bool raw) {
    const ShareableContent content = co_await onWorker(this, &m_workers, [this] {
        return m_provider.shareableContent({true, true});
    });
    const auto window = std::find_if(content.windows.begin(), content.windows.end(),
                                     [&](const ShareableWindow& w) { return w.windowID == windowID && w.isOnScreen; });
    if (window == content.windows.end()) {
        throw LabError(QStringLiteral("That window is no longer available. Bring it to the front and try again."));
    }
    const double scale = window->pointPixelScale;
    // Leaves room for a frame before the real size is known: a window of 800 by 600 at scale 2 is
    // checked as 1920 by 1520, even for a raw capture.
    ImageBudget::validate(qint64((window->frame.width() + windowFrameAllowance) * scale),
                          qint64((window->frame.height() + windowFrameAllowance) * scale));

    const QImage image =
        co_await onWorker(this, &m_workers, [this, windowID] { return m_provider.captureWindow(windowID); });
    if (image.isNull()) throw LabError(QStringLiteral("Window capture returned no image."));
    // The picture's own size is checked again, as the window may have been resized since the
    // listing.
    ImageBudget::validate(image.width(), image.height());
    if (raw) co_return image;
    co_return co_await onWorker(this, &m_workers, [image, scale] { return WindowFraming::frame(image, scale); });
}
