#pragma once

#include "app/LaunchMode.h"

#include "analytics/AnalyticsService.h"
#include "reporting/ReportingEndpoints.h"

#include <QStringList>

#include <functional>

// Sets up the run of a command-line mode, which takes over the whole run: the
// check and verification runs end the process themselves, the previews stay
// up until the user quits.
void runLaunchMode(LaunchMode mode, const QStringList& arguments);

// Where "--reporting-verify" sends its report: the build's relay. Only a test
// program of our own replaces it (with a local relay); the application never
// reads another address.
inline std::function<ReportingEndpoints()> reportingVerificationEndpoints = &ReportingEndpoints::fromBuild;

// Where "--analytics-verify" sends its events: the build's analytics
// service, replaced the same way by a test program only.
inline std::function<AnalyticsService()> analyticsVerificationService = &AnalyticsService::fromBuild;
