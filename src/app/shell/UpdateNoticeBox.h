#pragma once

class QMessageBox;
class QWidget;
struct UpdateNotice;

namespace UpdateNoticeBox {

// The window that shows notice: a plain notice the user dismisses, not an
// error, deleted when closed.
QMessageBox* make(const UpdateNotice& notice, QWidget* parent);

} // namespace UpdateNoticeBox
