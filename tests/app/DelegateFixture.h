#pragma once

#include "AnalyticsHarness.h"
#include "TestSupport.h"
#include "app/AppDelegate.h"
#include "platform/Clock.h"
#include "platform/EmptyDesktop.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>

// A delegate over a private settings suite and a recording analytics
// instance that the user has agreed to.
struct DelegateFixture {
    explicit DelegateFixture(bool registerGlobally = false, std::unique_ptr<CaptureProvider> provider = {}) {
        harness.analytics.start();
        harness.analytics.setEnabled(true);
        harness.events.clear();
        if (!provider) provider = std::make_unique<EmptyDesktop>();
        delegate = std::make_unique<AppDelegate>(AppDelegate::Services{.provider = std::move(provider),
                                                                       .defaults = harness.defaults,
                                                                       .registerGlobally = registerGlobally,
                                                                       .analytics = &harness.analytics});
    }

    // Opens an area selection over a plain snapshot of the primary display,
    // as an area capture does once it has read the screen, under a token of
    // the gate; the task ends as the selection does.
    QCoro::Task<CaptureOutcome> openAreaSelection() {
        QScreen* screen = QGuiApplication::primaryScreen();
        const QSize pixels = screen->geometry().size() * screen->devicePixelRatio();
        const std::optional<QUuid> token = delegate->operations.begin();
        return delegate->capturing().workflow().selectArea({TestSupport::solidImage(pixels.width(), pixels.height())},
                                                           {screen}, Clock::systemUptime(), token.value_or(QUuid()),
                                                           false, std::nullopt);
    }

    // The usage events recorded so far, without session starts.
    QStringList events() const {
        QStringList names;
        for (const auto& event : harness.withoutSessions())
            names.append(event.name);
        return names;
    }

    AnalyticsHarness harness;
    std::unique_ptr<AppDelegate> delegate;
};
