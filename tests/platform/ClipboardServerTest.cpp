/*
 * Tests the program's side of the clipboard: a server that owns the selection and hands PNG bytes
 * to other X clients. BlockingXclip reads as a separate process while the test's thread is
 * blocked, so the server has to answer without that thread. SelectionRequestor goes through the
 * protocol step by step: convert asks and returns the property named in the answer, or None for a
 * refusal, and read fetches that property and can delete it, which asks for the next chunk. The
 * tests also follow the count of reads, the loss of the selection and clients that disappear or
 * stall.
 */
#include "platform/ClipboardServer.h"

#include "BlockingXclip.h"
#include "SelectionRequestor.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>

#include <gtest/gtest.h>

namespace {

// Bytes nobody would mistake for a shifted or cut copy of themselves.
QByteArray noise(qsizetype size) {
    // Seeded with the size, so equal sizes give equal bytes in every run. Tests that replace the
    // data therefore use different sizes to tell old from new.
    std::mt19937 generator(size);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(generator());
    return bytes;
}

// The size is a function because the largest single transfer is known only once a server exists.
struct SizeRow {
    const char* name;
    // The size of the data, from the largest single transfer.
    std::function<qsizetype(qsizetype)> size;
    bool incremental;
};

class ClipboardServerSizes : public testing::TestWithParam<SizeRow> {};

TEST_P(ClipboardServerSizes, AnotherProcessReadsTheSameBytesWhileTheMainThreadIsBlocked) {
    ClipboardServer server;
    const QByteArray data = noise(GetParam().size(qsizetype(server.largestSingleTransfer())));
    ASSERT_TRUE(server.own(data));

    EXPECT_EQ(BlockingXclip::read("image/png"), data);

    // One property change when it fits, chunks when it does not.
    SelectionRequestor requestor;
    const xcb_atom_t property = requestor.atom("VANTREL_TEST_PASTE");
    ASSERT_EQ(requestor.convert(requestor.atom("image/png"), property), property);
    const SelectionRequestor::Property answer = requestor.read(property, true);
    if (GetParam().incremental) {
        EXPECT_EQ(answer.type, requestor.atom("INCR"));
        // The property holds no image data yet, and the bytes of this row were already compared
        // through xclip.
        return;
    }
    EXPECT_EQ(answer.type, requestor.atom("image/png"));
    EXPECT_EQ(answer.bytes, data);
}

// The rows sit on both sides of the boundary: the largest size still goes as one property and a
// single byte more is sent in chunks. Twice the largest plus 3 takes two full chunks and one of 3
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ClipboardServerSizes,
    testing::Values(SizeRow{"small", [](qsizetype) { return qsizetype(1000); }, false},
                    SizeRow{"exactly_one_request", [](qsizetype largest) { return largest; }, false},
                    SizeRow{"one_byte_over", [](qsizetype largest) { return largest + 1; }, true},
                    SizeRow{"two_full_chunks_and_more", [](qsizetype largest) { return 2 * largest + 3; }, true}),
    TestSupport::RowName());

struct ReadRow {
    const char* name;
    std::function<qsizetype(qsizetype)> size;
};

class ClipboardServerReads : public testing::TestWithParam<ReadRow> {};

// Whether the server's count of finished reads of data reached one.
bool readToTheEnd(const ClipboardServer& server, const QByteArray& data) {
    return QTest::qWaitFor(
        [&] {
            // Empty when the server does not serve these bytes, which counts here as not yet read.
            const std::optional<ClipboardServer::Reads> reads = server.reads(data);
            return reads && reads->done == 1;
        },
        TestSupport::stateDeadline);
}

TEST_P(ClipboardServerReads, ARequestCountsAsAskedAndEndsWhenItsLastPartIsTaken) {
    // Atomic because the callback need not run on the test's thread, and declared before the
    // server so that it outlives the last call.
    std::atomic<int> changes = 0;
    ClipboardServer server([&] { ++changes; });
    const QByteArray data = noise(GetParam().size(qsizetype(server.largestSingleTransfer())));
    ASSERT_TRUE(server.own(data));
    ASSERT_EQ(server.reads(data)->asked, 0);
    // Only the very bytes it serves, not an equal copy of them.
    EXPECT_FALSE(server.reads(QByteArray(data.constData(), data.size())));

    SelectionRequestor requestor;
    const xcb_atom_t property = requestor.atom("VANTREL_TEST_PASTE");
    ASSERT_EQ(requestor.convert(requestor.atom("image/png"), property), property);
    // Checked without waiting: the request must be counted by the time the requestor has its
    // answer.
    EXPECT_EQ(server.reads(data)->asked, 1);
    // Read without deleting, so the server has no sign yet that the data was taken and the read
    // must stay open.
    SelectionRequestor::Property answer = requestor.read(property, false);
    EXPECT_EQ(server.reads(data)->done, 0);

    QByteArray received;
    if (answer.type == requestor.atom("INCR")) {
        // Each deletion asks for the next chunk; an empty one ends the transfer.
        requestor.read(property, true);
        do {
            ASSERT_TRUE(requestor.awaitNewValue(property));
            // Checked only while bytes are missing, as the server may count the read as done at
            // any moment after that. With the largest size plus 7, the check runs before the full
            // chunk and before the 7 bytes, but not before the empty chunk.
            if (received.size() < data.size()) EXPECT_EQ(server.reads(data)->done, 0);
            answer = requestor.read(property, true);
            received += answer.bytes;
        } while (!answer.bytes.isEmpty());
    } else {
        received = requestor.read(property, true).bytes;
    }
    EXPECT_EQ(received, data);
    EXPECT_TRUE(readToTheEnd(server, data));
    EXPECT_EQ(server.reads(data)->asked, 1);
    // At least one change for the request and one for its end.
    EXPECT_GE(changes, 2);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ClipboardServerReads,
                         testing::Values(ReadRow{"whole", [](qsizetype) { return qsizetype(5000); }},
                                         ReadRow{"in_chunks", [](qsizetype largest) { return largest + 7; }}),
                         TestSupport::RowName());

TEST(ClipboardServer, ARequestorThatGoesAwayHasEndedItsRead) {
    ClipboardServer server;
    const QByteArray data = noise(2000);
    ASSERT_TRUE(server.own(data));
    auto requestor = std::make_unique<SelectionRequestor>();
    const xcb_atom_t property = requestor->atom("VANTREL_TEST_PASTE");
    ASSERT_EQ(requestor->convert(requestor->atom("image/png"), property), property);
    // Its window is destroyed with the data still untaken, and the read must count as done all the
    // same, or a caller waiting for its end would wait forever.
    requestor.reset();
    EXPECT_TRUE(readToTheEnd(server, data));
}

TEST(ClipboardServer, OwningAgainStartsTheCountOfReadsAfresh) {
    ClipboardServer server;
    const QByteArray first = noise(100);
    ASSERT_TRUE(server.own(first));
    EXPECT_EQ(BlockingXclip::read("image/png"), first);
    EXPECT_TRUE(readToTheEnd(server, first));
    const QByteArray second = noise(200);
    ASSERT_TRUE(server.own(second));
    // The first data is no longer served, so it has no count at all rather than a count of one.
    EXPECT_FALSE(server.reads(first));
    EXPECT_EQ(server.reads(second)->asked, 0);
    EXPECT_EQ(server.reads(second)->done, 0);
}

TEST(ClipboardServer, OffersExactlyTargetsTimestampAndPng) {
    ClipboardServer server;
    ASSERT_TRUE(server.own(noise(100)));
    EXPECT_EQ(BlockingXclip::read("TARGETS"), QByteArray("TARGETS\nTIMESTAMP\nimage/png\n"));
}

TEST(ClipboardServer, TimestampIsTheServerTimeOwnershipWasTakenAt) {
    ClipboardServer server;
    SelectionRequestor requestor;
    // Server times taken before and after bracket the moment of ownership, so the timestamp can be
    // checked without knowing it exactly.
    const xcb_timestamp_t before = requestor.serverTime();
    ASSERT_TRUE(server.own(noise(100)));
    const xcb_timestamp_t after = requestor.serverTime();

    const xcb_atom_t property = requestor.atom("VANTREL_TEST_TIMESTAMP");
    ASSERT_EQ(requestor.convert(requestor.atom("TIMESTAMP"), property), property);
    const SelectionRequestor::Property answer = requestor.read(property, true);
    EXPECT_EQ(answer.type, XCB_ATOM_INTEGER);
    // A format of 32 bits makes one timestamp four bytes, which the cast below relies on.
    ASSERT_EQ(answer.bytes.size(), 4);
    const xcb_timestamp_t owned = *reinterpret_cast<const xcb_timestamp_t*>(answer.bytes.constData());
    EXPECT_GE(owned, before);
    EXPECT_LE(owned, after);
}

TEST(ClipboardServer, RefusesOtherTargetsAndRequestsOlderThanItsOwnership) {
    ClipboardServer server;
    SelectionRequestor requestor;
    const xcb_timestamp_t before = requestor.serverTime();
    ASSERT_TRUE(server.own(noise(100)));
    const xcb_atom_t property = requestor.atom("VANTREL_TEST_PASTE");
    const xcb_atom_t png = requestor.atom("image/png");

    EXPECT_EQ(requestor.convert(requestor.atom("UTF8_STRING"), property), XCB_ATOM_NONE);
    EXPECT_EQ(requestor.convert(requestor.atom("image/jpeg"), property), XCB_ATOM_NONE);
    // Ownership was taken at before or later, so one less is certain to be older. The same target
    // at the current time is accepted below, which shows that the time alone caused the refusal.
    EXPECT_EQ(requestor.convert(png, property, before - 1), XCB_ATOM_NONE);
    EXPECT_EQ(requestor.convert(png, property, requestor.serverTime()), property);
}

TEST(ClipboardServer, AnObsoleteRequestorGetsTheTargetAsProperty) {
    ClipboardServer server;
    const QByteArray data = noise(500);
    ASSERT_TRUE(server.own(data));
    SelectionRequestor requestor;
    const xcb_atom_t png = requestor.atom("image/png");
    // Older clients may name no property; the owner then uses the target's atom as the property,
    // and the answer names it.
    ASSERT_EQ(requestor.convert(png, XCB_ATOM_NONE), png);
    EXPECT_EQ(requestor.read(png, true).bytes, data);
}

TEST(ClipboardServer, LosingTheSelectionDropsTheDataAndRefusesLateRequests) {
    ClipboardServer server;
    ASSERT_TRUE(server.own(noise(100)));
    SelectionRequestor other;
    const xcb_atom_t property = other.atom("VANTREL_TEST_PASTE");
    const xcb_atom_t png = other.atom("image/png");
    // While it owns the selection, a request sent to it straight is answered.
    ASSERT_EQ(other.requestFrom(server.window(), png, property, XCB_CURRENT_TIME), property);

    other.takeSelection();
    // The server learns of its loss through an event, so the data goes a little after the
    // selection does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.data().has_value(); }, TestSupport::stateDeadline));
    // Sent straight to the server's window, since a normal request would now go to the new owner.
    EXPECT_EQ(other.requestFrom(server.window(), png, property, XCB_CURRENT_TIME), XCB_ATOM_NONE);
    EXPECT_EQ(other.selectionOwner(), other.window());
}

// A server another client has grabbed answers nobody else until it lets
// go: taking the selection then gives up at its bound instead of holding the
// main thread, and the next take, once the grab has ended, works.
TEST(ClipboardServer, AServerThatDoesNotAnswerIsGivenUpOnAtTheBound) {
    ClipboardServer server;
    ASSERT_TRUE(server.own(noise(100)));
    xcb_connection_t* grabber = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(grabber), 0);
    free(xcb_get_input_focus_reply(grabber, xcb_get_input_focus(grabber), nullptr));
    xcb_grab_server(grabber);
    xcb_flush(grabber);
    // The reply to this second request shows that the grab before it has been processed, so the
    // take below is sure to meet a grabbed server.
    free(xcb_get_input_focus_reply(grabber, xcb_get_input_focus(grabber), nullptr));

    const QByteArray late = noise(150);
    QElapsedTimer waiting;
    waiting.start();
    EXPECT_FALSE(server.own(late));
    EXPECT_GE(waiting.elapsed(), ClipboardServer::ownershipWait.count());
    EXPECT_LT(waiting.elapsed(), TestSupport::stateDeadline);

    xcb_ungrab_server(grabber);
    xcb_flush(grabber);
    xcb_disconnect(grabber);
    const QByteArray newer = noise(200);
    ASSERT_TRUE(server.own(newer));
    // The take that was given up used 150 bytes, so this also shows that it did not come into
    // force afterwards.
    EXPECT_EQ(server.data(), newer);
    EXPECT_EQ(BlockingXclip::read("image/png"), newer);
}

TEST(ClipboardServer, OwningAgainReplacesTheData) {
    ClipboardServer server;
    ASSERT_TRUE(server.own(noise(100)));
    const QByteArray newer = noise(200);
    ASSERT_TRUE(server.own(newer));
    EXPECT_EQ(server.data(), newer);
    EXPECT_EQ(BlockingXclip::read("image/png"), newer);
}

TEST(ClipboardServer, ARequestorThatVanishesOrFallsSilentMidTransferBlocksNoOther) {
    ClipboardServer server;
    const QByteArray data = noise(qsizetype(server.largestSingleTransfer()) * 2 + 10);
    ASSERT_TRUE(server.own(data));

    auto vanishing = std::make_unique<SelectionRequestor>();
    const xcb_atom_t property = vanishing->atom("VANTREL_TEST_PASTE");
    ASSERT_EQ(vanishing->convert(vanishing->atom("image/png"), property), property);
    ASSERT_EQ(vanishing->read(property, true).type, vanishing->atom("INCR"));
    ASSERT_TRUE(vanishing->awaitNewValue(property));
    EXPECT_EQ(vanishing->read(property, false).bytes, data.left(qsizetype(server.largestSingleTransfer())));
    // Its window goes with its connection while a chunk waits to be asked for.
    vanishing.reset();

    // This one starts its transfer by deleting the INCR property but never takes a chunk, and it
    // stays alive during both reads below.
    SelectionRequestor silent;
    ASSERT_EQ(silent.convert(silent.atom("image/png"), property), property);
    ASSERT_EQ(silent.read(property, true).type, silent.atom("INCR"));

    EXPECT_EQ(BlockingXclip::read("image/png"), data);
    EXPECT_EQ(BlockingXclip::read("image/png"), data);
}

TEST(ClipboardServer, DestroyingItDuringATransferReleasesTheSelection) {
    auto server = std::make_unique<ClipboardServer>();
    ASSERT_TRUE(server->own(noise(qsizetype(server->largestSingleTransfer()) + 1)));
    SelectionRequestor requestor;
    const xcb_atom_t property = requestor.atom("VANTREL_TEST_PASTE");
    ASSERT_EQ(requestor.convert(requestor.atom("image/png"), property), property);
    ASSERT_EQ(requestor.read(property, true).type, requestor.atom("INCR"));
    ASSERT_TRUE(requestor.awaitNewValue(property));

    // Kept because the server is gone by the time the selection is checked again.
    const xcb_window_t window = server->window();
    EXPECT_EQ(requestor.selectionOwner(), window);
    // A chunk is still waiting to be taken here, and the destructor must finish without it.
    server.reset();
    EXPECT_EQ(requestor.selectionOwner(), XCB_WINDOW_NONE);
}

} // namespace
