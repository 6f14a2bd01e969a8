#pragma once

// The usage-analytics consent question, shown as a modal alert; true when the
// user chose "Share Analytics". The application hands it to Analytics as its
// consent alert.
bool askForAnalyticsConsent();
