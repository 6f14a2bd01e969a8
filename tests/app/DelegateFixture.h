#pragma once

#include "AnalyticsHarness.h"
#include "app/AppDelegate.h"
#include "platform/EmptyDesktop.h"

#include <QStringList>

#include <memory>

// A delegate over a private settings suite and a recording analytics
// instance that the user has agreed to.
struct DelegateFixture {
    explicit DelegateFixture(bool registerGlobally = false, std::unique_ptr<CaptureProvider> provider = {}) {
        harness.analytics.start();
        harness.analytics.setEnabled(true);
        harness.events.clear();
        if (!provider) provider = std::make_unique<EmptyDesktop>();
        delegate = std::make_unique<AppDelegate>(
            AppDelegate::Services{std::move(provider), harness.defaults, registerGlobally, &harness.analytics});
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
