#pragma once

#include <optional>

// The usage-analytics consent question, shown as a modal alert: true when the
// user chose "Share Analytics", false for "Not Now" (Escape and closing the
// alert choose it too), nothing when the alert ended without an answer, as
// when the application is told to quit. The application hands it to
// Analytics as its consent alert.
std::optional<bool> askForAnalyticsConsent();
