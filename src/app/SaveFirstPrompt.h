#pragma once

#include "app/FilePanelRequest.h"
#include "document/RenderSnapshot.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QMessageBox;
class QWidget;

// The question asked before the open image is thrown away (an update's
// restart, a benchmark run): save it as PNG first, go on without saving, or
// stop. The asker decides whether the alert and the panel are modal sheets
// or run on their own.
namespace SaveFirstPrompt {

enum class Choice { save, cancel, proceed };

struct Question {
    QString message;
    QString detail;
    // The first button, the default; then "Cancel"; then proceed.
    QString save;
    QString proceed;
};

// The alert, not yet shown; Escape is its Cancel.
QMessageBox* makeAlert(const Question& question, QWidget* parent = nullptr);
// The button the alert was closed with; cancel when none.
Choice choiceOf(const QMessageBox& alert);

// The save panel for one PNG file, proposing name in folder (empty: the
// panel's own folder); a chosen name gets ".png".
FilePanelRequest pngPanel(const QString& name, const QString& folder);

// Encodes the snapshot as PNG on a worker and puts it at path in one step,
// off the main thread within SaveFolder::writeBound; guard is the caller's,
// whose code runs after it.
QCoro::Task<> savePNG(const QObject* guard, RenderSnapshot snapshot, QString path);

} // namespace SaveFirstPrompt
