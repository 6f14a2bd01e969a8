#include "app/ApplicationChecks.h"

#include <algorithm>

namespace SelfTests {

Plan applicationPlan(DelegateFactory makeDelegate) {
    Plan plan = standardPlan();
    // The zoom checks come third: after the capture pipeline and self-capture
    // policy checks, before the arrow and crop history checks.
    const auto arrows = std::find_if(plan.groups.begin(), plan.groups.end(),
                                     [](const Group& group) { return group.name == u"checkArrowsAndCropHistory"; });
    plan.groups.insert(
        arrows, {QStringLiteral("checkZoom"), [makeDelegate](const QImage& image) { checkZoom(image, makeDelegate); }});
    // The copy recovery suite runs before the capture feedback suite.
    plan.suites.insert(plan.suites.begin(), [makeDelegate] { return runCopyRecoveryChecks(makeDelegate); });
    return plan;
}

} // namespace SelfTests
