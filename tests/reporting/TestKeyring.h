#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The desktop keyring of a test that runs in a D-Bus session of its own
// (ctest's SESSION_BUS), and other programs' view of it.
namespace TestKeyring {

// Runs program with arguments and input; expects it to end with status 0
// and returns what it printed.
QByteArray run(const QString& program, const QStringList& arguments, const QByteArray& input = {});

// Starts a keyring daemon on the session bus and unlocks its login keyring
// with a password given on its standard input; returns once it answers.
// Fails the test when there is no session bus or no daemon comes up.
void start();

// The tracker key item's attributes, as secret-tool takes them.
QStringList itemAttributes();
// The tracker key as any other program reads it from the keyring.
QByteArray lookedUp();
// How many tracker key items the keyring holds.
int itemCount();

} // namespace TestKeyring
