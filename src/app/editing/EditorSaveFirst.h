#pragma once

#include "app/SaveFirstPrompt.h"
#include "app/editing/DocumentState.h"
#include "app/editing/EditorTransferServices.h"
#include "document/RenderSnapshot.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>

class EditorExport;
class EditorSession;

// Before something the user did not open replaces the document (a benchmark
// run): with unsaved edits, asks as a sheet of the editor whether to save a
// PNG first.
class EditorSaveFirst : public QObject {
public:
    EditorSaveFirst(EditorSession& session, EditorExport& exports, const EditorTransferServices& services);

    // then runs once the document may go: at once without unsaved edits, on
    // proceed, or once the PNG is saved; Cancel, a cancelled panel or a
    // failed save leave everything as it was.
    void askBeforeReplacing(const SaveFirstPrompt::Question& question, std::function<void()> then);

private:
    // The save chosen in askBeforeReplacing's question.
    QCoro::Task<> saveBeforeReplacing(SaveFirstPrompt::Question question, std::function<void()> then);
    static QCoro::Task<> runSaveBeforeReplacing(EditorSaveFirst* self, QUuid token, RenderSnapshot snapshot,
                                                QString path, DocumentState noted, SaveFirstPrompt::Question question,
                                                std::function<void()> then);

    EditorSession& m_session;
    EditorExport& m_exports;
    OperationGate& m_gate;
    Preferences& m_preferences;
    OperationErrors& m_errors;
};
