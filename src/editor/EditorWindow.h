#pragma once

#include <QMainWindow>

#include <functional>

// The editor's top-level window. Closing only hides it, so the same window,
// its native window and its controls come back; it tells its owner when it
// is resized, stops being the active window and is about to close. Hidden
// for a while, it gives back its drawing buffer.
class EditorWindow : public QMainWindow {
public:
    static constexpr QSize defaultSize{1100, 740};
    static constexpr QSize minimumContentSize{840, 560};

    EditorWindow();

    std::function<void()> onResize;
    std::function<void()> onResignKey;
    std::function<void()> onWillClose;
    // Once the window has stayed hidden for a while and given back its
    // drawing buffer: what else it drew with may go too.
    std::function<void()> onLongHidden;

    // An open dialog of this window (an open or save panel, an alert).
    bool hasAttachedSheet() const;

    // Shows the window in front of the others, out of the minimised state,
    // and makes it the window the keyboard and the menu shortcuts go to.
    void bringToFront();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
