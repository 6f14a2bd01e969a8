#pragma once

#include <QLabel>

// A one-line label that keeps its whole text but, narrower than the text,
// shows it shortened: in the middle by default, so both ends of a path stay
// readable, or at the end for a line of prose.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(const QString& text, int maximumWidth, Qt::TextElideMode mode = Qt::ElideMiddle,
                         QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode m_mode;
};
