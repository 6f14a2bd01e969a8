/*
 * Keeps the text and kind behind one label and updates them together. Both show and append end in
 * write, which stores the new value before it sets the label. The hold is tested in show alone, so
 * append also reaches a held line.
 */
#include "app/editing/EditorStatusLine.h"

#include <QLabel>
#include <QSizePolicy>

EditorStatusLine::EditorStatusLine()
    : m_label(new QLabel), m_shown{QStringLiteral("Ready. Capture a screen or open the test image."), Kind::message} {
    m_label->setText(m_shown.text);
    m_label->setTextFormat(Qt::PlainText);
    // The status line takes the room the zoom buttons leave and shows the
    // whole of a long message on more lines.
    m_label->setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    m_label->setSizePolicy(policy);
}

QLabel* EditorStatusLine::label() const { return m_label; }

void EditorStatusLine::show(Shown shown) {
    // Messages and opening notices still get through while the line is held.
    if (m_held && shown.kind == Kind::readout) return;
    write(std::move(shown));
}

void EditorStatusLine::append(const QString& more) { write({m_shown.text + more, m_shown.kind}); }

void EditorStatusLine::write(Shown shown) {
    m_shown = std::move(shown);
    m_label->setText(m_shown.text);
    if (m_shown.kind == Kind::readout)
        m_label->setToolTip(
            QStringLiteral("100% matches the original on-screen size. Copy and Save keep the full image resolution."));
}
