#pragma once

#include <QToolButton>

// A tool button that opens its menu on press and shows only its text: the
// style's menu arrow would not fit beside the dots. Drawn by the style with
// the application's palette, so it follows a change of appearance.
class MenuDotsButton : public QToolButton {
public:
    explicit MenuDotsButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
