#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Draws frames of an animated picture: one at once on every kick, then one
// per display refresh for as long as the picture says it moves.
class FrameTicker : public QObject {
public:
    FrameTicker(std::function<bool()> isAnimating, std::function<void()> drawFrame, QObject* parent = nullptr);

    void kick();

private:
    void tick();

    std::function<bool()> m_isAnimating;
    std::function<void()> m_drawFrame;
    QTimer m_timer;
};
