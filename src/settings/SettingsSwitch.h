#pragma once

#include <QAbstractButton>

// A two-state switch: a rounded track, in the highlight colour when on,
// with a knob at the end that is on. Clicking or Space flips it.
class SettingsSwitch : public QAbstractButton {
public:
    explicit SettingsSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
