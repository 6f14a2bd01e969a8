#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLineEdit;

// The counter number field's editing: when the typing begins, Return,
// Escape, and the end of the edit (Return or the focus leaving).
class CounterNumberField : public QObject {
public:
    explicit CounterNumberField(QLineEdit* field);

    // A whole decimal number (an optional sign, then digits) once white space
    // is trimmed; nothing for anything else.
    static std::optional<int> parse(const QString& text);

    std::function<void()> onBegin;
    std::function<void()> onReturn;
    std::function<void()> onEscape;
    std::function<void()> onEnd;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
