#pragma once

#include <QWidget>

class QScrollArea;
class SettingsStack;

// Hosts one Settings page: the window's background behind a vertical
// scroll area whose content is as wide as the view, so pages never scroll
// sideways, with the page 24 points in from every edge.
class SettingsPageView : public QWidget {
public:
    explicit SettingsPageView(SettingsStack* page, QWidget* parent = nullptr);

    QScrollArea* scrollArea() const { return m_scroll; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QScrollArea* m_scroll;
};
