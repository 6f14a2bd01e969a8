#pragma once

#include "settings/FolderPanel.h"

#include <QFileDialog>

#include <QCoro/QCoroTask>

#include <exception>

class QLineEdit;

// Qt's widget panel for a folder, where no desktop portal takes the
// question: window-modal over its parent. Choosing looks at the typed
// folder off the main thread (SaveFolder::look), not on it as Qt's own
// accept does: a folder is chosen, a name that is none is named so, and a
// folder that does not answer ends the panel with its sentence (failure).
// What the panel does as the user types and moves through folders is Qt's,
// on the main thread.
class FallbackFolderPanel final : public QFileDialog {
public:
    FallbackFolderPanel(const FolderPanel::Request& request, QWidget* parent);

    // The folder chosen, once accepted.
    const QString& chosen() const { return m_chosen; }
    // Why the panel ended without a folder: one that did not answer; null
    // when cancelled.
    std::exception_ptr failure() const { return m_failure; }

    void accept() override;

private:
    QCoro::Task<> check(QString typed);
    QLineEdit* nameField() const;

    bool m_checking = false;
    QString m_chosen;
    std::exception_ptr m_failure;
};
