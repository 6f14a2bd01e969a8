#pragma once

#include <QLabel>

// A one-line label that cuts text too long for it at its end with an
// ellipsis; text() stays the whole text.
class StatusLabel : public QLabel {
public:
    explicit StatusLabel(const QString& text, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
