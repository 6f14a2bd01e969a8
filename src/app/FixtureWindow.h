#pragma once

#include <QWidget>

#include <functional>

class FixtureView;

// The live test screen's window: a live FixtureView that redraws only while
// the window is on screen. Closing hides it, to be shown again.
class FixtureWindow : public QWidget {
public:
    FixtureWindow();

    FixtureView* view() const { return m_view; }
    std::function<void()> onResize;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    FixtureView* m_view;
};
