#pragma once

#include <QWidget>

#include <optional>

class QVBoxLayout;

// A vertical stack of views: each view follows the one before it at the
// stack's spacing, or at a custom spacing set for the view before it.
class SettingsStack : public QWidget {
public:
    explicit SettingsStack(int spacing, QWidget* parent = nullptr);

    // Adds a view under the last one, as wide as the stack unless an
    // alignment keeps it at its own width.
    void addView(QWidget* view, Qt::Alignment alignment = {});
    // The space between the last view added and the next one.
    void setCustomSpacingAfterLast(int spacing);

    int spacing() const { return m_spacing; }
    int viewCount() const { return int(m_views.size()); }
    QWidget* view(int index) const { return m_views.at(index); }

private:
    QVBoxLayout* m_layout;
    int m_spacing;
    std::optional<int> m_customSpacing;
    QList<QWidget*> m_views;
};
