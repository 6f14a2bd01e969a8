#pragma once

#include "workflow/CaptureStatus.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class CaptureDocument;
class QAction;
class QMenuBar;
class QWidget;
class ReportingShell;

// What the shell and its update controller ask of the rest of the
// application, one side per object that does the work, and what reporting
// asks of the shell; the root hands each in. Here, above the controller
// folders, so the object that answers may include it. Main thread only.

// The editor session's side.
class ShellEditor {
public:
    // Decides every menu item before a menu shows.
    virtual void validateMenus() = 0;
    // Return on the canvas runs crop, in place of any item given before.
    virtual void setCanvasCrop(QAction& crop) = 0;
    // The main menu, which the editor window holds once it is built.
    virtual void setMainMenu(QMenuBar& menuBar) = 0;
    virtual void buildEditorWindow() = 0;
    virtual void showEditorWindow() = 0;
    // The editor's status line, as EditorStatus names it.
    virtual void setStatus(const QString& text) = 0;
    // No operation and no benchmark runs.
    virtual bool idle() const = 0;
    // Any of our windows resized.
    virtual void windowDidResize() = 0;
    // An alert or a file panel is attached to the editor window.
    virtual bool showsSheet() const = 0;
    // A drag on the canvas is under way.
    virtual bool dragging() const = 0;
    // Ends any inline text or counter number edit, keeping what was typed.
    virtual void endEditingBeforeRestart() = 0;
    // The document shown, if any (as EditorStatus names it).
    virtual std::shared_ptr<CaptureDocument> shownDocument() const = 0;
    // The PNG file the shown image is saved to before an update replaces
    // it, chosen in a save panel of the editor window, as the editor's own
    // saves are, proposing name in folder (empty: the panel's own choice);
    // nothing when cancelled. Throws the sentence of a folder that did not
    // answer.
    virtual QCoro::Task<std::optional<QString>> choosePNGFile(QString name, QString folder) = 0;

protected:
    ~ShellEditor() = default;
};

// The capture controller's side: its status, and the start's warm-up.
class ShellCaptures : public CaptureStatus {
public:
    // Readies the capture buffers and overlays at start.
    virtual void prepare() = 0;

protected:
    ~ShellCaptures() = default;
};

// The reporting controller's side.
class ShellReporting {
public:
    // Starts the delivery of problem reports kept earlier.
    virtual void startDelivery() = 0;
    virtual void reportProblem() = 0;
    // Whether problem reports can be sent: the outbox's endpoints name a
    // relay.
    virtual bool canSend() = 0;
    // Settings' "Configure…": the tracker connection window, with the
    // shell's application-wide shortcuts.
    virtual void connectLinear(ReportingShell& shell) = 0;
    // Keeps an open problem report as a draft.
    virtual void keepDraft() = 0;
    // The problem-report window shows an alert or a file panel.
    virtual bool showsSheet() const = 0;

protected:
    ~ShellReporting() = default;
};

// The shell's side, which the reporting controller asks of it.
class ReportingShell {
public:
    // Gives a window the main menu's application-wide shortcuts.
    virtual void shareWindowShortcuts(QWidget& window) const = 0;
    // Shows Settings at its reporting page.
    virtual void showReportingSettings() = 0;

protected:
    ~ReportingShell() = default;
};
