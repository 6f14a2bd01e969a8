/*
 * Runs a push button as a small state machine around one flag, m_recording, which decides whether
 * key events are captured or passed on to QPushButton. A click enters recording; a press is then
 * checked for Escape, next for a lone modifier, and last handed to Shortcut::fromKeyEvent. Only a
 * combination that function accepts reaches onCommit, while a refused one leaves recording on for
 * another try.
 */
#include "hotkeys/ShortcutRecorder.h"

#include "hotkeys/KeyCodes.h"
#include "platform/ModifierKeys.h"

#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionButton>

namespace {

// Compared with a key position, so Escape cancels whatever the layout or the modifiers held with
// it.
constexpr quint32 escapeKeyCode = 53;

const QString recordingTitle = QStringLiteral("Press keys…");
const QString unboundTitle = QStringLiteral("Record shortcut");
const QString needsModifierTitle = QStringLiteral("Include Ctrl, Alt or Meta");

} // namespace

ShortcutRecorder::ShortcutRecorder(QWidget* parent) : QPushButton(parent) {
    connect(this, &QPushButton::clicked, this, [this] { record(); });
    updateTitle();
}

int ShortcutRecorder::titlesWidth() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    int widest = 0;
    for (const QString& title : {recordingTitle, unboundTitle, needsModifierTitle}) {
        // The style adds its frame and padding to the text size, so the result holds for the
        // current font and style only.
        option.text = title;
        // Measured as the button measures its own title.
        const QSize content = fontMetrics().size(Qt::TextShowMnemonic, title);
        widest = std::max(widest, style()->sizeFromContents(QStyle::CT_PushButton, &option, content, this).width());
    }
    return widest;
}

void ShortcutRecorder::setBinding(const std::optional<Shortcut>& binding) {
    m_binding = binding;
    updateTitle();
}

void ShortcutRecorder::setActionName(const QString& actionName) {
    m_actionName = actionName;
    updateTitle();
}

void ShortcutRecorder::record() {
    // Key presses go to the focused widget, and losing focus is what ends an abandoned recording.
    setFocus(Qt::OtherFocusReason);
    m_recording = true;
    if (onRecording) onRecording(true);
    updateTitle();
}

void ShortcutRecorder::cancel() {
    if (m_recording) stopRecording();
}

bool ShortcutRecorder::event(QEvent* event) {
    if (m_recording && event->type() == QEvent::ShortcutOverride) {
        // Claims the press, so it arrives here instead of firing a shortcut.
        event->accept();
        return true;
    }
    if (m_recording && event->type() == QEvent::KeyPress) {
        // Handled here, before Tab could move the focus.
        handleKeyPress(static_cast<const QKeyEvent&>(*event));
        return true;
    }
    return QPushButton::event(event);
}

void ShortcutRecorder::handleKeyPress(const QKeyEvent& event) {
    if (KeyCodes::virtualKeyCode(event.nativeScanCode()) == escapeKeyCode) {
        stopRecording();
        return;
    }
    // A modifier pressed on its own is part of a combination still being formed.
    if (isModifierKey(event.key())) return;
    const std::optional<Shortcut> shortcut = Shortcut::fromKeyEvent(event);
    if (!shortcut) {
        // Stays until the next updateTitle; m_recording is still true, so the next press is tried
        // afresh.
        setText(needsModifierTitle);
        return;
    }
    // Recording ends first, so onCommit runs with isRecording() false and onRecording(false)
    // already told.
    stopRecording();
    if (onCommit) onCommit(*shortcut);
}

void ShortcutRecorder::focusOutEvent(QFocusEvent* event) {
    if (m_recording) stopRecording();
    QPushButton::focusOutEvent(event);
}

void ShortcutRecorder::stopRecording() {
    // Cleared before the title is rebuilt from it, and before onRecording, from which a call to
    // cancel() then does nothing.
    m_recording = false;
    updateTitle();
    if (onRecording) onRecording(false);
}

void ShortcutRecorder::updateTitle() {
    const QString title = m_recording ? recordingTitle : m_binding ? m_binding->display() : unboundTitle;
    setText(title);
    setToolTip(m_recording ? QStringLiteral("Press a key combination. Escape cancels.")
                           : QStringLiteral("Click to record a shortcut."));
    // With the name "Area" and no binding, this reads "Area shortcut, Record shortcut".
    setAccessibleName(m_actionName.isEmpty() ? title : m_actionName + QStringLiteral(" shortcut, ") + title);
}
