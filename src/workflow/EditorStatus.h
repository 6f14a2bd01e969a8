#pragma once

#include <QString>

#include <memory>

class CaptureDocument;

// The editor as the capture road, the error presenter and the shell read and
// write it: its status line, the document it shows, whether its window is on
// screen, and its refresh. The editor lives above this library; the editor
// session answers. Main thread only.
class EditorStatus {
public:
    virtual QString status() const = 0;
    virtual void setStatus(const QString& text) = 0;
    // The document shown, if any.
    virtual std::shared_ptr<CaptureDocument> shownDocument() const = 0;
    // The editor window is on screen.
    virtual bool editorVisible() const = 0;
    // Brings the editor's controls and menus up to date with its state.
    virtual void refreshEditor() = 0;

protected:
    ~EditorStatus() = default;
};
