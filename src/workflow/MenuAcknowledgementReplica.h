#pragma once

#include "workflow/FrameTicker.h"
#include "workflow/MenuAcknowledgementView.h"

#include <QWidget>

// A widget showing its own menu acknowledgement, for watching the symbols
// closely away from the tray.
class MenuAcknowledgementReplica : public QWidget {
public:
    MenuAcknowledgementReplica(Scheduler& scheduler, const QImage& brand, double pointSize, QWidget* parent = nullptr);

    MenuAcknowledgementView& view() { return m_view; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MenuAcknowledgementView m_view;
    FrameTicker m_ticker;
};
