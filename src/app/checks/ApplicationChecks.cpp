#include "app/checks/ApplicationChecks.h"

#include <algorithm>

namespace SelfTests {

Plan applicationPlan(DelegateFactory makeDelegate) {
    Plan plan = standardPlan();
    const auto pipeline = std::find_if(plan.groups.begin(), plan.groups.end(),
                                       [](const Group& group) { return group.name == u"checkCapturePipeline"; });
    plan.groups.insert(pipeline == plan.groups.end() ? plan.groups.begin() : pipeline + 1,
                       {QStringLiteral("checkSelfCapturePolicy"),
                        [makeDelegate](const QImage& image) { checkSelfCapturePolicy(image, makeDelegate); }});
    // The zoom checks come third: after the capture pipeline and self-capture
    // policy checks, before the arrow and crop history checks.
    const auto arrows = std::find_if(plan.groups.begin(), plan.groups.end(),
                                     [](const Group& group) { return group.name == u"checkArrowsAndCropHistory"; });
    plan.groups.insert(
        arrows, {QStringLiteral("checkZoom"), [makeDelegate](const QImage& image) { checkZoom(image, makeDelegate); }});
    // Copy recovery, then delivery, run after the reporting suite and before
    // the capture feedback suite, which is the last.
    plan.suites.insert(plan.suites.end() - 1, [makeDelegate] { return runCopyRecoveryChecks(makeDelegate); });
    plan.suites.insert(plan.suites.end() - 1, [makeDelegate] { return runDeliveryChecks(makeDelegate); });
    return plan;
}

} // namespace SelfTests
