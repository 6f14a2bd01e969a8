#pragma once

#include "workflow/FrameTicker.h"

#include <QColor>
#include <QObject>
#include <QPointer>

class MenuAcknowledgementView;
class QSystemTrayIcon;

// Shows a menu acknowledgement in a tray icon. A tray icon cannot host an
// animated view, so every frame is drawn into a fresh icon pixmap, outlined,
// and set on the tray icon. The binding takes over the view's onChange.
class TrayAcknowledgement : public QObject {
public:
    // The tray's icon size in points.
    static constexpr int iconSide = 22;

    TrayAcknowledgement(MenuAcknowledgementView& view, QSystemTrayIcon& trayIcon, QObject* parent = nullptr);

    // Icons set on the tray icon so far.
    int iconChanges() const { return m_iconChanges; }
    // The colour symbols and a brand glyph are drawn in: our text colour.
    static QColor inkColour();
    // The outline around them, which keeps them visible on a panel as light
    // or as dark as the ink: our background colour.
    static QColor outlineColour();

private:
    void drawFrame();

    MenuAcknowledgementView& m_view;
    QPointer<QSystemTrayIcon> m_trayIcon;
    FrameTicker m_ticker;
    int m_iconChanges = 0;
};
