#include "DelayedBus.h"

#include <QList>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <deque>
#include <memory>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The socket address of a D-Bus address's first unix entry; false for one
// of another kind. An abstract name starts with a zero byte.
bool socketAddress(const QByteArray& address, sockaddr_un& socket, socklen_t& length) {
    socket = {};
    socket.sun_family = AF_UNIX;
    const QByteArray entry = address.split(';').value(0);
    if (!entry.startsWith("unix:")) return false;
    for (const QByteArray& pair : entry.mid(5).split(',')) {
        const QByteArray key = pair.left(pair.indexOf('='));
        const QByteArray value = QByteArray::fromPercentEncoding(pair.mid(key.size() + 1));
        const qsizetype offset = key == "abstract" ? 1 : 0;
        if ((key != "path" && key != "abstract") || value.size() + offset >= qsizetype(sizeof socket.sun_path))
            continue;
        std::copy(value.begin(), value.end(), socket.sun_path + offset);
        length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + value.size() + (offset ? 0 : 1));
        return true;
    }
    return false;
}

// Bytes read from one end, each batch held until it is due at the other.
struct Direction {
    int from;
    int to;
    std::deque<std::pair<Clock::time_point, QByteArray>> held;
};

// A client's connection and the one made for it to the daemon, closed as it goes.
struct Link {
    Link(int client, int daemon) : out{client, daemon, {}}, in{daemon, client, {}} {}
    ~Link() {
        ::close(out.from);
        ::close(out.to);
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    Direction out;
    Direction in;
    bool open = true;
};

// Milliseconds until due, for poll: -1 for never.
int millisecondsUntil(Clock::time_point due) {
    if (due == Clock::time_point::max()) return -1;
    return int(std::max<qint64>(0, std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count()));
}

// Writes everything, the socket being blocking; false when the other end went.
bool writeAll(int socket, const QByteArray& bytes) {
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t count = ::send(socket, bytes.constData() + written, size_t(bytes.size() - written), MSG_NOSIGNAL);
        if (count <= 0) return false;
        written += count;
    }
    return true;
}

} // namespace

DelayedBus::DelayedBus(const QByteArray& target)
    : m_target(target),
      m_address("unix:abstract=vantrel-delayed-bus-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces)) {
    sockaddr_un socket;
    socklen_t length = 0;
    socketAddress(m_address, socket, length);
    // A go-between that cannot listen passes nothing on: its clients fail.
    m_listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(m_listening, reinterpret_cast<sockaddr*>(&socket), length) != 0 || ::listen(m_listening, 16) != 0) {
        ::close(m_listening);
        m_listening = -1;
    }
    if (::pipe2(m_wake, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    m_thread = std::thread([this] { run(); });
}

DelayedBus::~DelayedBus() {
    // A pipe's first byte always fits.
    static_cast<void>(::write(m_wake[1], "x", 1));
    m_thread.join();
    ::close(m_listening);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void DelayedBus::run() {
    std::vector<std::unique_ptr<Link>> links;
    for (;;) {
        // Wait for bytes, a client, the stop, or the next batch that is due.
        std::vector<pollfd> watched{{m_wake[0], POLLIN, 0}, {m_listening, POLLIN, 0}};
        Clock::time_point due = Clock::time_point::max();
        for (const auto& link : links)
            for (const Direction* direction : {&link->out, &link->in}) {
                watched.push_back({direction->from, POLLIN, 0});
                if (!direction->held.empty()) due = std::min(due, direction->held.front().first);
            }
        ::poll(watched.data(), watched.size(), millisecondsUntil(due));
        if (watched[0].revents) return;
        // Read what came, in the order the links were watched.
        std::size_t index = 2;
        for (const auto& link : links)
            for (Direction* direction : {&link->out, &link->in}) {
                if (!(watched[index++].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                char buffer[65536];
                const ssize_t count = ::recv(direction->from, buffer, sizeof buffer, 0);
                if (count <= 0)
                    link->open = false;
                else
                    direction->held.emplace_back(Clock::now() + std::chrono::milliseconds(m_delay),
                                                 QByteArray(buffer, count));
            }
        // Pass on what is due.
        for (const auto& link : links)
            for (Direction* direction : {&link->out, &link->in})
                while (link->open && !direction->held.empty() && direction->held.front().first <= Clock::now()) {
                    link->open = writeAll(direction->to, direction->held.front().second);
                    direction->held.pop_front();
                }
        std::erase_if(links, [](const std::unique_ptr<Link>& link) { return !link->open; });
        // A new client last: the links above are those that were watched.
        if (watched[1].revents & POLLIN) {
            const int client = ::accept4(m_listening, nullptr, nullptr, SOCK_CLOEXEC);
            sockaddr_un socket;
            socklen_t length = 0;
            const int daemon = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (client >= 0 && socketAddress(m_target, socket, length) &&
                ::connect(daemon, reinterpret_cast<sockaddr*>(&socket), length) == 0) {
                links.push_back(std::make_unique<Link>(client, daemon));
            } else {
                ::close(client);
                ::close(daemon);
            }
        }
    }
}
