/*
 * Tests reading the clipboard from another X client, with an owner whose behaviour each test
 * scripts. ScriptedOwner holds the selection on its own thread and connection: it answers a
 * request by writing a property on the requestor's window and then notifying it, and sends large
 * data chunk by chunk as the reader deletes each property. The tests run readFirst against it and
 * compare the item, the time taken or the number of requests. They cover the size limit, the
 * patience for one answer, the deadline for the whole read, and cancellation.
 */
#include "platform/ClipboardReader.h"
#include "document/LabError.h"
#include "platform/SelectionNotify.h"

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include <poll.h>

namespace {

using namespace std::chrono_literals;

// Another X client that owns the CLIPBOARD on a thread of its own and
// answers as scripted: its targets in one piece, or in chunks (INCR) when
// larger than chunk, each chunk `pause` after it was asked for; or never,
// when mute.
class ScriptedOwner {
public:
    struct Offer {
        QByteArray target;
        QByteArray data;
    };

    // Returns only when the thread has reported whether it owns the selection, so a read started
    // straight afterwards meets this owner. The thread starts in the body, once the members it
    // uses are initialised.
    ScriptedOwner(QList<Offer> offers, qsizetype chunk, bool mute = false,
                  std::chrono::milliseconds pause = std::chrono::milliseconds(0))
        : m_offers(std::move(offers)), m_chunk(chunk), m_mute(mute), m_pause(pause) {
        std::promise<bool> owned;
        std::future<bool> ready = owned.get_future();
        m_thread = std::thread([this, owned = std::move(owned)]() mutable { serve(owned); });
        EXPECT_TRUE(ready.get()) << "the owner did not take the selection";
    }
    // The thread sees the flag after its current round, whose poll lasts 20 ms at most. It must be
    // joined before the members it uses are destroyed.
    ~ScriptedOwner() {
        m_stop = true;
        m_thread.join();
    }

    // Selection requests so far ("TARGETS" too), answered or not.
    int requests() const { return m_requests; }

private:
    // One chunked answer under way, identified by the requestor's window and property together.
    // sent is the offset in data of the next chunk.
    struct Transfer {
        xcb_window_t requestor;
        xcb_atom_t property;
        QByteArray data;
        qsizetype sent = 0;
        // When the next chunk goes, once asked for.
        std::optional<std::chrono::steady_clock::time_point> due{};
    };

    // Waits for the X server's reply. Events that arrive meanwhile stay in xcb's queue and are
    // picked up by the loop in serve.
    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(m_x, xcb_intern_atom(m_x, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
        std::free(reply);
        return atom;
    }

    // The whole life of the owner's connection, which only this thread uses. The atoms are
    // interned before the selection is taken, since handle needs them from the first request on.
    void serve(std::promise<bool>& owned) {
        int screenNumber = 0;
        m_x = xcb_connect(nullptr, &screenNumber);
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_x));
        // xcb has no direct access to a screen by number, so the iterator is stepped to the
        // default one.
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&screens);
        const xcb_window_t window = xcb_generate_id(m_x);
        xcb_create_window(m_x, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t clipboard = atom("CLIPBOARD");
        m_targets = atom("TARGETS");
        m_incr = atom("INCR");
        xcb_set_selection_owner(m_x, window, clipboard, XCB_CURRENT_TIME);
        // Setting the owner gives no reply of its own; asking for the owner afterwards shows
        // whether it took effect.
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(m_x, xcb_get_selection_owner(m_x, clipboard), nullptr);
        owned.set_value(owner && owner->owner == window);
        std::free(owner);
        while (!m_stop) {
            // The wait is bounded because neither a stop nor a chunk falling due makes the socket
            // readable.
            pollfd socket{xcb_get_file_descriptor(m_x), POLLIN, 0};
            ::poll(&socket, 1, 20);
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_x)) {
                // The top bit only marks events sent by another client, so it is masked off before
                // the type is compared. Requests are counted before the mute check, which lets a
                // test see that a mute owner was asked.
                if ((event->response_type & ~0x80) == XCB_SELECTION_REQUEST) ++m_requests;
                if (!m_mute) handle(*event);
                std::free(event);
            }
            sendDueChunks();
            xcb_flush(m_x);
        }
        xcb_disconnect(m_x);
    }

    void handle(const xcb_generic_event_t& event) {
        const int type = event.response_type & ~0x80;
        if (type == XCB_SELECTION_REQUEST) {
            const auto& request = reinterpret_cast<const xcb_selection_request_event_t&>(event);
            // The answer is written before the notification goes out, because the requestor reads
            // the property as soon as it is notified. A property of None tells it that the request
            // was refused.
            notifySelectionRequestor(m_x, request, answer(request) ? request.property : xcb_atom_t(XCB_ATOM_NONE));
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto& deleted = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            // The owner's own writes also raise property events, with the state for a new value;
            // only a deletion asks for more.
            if (deleted.state == XCB_PROPERTY_DELETE) sendChunk(deleted.window, deleted.atom);
        }
    }

    bool answer(const xcb_selection_request_event_t& request) {
        if (request.target == m_targets) {
            std::vector<xcb_atom_t> targets{m_targets};
            for (const Offer& offer : m_offers)
                targets.push_back(atom(offer.target.constData()));
            // With format 32 the length counts atoms, not bytes.
            xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, request.requestor, request.property, XCB_ATOM_ATOM, 32,
                                targets.size(), targets.data());
            return true;
        }
        for (const Offer& offer : m_offers) {
            if (atom(offer.target.constData()) != request.target) continue;
            // Data of exactly the chunk size still goes in one piece.
            if (offer.data.size() <= m_chunk) {
                xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, request.requestor, request.property, request.target, 8,
                                    offer.data.size(), offer.data.constData());
                return true;
            }
            // Deletions on the requestor's window are reported only once this mask is set, so it
            // comes before the INCR property that the requestor will delete to start the transfer.
            const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(m_x, request.requestor, XCB_CW_EVENT_MASK, &events);
            const uint32_t size = offer.data.size();
            xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, request.requestor, request.property, m_incr, 32, 1, &size);
            // No data goes yet: the first chunk waits for the deletion of the INCR property.
            m_transfers.push_back({request.requestor, request.property, offer.data});
            return true;
        }
        return false;
    }

    // Only sets the time for the next chunk. Sleeping here would keep the thread from other
    // requests and from a stop.
    void sendChunk(xcb_window_t requestor, xcb_atom_t property) {
        for (Transfer& transfer : m_transfers)
            if (transfer.requestor == requestor && transfer.property == property)
                transfer.due = std::chrono::steady_clock::now() + m_pause;
    }

    // Sends one chunk for each transfer that is due, then clears its time until the next deletion.
    // With 100'000 bytes and chunks of 4096 that makes 24 full chunks, one of 1696 bytes and then
    // an empty one, which is how INCR marks the end.
    void sendDueChunks() {
        const auto now = std::chrono::steady_clock::now();
        for (Transfer& transfer : m_transfers) {
            if (!transfer.due || *transfer.due > now) continue;
            transfer.due.reset();
            const qsizetype length = std::min(m_chunk, transfer.data.size() - transfer.sent);
            xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property, XCB_ATOM_STRING, 8,
                                length, transfer.data.constData() + transfer.sent);
            transfer.sent += length;
        }
    }

    QList<Offer> m_offers;
    qsizetype m_chunk;
    bool m_mute;
    std::chrono::milliseconds m_pause;
    // Written by the owner's thread and read by the test's, hence atomic, as is the stop flag,
    // which goes the other way.
    std::atomic<int> m_requests = 0;
    std::atomic<bool> m_stop = false;
    xcb_connection_t* m_x = nullptr;
    xcb_atom_t m_targets = XCB_ATOM_NONE;
    xcb_atom_t m_incr = XCB_ATOM_NONE;
    std::vector<Transfer> m_transfers;
    std::thread m_thread;
};

// Test data that repeats only every 251 bytes: index 35 gives 245 and index 36 gives 1. As 4096 is
// no multiple of 251, neighbouring chunks differ, and a lost or swapped one shows.
QByteArray bytes(qsizetype size) {
    QByteArray data(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char(i * 7 % 251);
    return data;
}

// In order of preference: the reader goes by this order, not by the order of the owner's offers.
const QList<QByteArray> imageTypes{"image/png", "image/tiff", "image/jpeg"};

struct Transfer {
    std::string name;
    QList<ScriptedOwner::Offer> offers;
    qsizetype chunk;
    qint64 limit;
    // What is read: nothing, or the target and its data.
    std::optional<ClipboardReader::Item> read;
};

class ClipboardReaderTransfer : public testing::TestWithParam<Transfer> {};

// Limits that only bound a failing test: every answer comes.
ClipboardReader::Limits generous(qint64 bytes) {
    return {bytes, std::chrono::milliseconds(TestSupport::stateDeadline),
            std::chrono::milliseconds(TestSupport::stateDeadline)};
}

TEST_P(ClipboardReaderTransfer, ReadsTheFirstWantedTargetWhole) {
    ScriptedOwner owner(GetParam().offers, GetParam().chunk);
    const auto read = ClipboardReader::readFirst(imageTypes, generous(GetParam().limit));
    ASSERT_EQ(read.has_value(), GetParam().read.has_value());
    if (!read) return;
    EXPECT_EQ(read->target, GetParam().read->target);
    EXPECT_EQ(read->data.size(), GetParam().read->data.size());
    EXPECT_EQ(read->data, GetParam().read->data);
}

// TIFF wins over JPEG although the owner lists JPEG first. Data over the limit is cut one byte
// past it, so 10'000 bytes under a limit of 1000 come back as 1001, and the caller can tell too
// long from just fitting.
INSTANTIATE_TEST_SUITE_P(
    Owners, ClipboardReaderTransfer,
    testing::Values(Transfer{"one_piece", {{"image/png", bytes(5000)}}, 1 << 20, 1 << 20, {{"image/png", bytes(5000)}}},
                    Transfer{
                        "in_chunks", {{"image/png", bytes(100'000)}}, 4096, 1 << 20, {{"image/png", bytes(100'000)}}},
                    Transfer{"first_wanted_of_several",
                             {{"text/plain", "words"}, {"image/jpeg", bytes(300)}, {"image/tiff", bytes(200)}},
                             1 << 20,
                             1 << 20,
                             {{"image/tiff", bytes(200)}}},
                    Transfer{"none_wanted", {{"text/plain", "words"}}, 1 << 20, 1 << 20, std::nullopt},
                    Transfer{"longer_than_the_limit_in_one_piece",
                             {{"image/png", bytes(10'000)}},
                             1 << 20,
                             1000,
                             {{"image/png", bytes(1001)}}},
                    Transfer{"longer_than_the_limit_in_chunks",
                             {{"image/png", bytes(100'000)}},
                             4096,
                             10'000,
                             {{"image/png", bytes(10'001)}}}),
    TestSupport::RowName());

TEST(ClipboardReader, AMuteOwnerCostsThePatienceAndNoMore) {
    ScriptedOwner owner({{"image/png", bytes(10)}}, 1 << 20, true);
    QElapsedTimer clock;
    clock.start();
    // An owner that never answers gives an empty result, not an exception, unlike one that runs
    // into the deadline.
    EXPECT_FALSE(ClipboardReader::readFirst(imageTypes, {1 << 20, 300ms, 10 * 300ms}));
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_LT(clock.elapsed(), 5000);
}

// Each chunk comes well within the patience, but the whole would take
// hours: the read ends at its deadline, and says why.
TEST(ClipboardReader, AnOwnerThatSendsALittleAtATimeEndsAtTheDeadline) {
    // 10'000'000 bytes in chunks of 4096 are 2442 chunks, and at 50 ms each they need about two
    // minutes against a deadline of one second.
    ScriptedOwner owner({{"image/png", bytes(10'000'000)}}, 4096, false, 50ms);
    try {
        ClipboardReader::readFirst(imageTypes, {1 << 30, std::chrono::milliseconds(TestSupport::stateDeadline), 1s});
        ADD_FAILURE() << "the read ended without a failure";
    } catch (const LabError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("The program that owns the clipboard is sending its contents too "
                                                  "slowly, so Vantrel stopped waiting."));
    }
    // "TARGETS", then the image.
    EXPECT_EQ(owner.requests(), 2);
}

struct Stall {
    std::string name;
    bool mute;
    // The requests by the time the read waits: the mute owner's first
    // never comes back.
    int requests;
};

class ClipboardReaderCancellation : public testing::TestWithParam<Stall> {};

// Patience and deadline far beyond the test's own deadline: only the
// cancellation can end the read in time.
TEST_P(ClipboardReaderCancellation, EndsAWaitingReadAtOnceWithNothing) {
    ScriptedOwner owner({{"image/png", bytes(10'000'000)}}, 4096, GetParam().mute, 50ms);
    ClipboardReader::Cancellation cancellation;
    const auto endless = std::chrono::milliseconds(10 * TestSupport::stateDeadline);
    // The read waits on another thread so that this one can cancel it. The future's destructor
    // waits for the read, also after a failed assertion, so the owner and the cancellation are
    // declared first and outlive it.
    std::future<std::optional<ClipboardReader::Item>> read = std::async(std::launch::async, [&] {
        return ClipboardReader::readFirst(imageTypes, {1 << 30, endless, endless}, &cancellation);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.requests() >= GetParam().requests; }, TestSupport::stateDeadline));
    // The wait above ends at the expected count or beyond; this rules out a request too many.
    ASSERT_EQ(owner.requests(), GetParam().requests);
    cancellation.cancel();
    ASSERT_EQ(read.wait_for(std::chrono::milliseconds(TestSupport::stateDeadline)), std::future_status::ready);
    EXPECT_FALSE(read.get());
    EXPECT_TRUE(cancellation.isCancelled());
}

// The mute owner is left at the request for "TARGETS"; the slow one has answered that and is
// sending the image, the second request.
INSTANTIATE_TEST_SUITE_P(Owners, ClipboardReaderCancellation,
                         testing::Values(Stall{"mute", true, 1}, Stall{"sending_slowly", false, 2}),
                         TestSupport::RowName());

TEST(ClipboardReader, ACancellationBeforeTheReadEndsItBeforeAnyRequest) {
    ScriptedOwner owner({{"image/png", bytes(10)}}, 1 << 20);
    ClipboardReader::Cancellation cancellation;
    cancellation.cancel();
    // The owner would answer this read in one piece, so the empty result comes from the
    // cancellation alone.
    EXPECT_FALSE(ClipboardReader::readFirst(imageTypes, generous(1 << 20), &cancellation));
    EXPECT_EQ(owner.requests(), 0);
}

} // namespace
