#pragma once

#include "workflow/CaptureFeedbackController.h"

#include <QCoro/QCoroTask>

class NotchReceiptPanel;
struct NotchReceiptGeometry;

namespace SelfTests {

// The capture feedback's live behaviour, the run's last suite: the menu
// animation checks, then an unattached controller (a menu-only
// acknowledgement, unchanged notices, an older timer, the expiry, a reset)
// and, when there is a usable notch, the receipt through its whole life.
// Prints "Passed N checks including capture feedback". Adds 12 checks
// without a notch and 26 with one; throws the first failure, leaving the
// controller reset. services: the real ones in the run; tests give a manual
// scheduler or a simulated notch.
QCoro::Task<> runCaptureFeedbackChecks(CaptureFeedbackController::Services services);

// The receipt's symbol keeps its drawing room and a clearance below the
// notch: one check. Throws "Receipt symbol view missing", uncounted, when
// there is no receipt window or it holds no receipt view.
void checkReceiptSymbolSpace(const NotchReceiptPanel* window, const NotchReceiptGeometry& geometry);

} // namespace SelfTests
