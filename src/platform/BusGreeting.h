#pragma once

#include <QByteArray>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

struct DBusConnection;
struct DBusError;

// A message bus asked, within a bound, whether it answers at all: a daemon
// that is stopped takes connections and never greets them, and libdbus and
// QtDBus would then wait for it for 25 s or more.
namespace BusGreeting {

enum class Greeting { answered, refused, silent };

// A private connection to the bus at address that the bus has greeted
// (Hello) within bound, the connection's own handshake included; null
// otherwise, with the reason in greeting. The caller closes it.
DBusConnection* open(const QByteArray& address, std::chrono::milliseconds bound, Greeting& greeting);

// Closes and drops a connection from open.
void close(DBusConnection* connection);

// Whether a question's error says that no answer came in time.
bool isSilence(const DBusError& error);

// Whether the bus at address greets a connection within bound.
Greeting greet(const QByteArray& address, std::chrono::milliseconds bound);

// Runs ask on a thread of its own and waits for it at most bound and a
// little slack: libdbus gives up at bound, but a connection that blocks
// before that (a daemon whose backlog is full) is left to its thread.
// Nothing when it did not end in time.
template <typename Answer>
std::optional<Answer> within(std::chrono::milliseconds bound, std::function<Answer()> ask) {
    auto answer = std::make_shared<std::promise<Answer>>();
    std::future<Answer> answered = answer->get_future();
    std::thread asking([answer, ask = std::move(ask)] { answer->set_value(ask()); });
    constexpr std::chrono::milliseconds slack{500};
    if (answered.wait_for(bound + slack) != std::future_status::ready) {
        asking.detach();
        return std::nullopt;
    }
    asking.join();
    return answered.get();
}

} // namespace BusGreeting
