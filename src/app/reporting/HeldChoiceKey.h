#pragma once

#include <QObject>

// The key that chose a row in a pop-up list, from its press to its release:
// meanwhile its presses reach nothing of the application and no shortcut has
// them. That covers the press itself when it comes back late, as it does
// while an assistive technology listens (Qt's accessibility bridge holds
// each key event until the registry has answered for it, and then posts it
// to the window, long after the list closed), and the presses of a held
// key's repeat. The release ends the hold. Main thread only.
class HeldChoiceKey final : public QObject {
public:
    // Holds key (a Qt::Key) until its release.
    void hold(int key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_key = 0;
};
