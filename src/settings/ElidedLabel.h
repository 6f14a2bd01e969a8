#pragma once

#include <QLabel>

// A one-line label that keeps its whole text but, narrower than the text,
// shows it shortened in the middle, so both ends of a path stay readable.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(const QString& text, int maximumWidth, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
