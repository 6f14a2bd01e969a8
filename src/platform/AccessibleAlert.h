#pragma once

#include <QAccessible>
#include <QString>
#include <QWindow>

#include <chrono>
#include <optional>

// A message shown to assistive technologies only: an object of the
// application's accessibility tree whose role is alert and whose name is the
// message. Its window is never mapped, so it takes no room on the screen and
// never the keyboard focus of the user's application. Listeners on the
// accessibility bus hear it show (object:state-changed:showing) and read its
// role and name. Main thread only.
class AccessibleAlert final : public QWindow {
public:
    // How long an alert stays in the tree: a screen reader reads it as it
    // shows, and can find it there as long as the heads-up panel stays.
    static constexpr std::chrono::seconds lifetime{10};

    // Shows a new alert with this text while accessibility is on and returns
    // the accessible id of its object; nothing while it is off. The alert
    // leaves the tree after its lifetime.
    static std::optional<QAccessible::Id> post(const QString& text);

    QAccessibleInterface* accessibleRoot() const override;

private:
    explicit AccessibleAlert(const QString& text);
    void remove();

    class Interface;
    // Owned by Qt's accessibility cache, which deletes it with the window.
    Interface* m_interface;
};
