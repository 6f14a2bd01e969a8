#include "XRequestCounter.h"

#include "TestSupport.h"

#include <QTest>

#include <xcb/record.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The categories of recorded data this counter reads.
constexpr quint8 fromClient = 1;
constexpr quint8 endOfData = 3;
constexpr quint8 startOfData = 4;

} // namespace

XRequestCounter::XRequestCounter(const QList<QByteArray>& extensions) {
    m_control = xcb_connect(nullptr, nullptr);
    m_data = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_control) || xcb_connection_has_error(m_data)) return;
    const Reply<xcb_record_query_version_reply_t> version(
        xcb_record_query_version_reply(m_control, xcb_record_query_version(m_control, 1, 13), nullptr), &std::free);
    if (!version) return;

    std::vector<xcb_record_range_t> ranges;
    // The mark that sync() sends, a request nobody else sends.
    xcb_record_range_t mark{};
    mark.core_requests = {XCB_NO_OPERATION, XCB_NO_OPERATION};
    ranges.push_back(mark);
    for (const QByteArray& name : extensions) {
        const Reply<xcb_query_extension_reply_t> extension(
            xcb_query_extension_reply(m_control, xcb_query_extension(m_control, name.size(), name.constData()),
                                      nullptr),
            &std::free);
        if (!extension || !extension->present) continue;
        m_majors[name] = extension->major_opcode;
        xcb_record_range_t range{};
        range.ext_requests.major = {extension->major_opcode, extension->major_opcode};
        range.ext_requests.minor = {0, 0xffff};
        ranges.push_back(range);
    }

    m_context = xcb_generate_id(m_control);
    const xcb_record_client_spec_t everyone = XCB_RECORD_CS_ALL_CLIENTS;
    const Reply<xcb_generic_error_t> error(
        xcb_request_check(m_control, xcb_record_create_context_checked(
                                         m_control, m_context, 0, 1, quint32(ranges.size()), &everyone, ranges.data())),
        &std::free);
    if (error) return;
    // The server starts recording before it answers the first time; requests
    // sent from then on are all counted.
    const xcb_record_enable_context_cookie_t cookie = xcb_record_enable_context(m_data, m_context);
    const Reply<xcb_record_enable_context_reply_t> started(xcb_record_enable_context_reply(m_data, cookie, nullptr),
                                                           &std::free);
    if (!started || started->category != startOfData) return;
    m_recording = true;
    m_reader = std::thread([this, cookie] { read(cookie); });
}

XRequestCounter::~XRequestCounter() {
    if (m_recording) {
        // Disabling sends the end of the data, and the reader ends; the
        // check's round trip makes the server write it at once.
        std::free(xcb_request_check(m_control, xcb_record_disable_context_checked(m_control, m_context)));
        m_reader.join();
        xcb_record_free_context(m_control, m_context);
        xcb_flush(m_control);
    }
    xcb_disconnect(m_data);
    xcb_disconnect(m_control);
}

void XRequestCounter::read(xcb_record_enable_context_cookie_t cookie) {
    const quint32 markingClient = xcb_get_setup(m_control)->resource_id_base;
    while (true) {
        const Reply<xcb_record_enable_context_reply_t> reply(xcb_record_enable_context_reply(m_data, cookie, nullptr),
                                                             &std::free);
        if (!reply || reply->category == endOfData) return;
        if (reply->category != fromClient) continue;
        const uint8_t* data = xcb_record_enable_context_data(reply.get());
        const int length = xcb_record_enable_context_data_length(reply.get());
        // One or more whole requests, each with its length in 4-byte units,
        // or 0 and the length of a big request after it.
        for (int offset = 0; offset + 4 <= length;) {
            quint32 units = 0;
            std::memcpy(&units, data + offset + 2, 2);
            units &= 0xffff;
            if (units == 0 && offset + 8 <= length) std::memcpy(&units, data + offset + 4, 4);
            if (units == 0) break;
            const quint8 major = data[offset], minor = data[offset + 1];
            if (major == XCB_NO_OPERATION) {
                if (reply->xid_base == markingClient) ++m_marks;
            } else {
                const std::lock_guard lock(m_mutex);
                ++m_counts[{major, minor}];
            }
            offset += int(units * 4);
        }
    }
}

bool XRequestCounter::sync() {
    if (!m_recording) return false;
    const int before = m_marks;
    xcb_no_operation(m_control);
    // The server passes on what it recorded when it next writes to a client:
    // a round trip makes it write.
    std::free(xcb_get_input_focus_reply(m_control, xcb_get_input_focus(m_control), nullptr));
    return QTest::qWaitFor([&] { return m_marks > before; }, TestSupport::stateDeadline);
}

int XRequestCounter::count(const QByteArray& extension, quint8 minor) const {
    const auto major = m_majors.find(extension);
    if (major == m_majors.end()) return 0;
    const std::lock_guard lock(m_mutex);
    const auto found = m_counts.find({major->second, minor});
    return found == m_counts.end() ? 0 : found->second;
}
