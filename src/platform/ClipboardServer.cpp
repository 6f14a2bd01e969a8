#include "platform/ClipboardServer.h"

#include "platform/SelectionNotify.h"
#include "platform/XcbConnection.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A requestor that has not asked for the next chunk for this long is given up.
constexpr auto silentRequestorLimit = std::chrono::seconds(5);

// ChangeProperty's fixed part and the extra length field of a big request.
constexpr std::size_t changePropertyHeader = sizeof(xcb_change_property_request_t) + 4;

struct Atoms {
    xcb_atom_t clipboard;
    xcb_atom_t targets;
    xcb_atom_t timestamp;
    xcb_atom_t png;
    xcb_atom_t incr;
    // The property whose zero-length appends give us the server's time.
    xcb_atom_t timeProbe;
    // The type of the message that wakes the serving thread.
    xcb_atom_t wake;
};

// One transfer to a requestor. An incremental one sends its next chunk when
// the requestor has deleted the property, and a zero-length chunk ends it;
// one in a single property change (whole) ends when the requestor deletes it.
struct Transfer {
    xcb_window_t requestor;
    xcb_atom_t property;
    QByteArray data;
    qsizetype sent = 0;
    Clock::time_point deadline;
    bool whole = false;
};

} // namespace

// The serving thread's side. The atoms are fixed before the thread starts;
// the rest only the serving thread touches.
struct ClipboardServer::Loop {
    Loop(ClipboardServer& server, xcb_connection_t* connection) : server(server), connection(connection) {}

    ClipboardServer& server;
    xcb_connection_t* connection;
    Atoms atoms{};
    // When the server took the selection it holds; XCB_CURRENT_TIME when it holds none.
    xcb_timestamp_t ownedAt = XCB_CURRENT_TIME;
    std::vector<Transfer> transfers;

    // Returns false when the thread is to end.
    bool handle(const xcb_generic_event_t& event);
    void takeOwnership(xcb_timestamp_t time);
    void answer(const xcb_selection_request_event_t& request);
    void sendPng(const xcb_selection_request_event_t& request, xcb_atom_t property, const QByteArray& png);
    void sendNextChunk(const xcb_property_notify_event_t& deleted);
    void dropSelection();
    void forgetRequestor(xcb_window_t requestor);
    // Counts a PNG request (asked) or the end of its transfer.
    void countRead(bool asked);
    void giveUpSilentRequestors();
    xcb_window_t selectionOwner() const;
};

namespace {

void watchRequestor(xcb_connection_t* connection, xcb_window_t requestor, bool watch) {
    const uint32_t mask = watch ? XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY : 0;
    xcb_change_window_attributes(connection, requestor, XCB_CW_EVENT_MASK, &mask);
}

bool requestorHasTransfers(const std::vector<Transfer>& transfers, xcb_window_t requestor) {
    return std::any_of(transfers.begin(), transfers.end(),
                       [&](const Transfer& transfer) { return transfer.requestor == requestor; });
}

} // namespace

ClipboardServer::ClipboardServer(std::function<void()> onReadsChanged)
    : m_connection(std::make_unique<XcbConnection>()), m_loop(std::make_unique<Loop>(*this, m_connection->get())),
      m_onReadsChanged(std::move(onReadsChanged)) {
    xcb_connection_t* connection = m_connection->get();
    m_loop->atoms = {m_connection->atom("CLIPBOARD"),
                     m_connection->atom("TARGETS"),
                     m_connection->atom("TIMESTAMP"),
                     m_connection->atom("image/png"),
                     m_connection->atom("INCR"),
                     m_connection->atom("_VANTREL_CLIPBOARD_TIME"),
                     m_connection->atom("_VANTREL_CLIPBOARD_WAKE")};
    // Asking enables BIG-REQUESTS when the server has it, which lifts the
    // limit from 256 KB to about 16 MB.
    m_largestSingleTransfer = std::size_t(xcb_get_maximum_request_length(connection)) * 4 - changePropertyHeader;

    m_window = xcb_generate_id(connection);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_window, m_connection->root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    m_thread = std::thread([this] { serve(); });
}

ClipboardServer::~ClipboardServer() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    static_assert(sizeof(xcb_client_message_event_t) == 32);
    xcb_client_message_event_t wake{};
    wake.response_type = XCB_CLIENT_MESSAGE;
    wake.format = 32;
    wake.window = m_window;
    wake.type = m_loop->atoms.wake;
    xcb_send_event(m_connection->get(), false, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&wake));
    xcb_flush(m_connection->get());
    m_thread.join();
}

bool ClipboardServer::own(const QByteArray& png) {
    std::lock_guard ownLock(m_ownMutex);
    std::uint64_t request = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_ended) return false;
        request = ++m_requests;
        m_pendingData = png;
        m_pendingRequest = request;
    }
    // A zero-length append changes nothing but makes the server report its
    // time, which the serving thread takes the selection with: ownership at
    // CurrentTime would leave TIMESTAMP nothing true to answer.
    xcb_change_property(m_connection->get(), XCB_PROP_MODE_APPEND, m_window, m_loop->atoms.timeProbe, XCB_ATOM_INTEGER,
                        8, 0, nullptr);
    xcb_flush(m_connection->get());
    std::unique_lock lock(m_mutex);
    const bool settled = m_ownershipSettled.wait_for(
        lock, ownershipWait, [this, request] { return m_settledRequest == request || m_ended; });
    if (m_pendingRequest == request) m_pendingData.reset();
    return settled && m_settledRequest == request && m_ownershipResult;
}

std::optional<QByteArray> ClipboardServer::data() const {
    std::lock_guard lock(m_mutex);
    return m_data;
}

std::optional<ClipboardServer::Reads> ClipboardServer::reads(const QByteArray& png) const {
    std::lock_guard lock(m_mutex);
    if (!m_data || !m_data->isSharedWith(png)) return std::nullopt;
    return m_reads;
}

void ClipboardServer::serve() {
    xcb_connection_t* connection = m_connection->get();
    // xcb_wait_for_event, not a poll of the socket: the main thread's sends
    // on this connection may read our events, and libxcb wakes this wait for them.
    while (const XcbReply<xcb_generic_event_t> event{xcb_wait_for_event(connection)}) {
        if (!m_loop->handle(*event)) break;
        m_loop->giveUpSilentRequestors();
        xcb_flush(connection);
    }
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
        m_data.reset();
    }
    m_ownershipSettled.notify_all();
}

bool ClipboardServer::Loop::handle(const xcb_generic_event_t& event) {
    switch (event.response_type & ~0x80) {
    case 0: {
        // A requestor window that went away while we wrote to it.
        const auto& error = reinterpret_cast<const xcb_generic_error_t&>(event);
        if (error.error_code == XCB_WINDOW) forgetRequestor(error.resource_id);
        return true;
    }
    case XCB_CLIENT_MESSAGE: {
        const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
        if (message.window != server.m_window || message.type != atoms.wake) return true;
        std::lock_guard lock(server.m_mutex);
        return !server.m_stopping;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (notify.window == server.m_window && notify.atom == atoms.timeProbe)
            takeOwnership(notify.time);
        else if (notify.state == XCB_PROPERTY_DELETE)
            sendNextChunk(notify);
        return true;
    }
    case XCB_SELECTION_REQUEST:
        answer(reinterpret_cast<const xcb_selection_request_event_t&>(event));
        return true;
    case XCB_SELECTION_CLEAR:
        // A clear from an ownership we have since taken again is stale.
        if (reinterpret_cast<const xcb_selection_clear_event_t&>(event).selection == atoms.clipboard &&
            selectionOwner() != server.m_window)
            dropSelection();
        return true;
    case XCB_DESTROY_NOTIFY:
        forgetRequestor(reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window);
        return true;
    default:
        return true;
    }
}

void ClipboardServer::Loop::takeOwnership(xcb_timestamp_t time) {
    std::optional<QByteArray> pending;
    std::uint64_t request = 0;
    {
        std::lock_guard lock(server.m_mutex);
        pending = std::move(server.m_pendingData);
        server.m_pendingData.reset();
        request = server.m_pendingRequest;
    }
    if (!pending) return;
    xcb_set_selection_owner(connection, server.m_window, atoms.clipboard, time);
    // The server ignores the request when another program took the
    // selection later than time, so only its answer tells.
    const bool owns = selectionOwner() == server.m_window;
    ownedAt = owns ? time : XCB_CURRENT_TIME;
    {
        std::lock_guard lock(server.m_mutex);
        server.m_data = owns ? std::move(pending) : std::nullopt;
        server.m_reads = {};
        server.m_settledRequest = request;
        server.m_ownershipResult = owns;
    }
    server.m_ownershipSettled.notify_all();
}

void ClipboardServer::Loop::answer(const xcb_selection_request_event_t& request) {
    // ICCCM: a requestor that names no property wants the target as property.
    const xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;
    const std::optional<QByteArray> png = server.data();
    const bool current = png && ownedAt != XCB_CURRENT_TIME && request.owner == server.m_window &&
                         request.selection == atoms.clipboard &&
                         (request.time == XCB_CURRENT_TIME || request.time >= ownedAt);
    if (!current) {
        notifySelectionRequestor(connection, request, XCB_ATOM_NONE);
        return;
    }
    if (request.target == atoms.targets) {
        const xcb_atom_t offered[] = {atoms.targets, atoms.timestamp, atoms.png};
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                            std::size(offered), offered);
    } else if (request.target == atoms.timestamp) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER, 32, 1,
                            &ownedAt);
    } else if (request.target == atoms.png) {
        sendPng(request, property, *png);
        return;
    } else {
        notifySelectionRequestor(connection, request, XCB_ATOM_NONE);
        return;
    }
    notifySelectionRequestor(connection, request, property);
}

void ClipboardServer::Loop::sendPng(const xcb_selection_request_event_t& request, xcb_atom_t property,
                                    const QByteArray& png) {
    // The requestor's deletion of the property ends a whole transfer and
    // asks for the first chunk of an incremental one, so we must be watching
    // before it learns of the transfer.
    std::erase_if(transfers, [&](const Transfer& transfer) {
        return transfer.requestor == request.requestor && transfer.property == property;
    });
    // Counted before the sending, which waits for the X server to take it all.
    countRead(true);
    watchRequestor(connection, request.requestor, true);
    const Clock::time_point deadline = Clock::now() + silentRequestorLimit;
    if (std::size_t(png.size()) <= server.m_largestSingleTransfer) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, atoms.png, 8, png.size(),
                            png.constData());
        transfers.push_back({request.requestor, property, {}, png.size(), deadline, true});
    } else {
        const uint32_t size = png.size();
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, atoms.incr, 32, 1, &size);
        transfers.push_back({request.requestor, property, png, 0, deadline});
    }
    notifySelectionRequestor(connection, request, property);
}

void ClipboardServer::Loop::countRead(bool asked) {
    {
        std::lock_guard lock(server.m_mutex);
        ++(asked ? server.m_reads.asked : server.m_reads.done);
    }
    if (server.m_onReadsChanged) server.m_onReadsChanged();
}

void ClipboardServer::Loop::sendNextChunk(const xcb_property_notify_event_t& deleted) {
    const auto transfer = std::find_if(transfers.begin(), transfers.end(), [&](const Transfer& candidate) {
        return candidate.requestor == deleted.window && candidate.property == deleted.atom;
    });
    if (transfer == transfers.end()) return;
    if (transfer->whole) {
        const xcb_window_t requestor = transfer->requestor;
        transfers.erase(transfer);
        if (!requestorHasTransfers(transfers, requestor)) watchRequestor(connection, requestor, false);
        countRead(false);
        return;
    }
    const qsizetype length =
        std::min<qsizetype>(transfer->data.size() - transfer->sent, qsizetype(server.m_largestSingleTransfer));
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, transfer->requestor, transfer->property, atoms.png, 8,
                        length, transfer->data.constData() + transfer->sent);
    if (length > 0) {
        transfer->sent += length;
        transfer->deadline = Clock::now() + silentRequestorLimit;
        return;
    }
    // That was the closing zero-length chunk.
    const xcb_window_t requestor = transfer->requestor;
    transfers.erase(transfer);
    if (!requestorHasTransfers(transfers, requestor)) watchRequestor(connection, requestor, false);
    countRead(false);
}

void ClipboardServer::Loop::dropSelection() {
    ownedAt = XCB_CURRENT_TIME;
    std::lock_guard lock(server.m_mutex);
    server.m_data.reset();
}

void ClipboardServer::Loop::forgetRequestor(xcb_window_t requestor) {
    // A reader that went away reads no more.
    const auto ended =
        std::erase_if(transfers, [&](const Transfer& transfer) { return transfer.requestor == requestor; });
    for (std::size_t i = 0; i < ended; ++i)
        countRead(false);
}

void ClipboardServer::Loop::giveUpSilentRequestors() {
    // Checked after each event rather than on a timer: a silent requestor
    // holds nothing another transfer needs, only its copy of the data.
    const Clock::time_point now = Clock::now();
    std::vector<xcb_window_t> silent;
    std::erase_if(transfers, [&](const Transfer& transfer) {
        if (transfer.deadline > now) return false;
        silent.push_back(transfer.requestor);
        return true;
    });
    for (const xcb_window_t requestor : silent) {
        if (!requestorHasTransfers(transfers, requestor)) watchRequestor(connection, requestor, false);
        countRead(false);
    }
}

xcb_window_t ClipboardServer::Loop::selectionOwner() const {
    const XcbReply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atoms.clipboard), nullptr));
    return reply ? reply->owner : XCB_WINDOW_NONE;
}
