#pragma once

#include "app/FilePanelRequest.h"

#include <QFileDialog>

#include <QCoro/QCoroTask>

#include <exception>

class QLineEdit;

// Qt's widget panel, where no desktop portal takes the question: window-
// modal over its parent. Accepting looks at the typed file off the main
// thread (ChosenFile::look), not on it as Qt's own accept does: a typed
// folder is gone into, an open's missing file is named, a save's name gets
// its extension (FilePanelRequest::named) and a file of that name is asked
// about before it is replaced; a folder that does not answer ends the panel
// with its sentence (failure). What the panel does as the user types and
// moves through folders is Qt's, on the main thread.
class FallbackFilePanel final : public QFileDialog {
public:
    FallbackFilePanel(const FilePanelRequest& request, QWidget* parent);

    // The file chosen, once accepted.
    const QString& chosen() const { return m_chosen; }
    // Why the panel ended without a file: a folder that did not answer;
    // null when cancelled.
    std::exception_ptr failure() const { return m_failure; }

    void accept() override;

private:
    QCoro::Task<> check(QString typed);
    // The typed name as a path, made whole without looking at any folder.
    QString typedPath() const;
    QLineEdit* nameField() const;

    FilePanelRequest m_request;
    bool m_checking = false;
    QString m_chosen;
    std::exception_ptr m_failure;
};
