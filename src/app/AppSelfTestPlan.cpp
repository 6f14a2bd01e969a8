#include "app/AppChecks.h"

#include "selftest/SelfTests.h"

#include <algorithm>

namespace SelfTests {

Plan appSelfTestPlan() {
    Plan plan = standardPlan();
    const auto pipeline = std::find_if(plan.groups.begin(), plan.groups.end(),
                                       [](const Group& group) { return group.name == u"checkCapturePipeline"; });
    plan.groups.insert(pipeline == plan.groups.end() ? plan.groups.begin() : pipeline + 1,
                       {QStringLiteral("checkSelfCapturePolicy"), checkSelfCapturePolicy});
    // The capture feedback suite is always the last one; delivery comes before it.
    plan.suites.insert(plan.suites.empty() ? plan.suites.end() : plan.suites.end() - 1, runDeliveryChecks);
    return plan;
}

} // namespace SelfTests
