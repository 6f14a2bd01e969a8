/*
 * Keeps the layout's own spacing at 0 and inserts each gap by hand, so that single gaps can
 * differ.
 */
#include "settings/SettingsStack.h"

#include <QVBoxLayout>

SettingsStack::SettingsStack(int spacing, QWidget* parent)
    : QWidget(parent), m_layout(new QVBoxLayout(this)), m_spacing(spacing) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void SettingsStack::addView(QWidget* view, Qt::Alignment alignment) {
    if (!m_views.isEmpty()) m_layout->addSpacing(m_customSpacing.value_or(m_spacing));
    // A custom spacing serves one gap only; the next falls back to m_spacing.
    m_customSpacing.reset();
    m_layout->addWidget(view, 0, alignment);
    m_views.append(view);
}

void SettingsStack::setCustomSpacingAfterLast(int spacing) { m_customSpacing = spacing; }
