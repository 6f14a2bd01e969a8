/*
 * Assembles the self-test plan: one base check, a list of named groups that take the test image,
 * and a list of suites. Nothing runs here; the plan only holds callables for its user to invoke.
 * The order of the push_back calls is the order in the lists.
 */
#include "selftest/AnalyticsChecks.h"
#include "selftest/AreaSelectionChecks.h"
#include "selftest/BaseDocumentChecks.h"
#include "selftest/CanvasChecks.h"
#include "selftest/CapturePipelineChecks.h"
#include "selftest/ColourChecks.h"
#include "selftest/FeedbackChecks.h"
#include "selftest/FeedbackSuite.h"
#include "selftest/ReportingSuite.h"
#include "selftest/SelfTests.h"
#include "selftest/SupportReportChecks.h"

namespace SelfTests {

// The check groups and suites of this build, in their fixed run order.
Plan standardPlan() {
    Plan plan;
    plan.baseChecks = checkBaseDocument;
    // The name is typed by hand beside the function and nothing ties the two together, so a rename
    // has to change both.
    plan.groups.push_back({QStringLiteral("checkCapturePipeline"), checkCapturePipeline});
    plan.groups.push_back({QStringLiteral("checkArrowsAndCropHistory"), checkArrowsAndCropHistory});
    plan.groups.push_back({QStringLiteral("checkTextAnnotations"), checkTextAnnotations});
    plan.groups.push_back({QStringLiteral("checkTextResizeAndCursors"), checkTextResizeAndCursors});
    plan.groups.push_back({QStringLiteral("checkMarkup"), checkMarkup});
    plan.groups.push_back({QStringLiteral("checkCounters"), checkCounters});
    plan.groups.push_back({QStringLiteral("checkShapesAndSpotlight"), checkShapesAndSpotlight});
    plan.groups.push_back({QStringLiteral("checkShiftConstraints"), checkShiftConstraints});
    plan.groups.push_back({QStringLiteral("checkColourSampling"), checkColourSampling});
    plan.groups.push_back({QStringLiteral("checkColourHover"), checkColourHover});
    // Checks that need no image are wrapped in a lambda that ignores it, which gives them the same
    // signature as the other groups.
    plan.groups.push_back({QStringLiteral("checkSupportReports"), [](const QImage&) { checkSupportReports(); }});
    plan.groups.push_back({QStringLiteral("checkAreaSelection"), [](const QImage&) { checkAreaSelection(); }});
    plan.groups.push_back({QStringLiteral("checkNotchReceipt"), [](const QImage&) { checkNotchReceipt(); }});
    plan.groups.push_back({QStringLiteral("checkCopyBursts"), [](const QImage&) { checkCopyBursts(); }});
    plan.groups.push_back({QStringLiteral("checkAnalytics"), checkAnalytics});
    plan.suites.push_back(runReportingChecks);
    // The lambda puts off creating the system services until the suite is run, so building a plan
    // does not touch them.
    plan.suites.push_back([] { return runCaptureFeedbackChecks(CaptureFeedbackController::Services::system()); });
    return plan;
}

} // namespace SelfTests
