#pragma once

#include <QString>
#include <QToolButton>

// One tool of the editor's tool rail: an image-only toggle that shows its
// symbol in the accent colour on a soft accent plate while on, and in the
// text colour while off.
class ToolRailButton : public QToolButton {
public:
    // symbol: the name of its image in our symbol set.
    ToolRailButton(const QString& symbol, const QString& title, QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
};
