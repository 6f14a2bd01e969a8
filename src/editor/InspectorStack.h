#pragma once

#include <QWidget>

class QVBoxLayout;

// The inspector column's content: rows stacked from the top, aligned to the
// leading edge, 14 points apart, inside 20/18-point insets.
class InspectorStack : public QWidget {
public:
    explicit InspectorStack(QWidget* parent = nullptr);

    void addRow(QWidget* row);
    QVBoxLayout* rows() const { return m_rows; }

private:
    QVBoxLayout* m_rows;
};
