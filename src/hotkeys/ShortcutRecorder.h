#pragma once

#include "hotkeys/Shortcut.h"

#include <QPushButton>

#include <functional>
#include <optional>

// The Settings control that shows one action's shortcut and records a new
// one: click it, press a combination, and the owner gets it through onCommit;
// Escape or moving the focus away ends recording with no change. While
// recording it takes every key press, so no menu shortcut fires. It never
// shows a recorded combination by itself: the owner saves it and sets the
// binding.
class ShortcutRecorder : public QPushButton {
public:
    explicit ShortcutRecorder(QWidget* parent = nullptr);

    const std::optional<Shortcut>& binding() const { return m_binding; }
    void setBinding(const std::optional<Shortcut>& binding);
    // The action's title, which the accessible name begins with.
    const QString& actionName() const { return m_actionName; }
    void setActionName(const QString& actionName);
    bool isRecording() const { return m_recording; }
    // The width that shows the longest of the recorder's own titles whole.
    int titlesWidth() const;

    // Starts recording, as a click does.
    void record();
    // Ends a recording as Escape does; nothing when not recording.
    void cancel();

    // Told true when recording starts and false when it ends, for any reason.
    std::function<void(bool)> onRecording;
    std::function<void(const Shortcut&)> onCommit;

protected:
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void handleKeyPress(const QKeyEvent& event);
    void stopRecording();
    void updateTitle();

    std::optional<Shortcut> m_binding;
    QString m_actionName;
    bool m_recording = false;
};
