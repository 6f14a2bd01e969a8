/*
 * Forwards a line edit's signals and its Escape key to optional callbacks, and parses the typed
 * number.
 */
#include "editor/CounterNumberField.h"

#include <QKeyEvent>
#include <QLineEdit>

CounterNumberField::CounterNumberField(QLineEdit* field) : QObject(field) {
    field->installEventFilter(this);
    // textEdited fires for the user's typing but not for setText, so filling the field from code
    // does not begin an edit.
    connect(field, &QLineEdit::textEdited, this, [this] {
        if (onBegin) onBegin();
    });
    connect(field, &QLineEdit::returnPressed, this, [this] {
        if (onReturn) onReturn();
    });
    connect(field, &QLineEdit::editingFinished, this, [this] {
        if (onEnd) onEnd();
    });
}

std::optional<int> CounterNumberField::parse(const QString& text) {
    const QString trimmed = text.trimmed();
    const qsizetype sign = trimmed.startsWith(u'+') || trimmed.startsWith(u'-') ? 1 : 0;
    // Blank text or a lone sign has no digits: "-" gives 1 and 1.
    if (sign == trimmed.size()) return std::nullopt;
    for (qsizetype i = sign; i < trimmed.size(); ++i)
        if (trimmed[i] < u'0' || trimmed[i] > u'9') return std::nullopt;
    bool ok = false;
    // Digits alone can still overflow: 3000000000 fails here.
    const int number = trimmed.toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return number;
}

bool CounterNumberField::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (onEscape) onEscape();
        // Escape is consumed even without a callback.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
