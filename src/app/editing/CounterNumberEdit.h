#pragma once

#include <QUuid>

#include <optional>
#include <utility>

class EditorSession;

// The inspector's counter number field: typing there edits the number of
// the selected counter, or the next counter's without one, and the edit
// takes effect once the field lets go of the keyboard.
class CounterNumberEdit {
public:
    // What is being edited: (document, counter).
    using Target = std::pair<QUuid, std::optional<QUuid>>;

    explicit CounterNumberEdit(EditorSession& session);

    // Follows the field's editing; once, as the editor window is built.
    void connectField();
    const std::optional<Target>& target() const { return m_target; }
    // Ends the edit with the number typed; a number out of range is said in
    // the status line and changes nothing.
    void commit();

private:
    EditorSession& m_session;
    std::optional<Target> m_target;
};
