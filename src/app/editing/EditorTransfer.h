#pragma once

#include "app/BenchmarkEditor.h"
#include "app/CommandTable.h"
#include "app/editing/EditorExport.h"
#include "app/editing/EditorImport.h"
#include "app/editing/EditorSampling.h"
#include "app/editing/EditorSaveFirst.h"
#include "app/editing/EditorTransferServices.h"

class EditorSession;

// What goes into and out of the editor, each part an object of its own:
// Open Image… and Paste Image (EditorImport), Copy, Save and Save As
// (EditorExport), the colour tool's copy (EditorSampling) and the question
// before a benchmark replaces unsaved edits (EditorSaveFirst). Sets their
// commands, takes Escape, and shows the benchmark's captures.
class EditorTransfer final : public BenchmarkEditor {
public:
    using Shared = EditorTransferServices;
    EditorTransfer(EditorSession& session, const Shared& shared);

    // Sets the transfer commands in the command table.
    void addTo(CommandTable& commands);

    EditorImport& imports() { return m_imports; }
    EditorExport& exports() { return m_exports; }
    EditorSampling& sampling() { return m_sampling; }

    // Escape on the canvas: stops a paste that waits for another program,
    // else copies first when the settings say so, then hides the editor.
    void escapeEditor();

    void askBeforeReplacing(const SaveFirstPrompt::Question& question, std::function<void()> then) override;
    void showBenchmarkCapture(const QImage& image, std::optional<double> start, const QString& captureID,
                              double captureMs) override;
    void showEditor() override;

private:
    EditorSession& m_session;
    Preferences& m_preferences;
    EditorImport m_imports;
    EditorExport m_exports;
    EditorSampling m_sampling;
    EditorSaveFirst m_saveFirst;
};
