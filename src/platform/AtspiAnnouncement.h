#pragma once

#include <QAccessible>
#include <QString>

// The accessibility bus's announcement event (object:announcement): a text
// for screen readers to speak whatever has the focus, with how urgently.
namespace AtspiAnnouncement {

// The bus's live-region values.
enum class Politeness { polite = 1, assertive = 2 };

// Sends the event from the accessible object with this id, on the
// connection through which Qt's bridge serves this application on the bus:
// listeners take the sender for the application and ask it about the
// object. Does nothing while the bridge has no connection; never waits.
void send(QAccessible::Id source, const QString& text, Politeness politeness);

} // namespace AtspiAnnouncement
