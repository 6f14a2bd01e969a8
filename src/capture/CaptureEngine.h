#pragma once

#include "capture/CaptureWindowPolicy.h"
#include "platform/ContentFilter.h"

#include <QImage>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QThreadPool>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <array>
#include <atomic>
#include <chrono>
#include <optional>

class CaptureProvider;
class QScreen;

// Turns a display or one window into an image through the capture provider.
// Lives on the main thread; only the provider's work and window framing run
// on workers. Failures are thrown: LabError with the sentence the user sees,
// or the provider's own error unchanged.
class CaptureEngine : public QObject {
    Q_OBJECT
public:
    // How a display is captured.
    class Backend {
    public:
        enum Case {
            // The display's area as the screen shows it, own windows
            // included; no filter.
            rectangle,
            // Composed from the windows' own pictures; a clean one leaves out
            // this process's windows except those the policy keeps.
            configured,
        };

        constexpr Backend(Case value) : m_value(value) {}
        constexpr operator Case() const { return m_value; }

        static const std::array<Backend, 2>& allCases();
        static std::optional<Backend> fromRawValue(QStringView rawValue);

        // The name recorded in logs and reports.
        QString rawValue() const;
        // The name shown in menus, the status line and problem reports:
        // "X11 SHM" reads the screen through shared memory, "X11 Composite"
        // has the server compose it from the windows' own pixmaps.
        QString title() const;

    private:
        Case m_value;
    };

    explicit CaptureEngine(CaptureProvider& provider, QObject* parent = nullptr);

    // Sets up, once at launch, what the first capture would otherwise wait
    // for: the provider's one pixel buffer and the clean-capture filter of
    // every display that has a number. Throws what the provider's
    // preparation and contentFilter throw.
    QCoro::Task<> prepare();
    // Once a capture is over and its editor has had time to draw, readies a
    // free pixel buffer for the next capture while the last one's stays with
    // its document, so the second capture of a session does not wait for a
    // new one. Calls within the wait make one preparation; a failure is left
    // to the capture that would need the buffer, which says so.
    void prepareNextCapture();
    static constexpr std::chrono::milliseconds nextCaptureDelay{300};

    Backend backend() const { return m_backend; }
    void setBackend(Backend backend) { m_backend = backend; }

    // Clean-capture filters by display number, only for captures that keep
    // none of the own windows. Emptied by any screen change and any failed
    // clean capture.
    const QMap<quint32, ContentFilter>& screenFilters() const { return m_screenFilters; }

    // The whole display in its native pixels. clean and policy count only
    // with the configured backend, which composes the display whether clean
    // or not. The size is checked against the image budget before anything
    // is captured.
    QCoro::Task<QImage> captureDisplay(const QScreen& screen, bool clean, CaptureWindowPolicy policy);
    // One window by its number: as captured when raw, else framed with
    // padding and a drop shadow.
    QCoro::Task<QImage> captureWindow(quint32 windowID, bool raw);
    // The clean-capture filter of a display: this process's applications
    // excluded except the windows the policy keeps.
    QCoro::Task<ContentFilter> contentFilter(const QScreen& screen, CaptureWindowPolicy policy);

private:
    CaptureProvider& m_provider;
    Backend m_backend = Backend::configured;
    QMap<quint32, ContentFilter> m_screenFilters;
    // Counts screen changes, so a filter built from a listing taken before
    // the latest change is not kept.
    quint64 m_screenChanges = 0;
    QTimer m_nextCapture;
    std::atomic<bool> m_preparingNext = false;
    // Runs the provider's work; last, so an engine that goes while a capture
    // or its preparation still runs (a quit right after the start) waits for
    // that work before anything it uses goes.
    QThreadPool m_workers;
};
