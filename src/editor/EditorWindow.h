#pragma once

#include <QMainWindow>

#include <functional>

// The editor's top-level window. Closing only hides it, so the same window
// and its controls come back; it tells its owner when it is resized, stops
// being the active window and is about to close. Hidden, it keeps no drawing
// buffer.
//
// The window's menu bar answers the bare Return key (Crop Selection); a text
// input that has the keyboard focus keeps Return for itself.
class EditorWindow : public QMainWindow {
public:
    static constexpr QSize defaultSize{1100, 740};
    static constexpr QSize minimumContentSize{840, 560};

    EditorWindow();

    std::function<void()> onResize;
    std::function<void()> onResignKey;
    std::function<void()> onWillClose;

    // An open dialog of this window (an open or save panel, an alert).
    bool hasAttachedSheet() const;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
