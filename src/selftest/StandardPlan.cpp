#include "selftest/AreaSelectionChecks.h"
#include "selftest/BaseDocumentChecks.h"
#include "selftest/CapturePipelineChecks.h"
#include "selftest/FeedbackChecks.h"
#include "selftest/SelfTests.h"

namespace SelfTests {

// The check groups and suites of this build, in their fixed run order.
Plan standardPlan() {
    Plan plan;
    plan.baseChecks = checkBaseDocument;
    plan.groups.emplace_back(checkCapturePipeline);
    plan.groups.emplace_back([](const QImage&) { checkAreaSelection(); });
    plan.groups.emplace_back([](const QImage&) { checkNotchReceipt(); });
    plan.groups.emplace_back([](const QImage&) { checkCopyBursts(); });
    return plan;
}

} // namespace SelfTests
