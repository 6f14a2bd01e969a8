/*
 * Stacks rows in a vertical layout; addRow makes the stack the row's parent and leaves its width
 * unstretched.
 */
#include "editor/InspectorStack.h"

#include <QVBoxLayout>

InspectorStack::InspectorStack(QWidget* parent) : QWidget(parent), m_rows(new QVBoxLayout(this)) {
    m_rows->setSpacing(14);
    m_rows->setContentsMargins(18, 20, 18, 20);
    m_rows->setAlignment(Qt::AlignTop | Qt::AlignLeading);
}

void InspectorStack::addRow(QWidget* row) { m_rows->addWidget(row, 0, Qt::AlignLeading); }
