#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

// xclip, the other application of the clipboard tests. The event loop runs
// while it works, so this application can answer its requests for the
// selection it owns.
namespace Xclip {

// Runs xclip with arguments and returns what it printed.
QByteArray run(const QStringList& arguments, const QByteArray& input = {});
// The CLIPBOARD's targets, without the protocol targets every owner offers.
QSet<QString> offeredTargets();

} // namespace Xclip
