#include "app/reporting/HeldChoiceKey.h"

#include <QCoreApplication>
#include <QKeyEvent>

void HeldChoiceKey::hold(int key) {
    if (m_key == 0) QCoreApplication::instance()->installEventFilter(this);
    m_key = key;
}

bool HeldChoiceKey::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != m_key) return false;
    if (type == QEvent::KeyRelease) {
        // A repeat's release is followed by its press.
        if (!key->isAutoRepeat()) {
            m_key = 0;
            QCoreApplication::instance()->removeEventFilter(this);
        }
        return false;
    }
    // A shortcut override taken is one no shortcut has.
    event->accept();
    return true;
}
