/*
 * Runs the general pasteboard against an X server, with xclip, a SelectionRequestor or a separate
 * program as the other side of the clipboard. The tests write an image and then check who can read
 * it, when awaitPngRead ends and how far changeCount moves. Where a later step depends on the
 * server's notice of the new owner, the test waits for that notice first. All tests share one
 * desktop clipboard, so counts are compared with a value taken just before the step and not with
 * fixed numbers.
 */
#include "platform/Pasteboard.h"

#include "AwaitTask.h"
#include "BlockingXclip.h"
#include "SelectionRequestor.h"
#include "TestSupport.h"
#include "Xclip.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace {

// The eight bytes of the PNG signature and then size copies of fill, so size 500 gives 508 bytes.
// It is no image that could be decoded. Tests use different letters, so that bytes left by another
// test cannot pass for their own.
QByteArray pngLike(char fill, qsizetype size) { return QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(size, fill); }

QMimeData* textItem(const QString& text) {
    auto* item = new QMimeData;
    item->setText(text);
    return item;
}

// Another program owning the clipboard with data until it is destroyed.
class OtherProgramClipboard {
public:
    OtherProgramClipboard(const QByteArray& data, const char* type) {
        // With -quiet xclip stays in the foreground instead of forking, so the process held here
        // is the owner itself and killing it ends the ownership.
        m_xclip.start(QStringLiteral("xclip"), {"-quiet", "-selection", "clipboard", "-t", type, "-i"});
        m_xclip.write(data);
        // xclip reads its input to the end before it offers it, so the channel has to be closed.
        m_xclip.closeWriteChannel();
    }
    ~OtherProgramClipboard() {
        // The server drops a selection when its owner's connection closes. Waiting for the end
        // keeps QProcess from being destroyed while its program still runs.
        m_xclip.kill();
        m_xclip.waitForFinished();
    }

private:
    QProcess m_xclip;
};

// Waits until Qt has told of the next change of the clipboard: the X
// server's notice of a new owner, which arrives after our write returned.
void awaitChangeNotice(QSignalSpy& changes) {
    // The count comes first because the notice may already be recorded, and wait() sees only
    // signals emitted after it starts. A failed ASSERT here leaves only this helper; the calling
    // test goes on.
    ASSERT_TRUE(changes.count() > 0 || changes.wait(TestSupport::stateDeadline)) << "no change notice";
}

TEST(PasteboardX11, AnotherProcessReadsTheImageWhileTheMainThreadIsBlocked) {
    Pasteboard& pasteboard = Pasteboard::general();
    // 300008 bytes are more than the 262140 that fit in one X request without the big-requests
    // extension.
    const QByteArray png = pngLike('a', 300000);
    ASSERT_TRUE(pasteboard.writePNG(png));
    // The main thread runs no event loop during this call, so the answer cannot depend on it.
    EXPECT_EQ(BlockingXclip::read("image/png"), png);
    EXPECT_EQ(Xclip::offeredTargets(), QSet<QString>{QStringLiteral("image/png")});
}

TEST(PasteboardX11, WaitingForTheImageToBeReadEndsWhenTheReaderDeletedIt) {
    Pasteboard& pasteboard = Pasteboard::general();
    const QByteArray png = pngLike('r', 4000);
    // The spy has to exist before the write, or the notice could come unrecorded.
    QSignalSpy changes(QGuiApplication::clipboard(), &QClipboard::changed);
    ASSERT_TRUE(pasteboard.writePNG(png));
    awaitChangeNotice(changes);
    SelectionRequestor reader;
    const xcb_atom_t property = reader.atom("VANTREL_TEST_PASTE");
    // This leaves the image in the reader's property but does not take it out, so for the
    // pasteboard the reading has begun and is not over.
    ASSERT_EQ(reader.convert(reader.atom("image/png"), property), property);

    // Limits far beyond the test's own time: only the reading can end it.
    QCoro::Task<> waiting = pasteboard.awaitPngRead(png, std::chrono::hours(1), std::chrono::hours(1));
    // Gives the wait the chance to handle the notice of the request, which must not end it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(waiting.isReady());
    // Reading with true also deletes the property. That deletion marks the end of the transfer and
    // is what lets the wait finish.
    EXPECT_EQ(reader.read(property, true).bytes, png);
    TestSupport::awaitTask(std::move(waiting));
}

// The server tells of a read twice, when it is asked and when it is done;
// here both reach the main thread before the wait has gone on after the first.
TEST(PasteboardX11, AReadToldOfTwiceAtOnceEndsTheWaitOnce) {
    Pasteboard& pasteboard = Pasteboard::general();
    for (int round = 0; round < 10; ++round) {
        // Each round has its own size, 4008 to 4017 bytes with the signature, so an image from an
        // earlier round would not compare equal.
        const QByteArray png = pngLike('t', 4000 + round);
        QSignalSpy changes(QGuiApplication::clipboard(), &QClipboard::changed);
        ASSERT_TRUE(pasteboard.writePNG(png));
        awaitChangeNotice(changes);
        QCoro::Task<> waiting = pasteboard.awaitPngRead(png, std::chrono::hours(1), std::chrono::hours(1));
        SelectionRequestor reader;
        const xcb_atom_t property = reader.atom("VANTREL_TEST_PASTE");
        ASSERT_EQ(reader.convert(reader.atom("image/png"), property), property);
        EXPECT_EQ(reader.read(property, true).bytes, png);
        // The server answers this after the deletion that ended the read,
        // so it has told of both by then.
        ASSERT_EQ(reader.convert(reader.atom("TARGETS"), property), property);
        // The main thread has run no events since the wait began, so both notices are still to be
        // handled.
        EXPECT_FALSE(waiting.isReady());
        TestSupport::awaitTask(std::move(waiting));
        // Whatever the second notice queued is delivered now.
        QCoreApplication::sendPostedEvents();
    }
}

struct UnreadRow {
    const char* name;
    // What the wait is given after the write of the image.
    std::function<QByteArray(const QByteArray& written)> awaited;
    // How long the wait allows for a first request; the limit passed after it is always an hour
    // and so plays no part.
    std::chrono::milliseconds patience;
    // Whether the wait is already over when awaitPngRead returns.
    bool atOnce;
};

class PasteboardUnreadImage : public testing::TestWithParam<UnreadRow> {};

TEST_P(PasteboardUnreadImage, WaitingEndsWithoutAReader) {
    Pasteboard& pasteboard = Pasteboard::general();
    const QByteArray png = pngLike('u', 2000);
    QSignalSpy changes(QGuiApplication::clipboard(), &QClipboard::changed);
    ASSERT_TRUE(pasteboard.writePNG(png));
    awaitChangeNotice(changes);
    QCoro::Task<> waiting =
        pasteboard.awaitPngRead(GetParam().awaited(png), GetParam().patience, std::chrono::hours(1));
    EXPECT_EQ(waiting.isReady(), GetParam().atOnce);
    TestSupport::awaitTask(std::move(waiting));
}

// The first row passes the same QByteArray, which shares its buffer with the one written, so the
// wait runs until its 20 ms are over. The second makes a deep copy: equal bytes in another buffer.
// It ends at once despite an hour of patience, so the served image is recognised by its buffer and
// not by comparing contents.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasteboardUnreadImage,
    testing::Values(UnreadRow{"nobody_asks_within_the_patience", [](const QByteArray& written) { return written; },
                              std::chrono::milliseconds(20), false},
                    UnreadRow{"other_bytes_than_those_served",
                              [](const QByteArray& written) { return QByteArray(written.constData(), written.size()); },
                              std::chrono::hours(1), true}),
    TestSupport::RowName());

TEST(PasteboardX11, TheImageItServesIsReadWithoutAskingAnotherProgram) {
    Pasteboard& pasteboard = Pasteboard::general();
    // Gives the clipboard a text that the image must replace completely; any rest of it would show
    // in the plain text checks below.
    ASSERT_TRUE(pasteboard.write(textItem(QStringLiteral("before"))));
    const QByteArray png = pngLike('b', 1000);
    ASSERT_TRUE(pasteboard.writePNG(png));
    EXPECT_EQ(pasteboard.pngData(), png);
    EXPECT_FALSE(pasteboard.hasPlainText());
    EXPECT_EQ(pasteboard.plainText(), QString());
}

struct PreviousOwnerRow {
    const char* name;
    std::function<void(Pasteboard&)> takeBefore;
};

class PasteboardPreviousOwner : public testing::TestWithParam<PreviousOwnerRow> {};

TEST_P(PasteboardPreviousOwner, AnImageWriteCountsOnceAfterEveryNoticeOfItArrived) {
    Pasteboard& pasteboard = Pasteboard::general();
    GetParam().takeBefore(pasteboard);
    // Qt ignores the notices of an owner that took the selection in the
    // same millisecond as it did, so there would be nothing to wait for.
    SelectionRequestor().awaitNextTick();

    QSignalSpy changes(QGuiApplication::clipboard(), &QClipboard::changed);
    const qint64 before = pasteboard.changeCount();
    ASSERT_TRUE(pasteboard.writePNG(pngLike('c', 500)));
    // The write counts by the time it returns, before any notice was handled. The same value is
    // expected again below, so the notice of our own write must not add to it.
    EXPECT_EQ(pasteboard.changeCount(), before + 1);
    awaitChangeNotice(changes);
    QCoreApplication::processEvents();
    EXPECT_EQ(pasteboard.changeCount(), before + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Owners, PasteboardPreviousOwner,
    testing::Values(PreviousOwnerRow{"our_text",
                                     [](Pasteboard& pasteboard) {
                                         ASSERT_TRUE(pasteboard.write(textItem(QStringLiteral("ours"))));
                                     }},
                    PreviousOwnerRow{"our_image",
                                     [](Pasteboard& pasteboard) {
                                         QSignalSpy changes(QGuiApplication::clipboard(), &QClipboard::changed);
                                         ASSERT_TRUE(pasteboard.writePNG(pngLike('d', 500)));
                                         // Without this, the late notice of this first image could
                                         // be taken by the test's own spy for that of the second.
                                         awaitChangeNotice(changes);
                                     }},
                    PreviousOwnerRow{"another_program",
                                     [](Pasteboard& pasteboard) {
                                         const qint64 before = pasteboard.changeCount();
                                         OtherProgramClipboard other("theirs", "UTF8_STRING");
                                         // A higher count shows that xclip has become the owner.
                                         // It is killed when the lambda returns, so the image is
                                         // then written after an owner that has already gone.
                                         ASSERT_TRUE(QTest::qWaitFor([&] { return pasteboard.changeCount() > before; },
                                                                     TestSupport::stateDeadline));
                                     }}),
    TestSupport::RowName());

TEST(PasteboardX11, AnotherProgramTakingTheImagesPlaceCountsOnceAndIsRead) {
    Pasteboard& pasteboard = Pasteboard::general();
    QSignalSpy changes(QGuiApplication::clipboard(), &QClipboard::changed);
    ASSERT_TRUE(pasteboard.writePNG(pngLike('e', 500)));
    awaitChangeNotice(changes);
    QCoreApplication::processEvents();

    const qint64 before = pasteboard.changeCount();
    const QByteArray theirs = pngLike('f', 700);
    OtherProgramClipboard other(theirs, "image/png");
    // Here nothing is written through the pasteboard, so only the notice of the new owner can
    // raise the count. The other program must stay alive until pngData has fetched its bytes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pasteboard.changeCount() > before; }, TestSupport::stateDeadline));
    EXPECT_EQ(pasteboard.pngData(), theirs);
    // Handles what is still queued, so that a second count for the same change would show.
    QCoreApplication::processEvents();
    EXPECT_EQ(pasteboard.changeCount(), before + 1);
}

TEST(PasteboardX11, TextWrittenAfterTheImageTakesTheSelectionFromTheServer) {
    Pasteboard& pasteboard = Pasteboard::general();
    QSignalSpy changes(QGuiApplication::clipboard(), &QClipboard::changed);
    ASSERT_TRUE(pasteboard.writePNG(pngLike('g', 500)));
    awaitChangeNotice(changes);

    const qint64 before = pasteboard.changeCount();
    ASSERT_TRUE(pasteboard.write(textItem(QStringLiteral("#12AB34"))));
    EXPECT_EQ(pasteboard.changeCount(), before + 1);
    // A separate process asks the X server for the current owner, so this cannot be answered from
    // anything the pasteboard remembers.
    EXPECT_EQ(Xclip::run({"-selection", "clipboard", "-o"}), QByteArray("#12AB34"));
    EXPECT_TRUE(pasteboard.pngData().isEmpty());
    EXPECT_EQ(pasteboard.plainText(), QStringLiteral("#12AB34"));
    EXPECT_EQ(pasteboard.changeCount(), before + 1);
}

TEST(PasteboardX11, QuittingWhileServingTheImageHandsItToTheClipboardManager) {
    SelectionRequestor manager;
    // The manager must own this selection before the program starts, as a quitting application
    // asks only a manager that exists.
    manager.takeSelection("CLIPBOARD_MANAGER");
    const QByteArray png = pngLike('h', 5000);
    const QString file = TestSupport::uniquePath(QStringLiteral("exit-image-"));
    ASSERT_TRUE(TestSupport::writeFile(file, png));
    QProcess program;
    program.start(QStringLiteral(PASTEBOARD_EXIT_PROGRAM), {file});

    // The exiting program asks the manager to save the clipboard, and waits
    // for its answer while the manager reads it.
    const std::optional<xcb_selection_request_event_t> save = manager.awaitRequest();
    ASSERT_TRUE(save.has_value()) << "the clipboard manager was not asked";
    EXPECT_EQ(save->target, manager.atom("SAVE_TARGETS"));
    const xcb_atom_t property = manager.atom("VANTREL_TEST_SAVED");
    // The image is fetched before the request is answered: the program waits for that answer and
    // may be gone, with its image, right after it.
    ASSERT_EQ(manager.convert(manager.atom("image/png"), property), property);
    EXPECT_EQ(manager.read(property, true).bytes, png);
    // Naming the requested property reports success; an answer without a property would mean
    // refusal.
    manager.answer(*save, save->property);

    ASSERT_TRUE(program.waitForFinished(TestSupport::stateDeadline));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(program.readAllStandardOutput(), QByteArray("owned\n"));
}

} // namespace
