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

// Locks the login keyring through the Secret Service's own Lock method.
void lock();

// The keyring daemon stopped (SIGSTOP) for as long as this lives: it keeps its
// name on the bus and answers nothing, as a hung keyring would.
class Stopped {
public:
    Stopped();
    ~Stopped();
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;

private:
    unsigned m_pid = 0;
};

// The tracker key item's attributes, as secret-tool takes them.
QStringList itemAttributes();
// The tracker key as any other program reads it from the keyring.
QByteArray lookedUp();
// How many tracker key items the keyring holds.
int itemCount();

} // namespace TestKeyring
