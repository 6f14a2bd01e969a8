#include "CanvasTestDocuments.h"
#include "DelegateFixture.h"
#include "HeldWorkers.h"
#include "JpegFixtures.h"
#include "MuteClipboardOwner.h"
#include "OtherClipboardOwner.h"
#include "SlowClipboardOwner.h"
#include "TestSupport.h"
#include "Xclip.h"

#include "canvas/CanvasView.h"
#include "document/CaptureDocument.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include <sys/stat.h>

namespace {

struct Importing {
    Importing() {
        delegate.shell().buildMenus();
        delegate.session().buildEditorWindow();
        delegate.session().canvas()->setDocument(original);
        delegate.session().showEditorWindow();
    }

    // Chooses path in the open panel, as a user would; the panel looks at
    // the file off the main thread, then closes and the open begins.
    void choose(const QString& path) {
        delegate.session().hooks.willShowPanel = [path](QFileDialog* panel) {
            panel->selectFile(path);
            static_cast<QDialog*>(panel)->accept();
        };
        delegate.commands.perform(Command::openImageFile);
    }
    // Opens path through the open panel and awaits the end of the open: its
    // analytics operation's last event.
    void open(const QString& path) {
        const qsizetype before = importEvents().size();
        choose(path);
        EXPECT_TRUE(QTest::qWaitFor([&] { return importEvents().size() == before + 2 && !delegate.isBusy(); },
                                    TestSupport::stateDeadline));
    }
    // Pastes and awaits the end of the paste's decode.
    void paste() {
        delegate.commands.perform(Command::pasteImage);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !delegate.isBusy(); }, TestSupport::stateDeadline));
    }
    bool pasteEnabled() const {
        for (QAction* item : delegate.shell().mainMenu(QStringLiteral("Edit"))->actions())
            if (item->objectName() == u"pasteImage") return item->isEnabled();
        ADD_FAILURE() << "no Paste Image item";
        return false;
    }
    QString writeImage(const QString& name, const char* format, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString path = folder.filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
    QStringList importEvents() const {
        QStringList names;
        for (const QString& name : fixture.events())
            if (name.startsWith(u"import")) names << name;
        return names;
    }
    QString status() const { return delegate.session().controls().status->text(); }

    DelegateFixture fixture;
    AppDelegate& delegate = *fixture.delegate;
    std::shared_ptr<CaptureDocument> original = CanvasTestDocuments::blank(40, 30);
    QTemporaryDir folder;
};

struct OpenedFile {
    std::string name;
    QString fileName;
    const char* format;
};

class OpenImage : public testing::TestWithParam<OpenedFile> {};

TEST_P(OpenImage, BecomesTheDocumentAndTheStatusNamesIt) {
    Importing run;
    const QString path = run.writeImage(GetParam().fileName, GetParam().format, {200, 100});
    run.open(path);
    const auto& document = run.delegate.session().canvas()->document();
    ASSERT_NE(document, run.original);
    EXPECT_EQ(document->pixelSize(), QSizeF(200, 100));
    EXPECT_EQ(document->analyticsSource, QStringLiteral("file"));
    EXPECT_TRUE(run.status().startsWith(QStringLiteral("200 × 100 px · ")));
    EXPECT_TRUE(run.status().endsWith(QStringLiteral(" · Opened ") + GetParam().fileName));
    EXPECT_EQ(run.importEvents(), QStringList({"import:image_start", "import:image_end"}));
}

INSTANTIATE_TEST_SUITE_P(Formats, OpenImage,
                         testing::Values(OpenedFile{"png", QStringLiteral("photo.png"), "PNG"},
                                         OpenedFile{"jpeg", QStringLiteral("photo.jpg"), "JPEG"}),
                         TestSupport::RowName());

struct UnreadableFile {
    std::string name;
    QString fileName;
    // Makes what path names.
    std::function<void(const QString& path)> make;
};

class OpenImageRefusal : public testing::TestWithParam<UnreadableFile> {};

// A file that holds no image, or something that is no file, is refused with
// the decoder's sentence; nothing waits on a FIFO's writer. The file is read
// on a worker: while the test holds the read, the event loop serves what is
// posted after the panel closed and the open stays under way; the refusal
// comes once the read is let go.
TEST_P(OpenImageRefusal, SaysItCouldNotBeDecodedAndKeepsTheDocument) {
    Importing run;
    const QString path = run.folder.filePath(GetParam().fileName);
    GetParam().make(path);
    QSemaphore letGo;
    std::atomic<QThread*> reader = nullptr;
    run.delegate.session().hooks.willReadImage = [&] {
        reader = QThread::currentThread();
        // Read on the main thread, the open would hang here: the deadline
        // lets such a failing test go on to report it.
        letGo.tryAcquire(1, TestSupport::stateDeadline);
    };
    run.choose(path);
    bool loopRan = false;
    QTimer::singleShot(0, [&loopRan] { loopRan = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return loopRan && reader != nullptr; }, TestSupport::stateDeadline));
    EXPECT_NE(reader.load(), QThread::currentThread()) << "the file was read on the main thread";
    EXPECT_TRUE(run.delegate.isBusy());
    EXPECT_EQ(run.status(), QStringLiteral("Opening image…"));
    EXPECT_EQ(run.importEvents(), QStringList({"import:image_start"}));
    run.delegate.session().hooks.willReadImage = {};
    letGo.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run.delegate.isBusy(); }, TestSupport::stateDeadline));
    EXPECT_EQ(run.delegate.session().canvas()->document(), run.original);
    EXPECT_EQ(run.status(), QStringLiteral("The image could not be decoded."));
    EXPECT_EQ(run.importEvents(), QStringList({"import:image_start", "import:image_fail"}));
    // The gate is free for the next command.
    const QString image = run.writeImage(QStringLiteral("next.png"), "PNG", {30, 20});
    run.open(image);
    EXPECT_EQ(run.delegate.session().canvas()->document()->pixelSize(), QSizeF(30, 20));
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A drawing, which Qt's SVG plugin would render for as long as it takes.
const QByteArray drawing = R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300">
<circle cx="200" cy="150" r="100" fill="teal"/></svg>
)";

INSTANTIATE_TEST_SUITE_P(
    Files, OpenImageRefusal,
    testing::Values(
        UnreadableFile{"text_file", QStringLiteral("x.png"),
                       [](const QString& path) { writeFile(path, "just some text\n"); }},
        UnreadableFile{"empty_file", QStringLiteral("x.png"), [](const QString& path) { writeFile(path, {}); }},
        UnreadableFile{"fifo", QStringLiteral("x.png"),
                       [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }},
        UnreadableFile{"drawing_named_png", QStringLiteral("x.png"),
                       [](const QString& path) { writeFile(path, drawing); }},
        UnreadableFile{"drawing_named_jpg", QStringLiteral("x.jpg"),
                       [](const QString& path) { writeFile(path, drawing); }},
        // Qt's reader showed the blocks after the damage as flat grey.
        UnreadableFile{"jpeg_with_a_damaged_scan", QStringLiteral("x.jpg"),
                       [](const QString& path) {
                           writeFile(path, JpegFixtures::withDamagedScan(JpegFixtures::textured(800, 600, false), 57));
                       }}),
    TestSupport::RowName());

// A decode that runs past its deadline ends the open with its sentence and
// frees the gate at once; the decoder is left to end on its own.
TEST(OpenImageFailure, ADecodePastItsDeadlineIsGivenUp) {
    Importing run;
    const QString path = run.folder.filePath(QStringLiteral("slow.jpg"));
    writeFile(path, JpegFixtures::slowToDecode(2000, 300));
    run.delegate.transfer().imports().decodeDeadline = std::chrono::milliseconds(200);
    run.open(path);
    EXPECT_FALSE(run.delegate.isBusy());
    EXPECT_EQ(run.delegate.session().canvas()->document(), run.original);
    EXPECT_EQ(run.status(), QStringLiteral("The image took too long to decode."));
    EXPECT_EQ(run.importEvents(), QStringList({"import:image_start", "import:image_fail"}));
}

const QString lateDecode = QStringLiteral("The image took too long to decode.");

// The threads that decode an import.
int decodeThreads() { return TestSupport::threadsNamed("image decode"); }

// A decode given up stops at its next read, so tries in a row never pile
// up: each waits for the one before to end, and once the last is given up
// no decode runs on, each of which would otherwise take a core and its
// memory for minutes.
TEST(OpenImageFailure, TriesInARowDecodeOneAtATimeAndStopWhenGivenUp) {
    Importing run;
    const QString path = run.folder.filePath(QStringLiteral("slow.jpg"));
    writeFile(path, JpegFixtures::slowToDecode(2000, 40'000));
    run.delegate.transfer().imports().decodeDeadline = std::chrono::seconds(1);
    int most = 0;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&most] { most = std::max(most, decodeThreads()); });
    sample.start(5);
    for (int attempt = 0; attempt < 3; ++attempt) {
        run.open(path);
        EXPECT_EQ(run.status(), lateDecode);
        EXPECT_LE(decodeThreads(), 1) << "after attempt " << attempt + 1;
    }
    EXPECT_EQ(most, 1);
    EXPECT_TRUE(QTest::qWaitFor([] { return decodeThreads() == 0; }, TestSupport::stateDeadline))
        << "a decode went on after it was given up";
    EXPECT_EQ(run.delegate.session().canvas()->document(), run.original);
    EXPECT_EQ(run.importEvents(), QStringList({"import:image_start", "import:image_fail", "import:image_start",
                                               "import:image_fail", "import:image_start", "import:image_fail"}));
}

// A decoder that does not stop when told keeps the next open from decoding
// beside it: that open says so, and the one after the decoder ended opens.
TEST(OpenImageFailure, AnOpenWhileADecodeGivenUpStillRunsSaysSo) {
    Importing run;
    const QString path = run.writeImage(QStringLiteral("small.png"), "PNG", {30, 20});
    // Shared with the decode's thread, which outlives the test when it fails.
    const auto letGo = std::make_shared<QSemaphore>();
    run.delegate.session().hooks.willDecodeImage = [letGo] { letGo->tryAcquire(1, TestSupport::stateDeadline); };
    run.delegate.transfer().imports().decodeDeadline = std::chrono::milliseconds(200);
    run.open(path);
    EXPECT_EQ(run.status(), lateDecode);
    run.delegate.session().hooks.willDecodeImage = {};
    run.open(path);
    EXPECT_EQ(run.status(),
              QStringLiteral("The image that took too long to decode is still being stopped. Try again in a moment."));
    EXPECT_EQ(decodeThreads(), 1);
    letGo->release();
    ASSERT_TRUE(QTest::qWaitFor([] { return decodeThreads() == 0; }, TestSupport::stateDeadline));
    run.open(path);
    EXPECT_EQ(run.delegate.session().canvas()->document()->pixelSize(), QSizeF(30, 20));
    EXPECT_EQ(run.importEvents(), QStringList({"import:image_start", "import:image_fail", "import:image_start",
                                               "import:image_fail", "import:image_start", "import:image_end"}));
}

TEST(OpenImageFailure, AnEditDuringTheReadDropsTheImageAndEndsTheOperation) {
    Importing run;
    const QString path = run.writeImage(QStringLiteral("late.png"), "PNG", {300, 200});
    const QString before = run.status();
    QSemaphore letGo;
    std::atomic<bool> reading = false;
    run.delegate.session().hooks.willReadImage = [&] {
        reading = true;
        letGo.tryAcquire(1, TestSupport::stateDeadline);
    };
    run.choose(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reading.load(); }, TestSupport::stateDeadline));
    EXPECT_EQ(run.status(), QStringLiteral("Opening image…"));
    ASSERT_TRUE(run.original->addArrow(CanvasTestDocuments::arrow({1, 1}, {20, 20})));
    run.delegate.session().hooks.willReadImage = {};
    letGo.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.importEvents().size() == 2 && !run.delegate.isBusy(); },
                                TestSupport::stateDeadline));
    EXPECT_EQ(run.delegate.session().canvas()->document(), run.original);
    EXPECT_EQ(run.status(), before);
    EXPECT_EQ(run.importEvents(), QStringList({"import:image_start", "import:image_cancel"}));
}

TEST(OpenImageFailure, CancelledPanelRecordsACancel) {
    Importing run;
    run.delegate.session().hooks.willShowPanel = [](QFileDialog* panel) { panel->reject(); };
    run.delegate.commands.perform(Command::openImageFile);
    EXPECT_EQ(run.importEvents(), QStringList({"import:image_start", "import:image_cancel"}));
    EXPECT_FALSE(run.delegate.isBusy());
}

// Another application (xclip, kept in the foreground) owns the clipboard
// with data of one type until the test ends.
class ClipboardOwner {
public:
    // Qt shows the X target as mimeType.
    ClipboardOwner(const QString& type, const QString& mimeType, const QByteArray& data) {
        m_process.start(QStringLiteral("xclip"), {"-quiet", "-selection", "clipboard", "-t", type, "-i"});
        m_process.write(data);
        m_process.closeWriteChannel();
        const QClipboard& clipboard = *QGuiApplication::clipboard();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !clipboard.ownsClipboard() && clipboard.mimeData()->hasFormat(mimeType); },
                            TestSupport::stateDeadline));
    }
    ~ClipboardOwner() {
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

QByteArray encoded(QSize size, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

TEST(PasteImage, AnotherApplicationsPNGBecomesTheDocument) {
    Importing run;
    ClipboardOwner owner(QStringLiteral("image/png"), QStringLiteral("image/png"), encoded({70, 50}, "PNG"));
    run.paste();
    const auto& document = run.delegate.session().canvas()->document();
    ASSERT_NE(document, run.original);
    EXPECT_EQ(document->pixelSize(), QSizeF(70, 50));
    EXPECT_EQ(document->analyticsSource, QStringLiteral("clipboard"));
    EXPECT_EQ(run.importEvents(), QStringList({"import:image_start", "import:image_end"}));
}

// Each type's image has a size of its own, so the document tells which was read.
const QList<std::pair<QString, QByteArray>>& imageOf() {
    static const QList<std::pair<QString, QByteArray>> images{
        {QStringLiteral("image/png"), encoded({70, 50}, "PNG")},
        {QStringLiteral("image/tiff"), encoded({60, 40}, "TIFF")},
        {QStringLiteral("image/jpeg"), encoded({50, 30}, "JPEG")}};
    return images;
}

QByteArray dataOf(const QString& type) {
    for (const auto& [offered, data] : imageOf())
        if (offered == type) return data;
    return {};
}

struct OfferedTypes {
    std::string name;
    // In the order the other application lists them.
    QStringList types;
    QSizeF pasted;
};

class PasteImagePreference : public testing::TestWithParam<OfferedTypes> {};

TEST_P(PasteImagePreference, ReadsPngThenTiffThenJpeg) {
    Importing run;
    QList<std::pair<QString, QByteArray>> offered;
    for (const QString& type : GetParam().types)
        offered.append({type, dataOf(type)});
    offered.append({QStringLiteral("text/plain"), "not an image"});
    OtherClipboardOwner owner(offered);
    run.paste();
    const auto& document = run.delegate.session().canvas()->document();
    ASSERT_NE(document, run.original);
    EXPECT_EQ(document->pixelSize(), GetParam().pasted);
    EXPECT_EQ(run.importEvents(), QStringList({"import:image_start", "import:image_end"}));
}

INSTANTIATE_TEST_SUITE_P(
    Offers, PasteImagePreference,
    testing::Values(OfferedTypes{"png_listed_last", {"image/jpeg", "image/tiff", "image/png"}, {70, 50}},
                    OfferedTypes{"png_listed_first", {"image/png", "image/jpeg", "image/tiff"}, {70, 50}},
                    OfferedTypes{"tiff_before_jpeg", {"image/jpeg", "image/tiff"}, {60, 40}},
                    OfferedTypes{"jpeg_alone", {"image/jpeg"}, {50, 30}}),
    TestSupport::RowName());

struct RefusedPaste {
    std::string name;
    // The X target and the type Qt shows it as.
    QString type;
    QString mimeType;
    QByteArray data;
    QString message;
};

class PasteImageFailure : public testing::TestWithParam<RefusedPaste> {};

TEST_P(PasteImageFailure, KeepsTheDocumentAndShowsWhy) {
    Importing run;
    ClipboardOwner owner(GetParam().type, GetParam().mimeType, GetParam().data);
    run.paste();
    EXPECT_EQ(run.delegate.session().canvas()->document(), run.original);
    EXPECT_EQ(run.status(), GetParam().message);
    EXPECT_EQ(run.importEvents(), QStringList({"import:image_start", "import:image_fail"}));
}

INSTANTIATE_TEST_SUITE_P(
    Clipboards, PasteImageFailure,
    testing::Values(
        RefusedPaste{"text_alone", QStringLiteral("UTF8_STRING"), QStringLiteral("text/plain"), "hello",
                     QStringLiteral("No image is on the clipboard. Copy an image, then choose Paste Image.")},
        // Small data that is no image is not refused for its size.
        RefusedPaste{"undecodable_png", QStringLiteral("image/png"), QStringLiteral("image/png"), "not a png",
                     QStringLiteral("The image on the clipboard is damaged or in a format Vantrel cannot read.")},
        RefusedPaste{"cut_png", QStringLiteral("image/png"), QStringLiteral("image/png"),
                     QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16),
                     QStringLiteral("The image on the clipboard is damaged or in a format Vantrel cannot read.")},
        RefusedPaste{"drawing_offered_as_png", QStringLiteral("image/png"), QStringLiteral("image/png"), drawing,
                     QStringLiteral("The image on the clipboard is damaged or in a format Vantrel cannot read.")},
        RefusedPaste{"jpeg_with_comments_past_16_mib", QStringLiteral("image/jpeg"), QStringLiteral("image/jpeg"),
                     JpegFixtures::withSegments(0xfe, 300, 60'000),
                     QStringLiteral("The image's embedded metadata is too large to open.")},
        RefusedPaste{"jpeg_with_a_damaged_scan", QStringLiteral("image/jpeg"), QStringLiteral("image/jpeg"),
                     JpegFixtures::withDamagedScan(JpegFixtures::textured(800, 600, false), 57),
                     QStringLiteral("The image could not be decoded.")}),
    TestSupport::RowName());

// Larger than one request of the owner's: it comes in pieces (INCR).
TEST(PasteImage, ALargeImageComesInPieces) {
    Importing run;
    QImage noise(600, 400, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 7919 + y * 104729) % 251, (x * 31 + y * 17) % 256, (x ^ y) % 256));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(noise.save(&buffer, "PNG", 100));
    ASSERT_GT(data.size(), 512 * 1024);
    OtherClipboardOwner owner({{QStringLiteral("image/png"), data}});
    run.paste();
    ASSERT_NE(run.delegate.session().canvas()->document(), run.original);
    const QImage pasted = run.delegate.session().canvas()->document()->renderSnapshot().render();
    EXPECT_EQ(pasted.size(), QSize(600, 400));
    EXPECT_EQ(pasted.pixel(599, 399), noise.pixel(599, 399));
}

TEST(PasteImage, OurOwnCopyPastesBack) {
    Importing run;
    run.delegate.session().canvas()->setDocument(CanvasTestDocuments::blank(64, 48, Qt::red));
    run.delegate.commands.perform(Command::copyImage);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run.delegate.isBusy(); }, TestSupport::stateDeadline));
    const auto copied = run.delegate.session().canvas()->document();
    run.paste();
    ASSERT_NE(run.delegate.session().canvas()->document(), copied);
    EXPECT_EQ(run.delegate.session().canvas()->document()->pixelSize(), QSizeF(64, 48));
    EXPECT_EQ(run.importEvents(), QStringList({"import:image_start", "import:image_end"}));
}

// An owner that never answers: the paste gives up on its own, with the
// interface answering all along.
TEST(PasteImage, AMuteClipboardOwnerCostsAShortWaitAndNothingElse) {
    Importing run;
    MuteClipboardOwner owner;
    run.delegate.commands.perform(Command::pasteImage);
    // The event loop keeps turning while the paste waits for the owner: a
    // wait on the main thread would let it turn once at most.
    int turnsWhileWaiting = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        if (run.delegate.isBusy()) ++turnsWhileWaiting;
    });
    ticks.start(10);
    EXPECT_TRUE(run.delegate.isBusy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run.delegate.isBusy(); }, TestSupport::stateDeadline))
        << "the paste never gave up on the owner";
    EXPECT_GE(turnsWhileWaiting, 3) << "the interface stopped answering while the paste waited";
    EXPECT_EQ(run.delegate.session().canvas()->document(), run.original);
    EXPECT_EQ(run.status(), QStringLiteral("No image is on the clipboard. Copy an image, then choose Paste Image."));
    EXPECT_EQ(run.importEvents(), QStringList({"import:image_start", "import:image_fail"}));
}

struct SilentOwner {
    std::string name;
    // Owns the clipboard until what it gives goes.
    std::function<std::shared_ptr<void>()> take;
};

class PasteImageNotSent : public testing::TestWithParam<SilentOwner> {};

// The owner offers an image, then does not send it: the paste says so
// rather than that nothing was offered.
TEST_P(PasteImageNotSent, SaysTheOwnerDidNotSendIt) {
    Importing run;
    const std::shared_ptr<void> owner = GetParam().take();
    run.paste();
    EXPECT_EQ(run.delegate.session().canvas()->document(), run.original);
    EXPECT_EQ(run.status(), QStringLiteral("The program that owns the clipboard offered an image but did not send it. "
                                           "Copy the image again, then choose Paste Image."));
    EXPECT_EQ(run.importEvents(), QStringList({"import:image_start", "import:image_fail"}));
}

INSTANTIATE_TEST_SUITE_P(Owners, PasteImageNotSent,
                         testing::Values(SilentOwner{"answering_only_which_targets_it_offers",
                                                     [] { return std::make_shared<MuteClipboardOwner>("image/png"); }},
                                         SilentOwner{"stalling_after_announcing_an_incremental_transfer",
                                                     [] {
                                                         return std::make_shared<SlowClipboardOwner>(
                                                             "image/png", 4096, std::chrono::minutes(10));
                                                     }}),
                         TestSupport::RowName());

TEST(PasteImage, DecodesOnAWorkerWhileTheGateIsHeldAndPasteDisabled) {
    Importing run;
    ClipboardOwner owner(QStringLiteral("image/png"), QStringLiteral("image/png"), encoded({70, 50}, "PNG"));
    ASSERT_TRUE(run.pasteEnabled());
    HeldWorkers workers;
    run.delegate.commands.perform(Command::pasteImage);
    EXPECT_TRUE(run.delegate.isBusy());
    EXPECT_FALSE(run.pasteEnabled());
    EXPECT_EQ(run.delegate.session().canvas()->document(), run.original);
    EXPECT_EQ(run.importEvents(), QStringList({"import:image_start"}));
    workers.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.delegate.session().canvas()->document() != run.original; },
                                TestSupport::stateDeadline));
    EXPECT_EQ(run.delegate.session().canvas()->document()->pixelSize(), QSizeF(70, 50));
    EXPECT_EQ(run.importEvents(), QStringList({"import:image_start", "import:image_end"}));
    EXPECT_FALSE(run.delegate.isBusy());
    EXPECT_TRUE(run.pasteEnabled());
}

struct LateChange {
    std::string name;
    std::function<void(Importing&)> change;
};

class PasteImageLate : public testing::TestWithParam<LateChange> {};

TEST_P(PasteImageLate, DropsTheDecodedImageAsCancelled) {
    Importing run;
    ClipboardOwner owner(QStringLiteral("image/png"), QStringLiteral("image/png"), encoded({70, 50}, "PNG"));
    HeldWorkers workers;
    run.delegate.commands.perform(Command::pasteImage);
    GetParam().change(run);
    const auto changed = run.delegate.session().canvas()->document();
    workers.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.importEvents().size() == 2; }, TestSupport::stateDeadline));
    EXPECT_EQ(run.importEvents(), QStringList({"import:image_start", "import:image_cancel"}));
    EXPECT_EQ(run.delegate.session().canvas()->document(), changed);
    EXPECT_FALSE(run.delegate.isBusy());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PasteImageLate,
    testing::Values(LateChange{"edited",
                               [](Importing& run) {
                                   ASSERT_TRUE(run.original->addArrow(CanvasTestDocuments::arrow({1, 1}, {20, 20})));
                               }},
                    LateChange{"replaced",
                               [](Importing& run) {
                                   run.delegate.session().canvas()->setDocument(CanvasTestDocuments::blank(40, 30));
                               }}),
    TestSupport::RowName());

TEST(PasteImage, AnotherOperationsGateLeavesPasteUntilItEnds) {
    Importing run;
    ClipboardOwner owner(QStringLiteral("image/png"), QStringLiteral("image/png"), encoded({70, 50}, "PNG"));
    const auto other = run.delegate.operations.begin();
    ASSERT_TRUE(other);
    EXPECT_FALSE(run.pasteEnabled());
    run.delegate.commands.perform(Command::pasteImage);
    EXPECT_TRUE(run.delegate.operations.isCurrent(*other));
    EXPECT_EQ(run.delegate.session().canvas()->document(), run.original);
    EXPECT_EQ(run.importEvents(), QStringList());
    run.delegate.operations.finish(*other);
    run.paste();
    EXPECT_EQ(run.delegate.session().canvas()->document()->pixelSize(), QSizeF(70, 50));
    EXPECT_EQ(run.importEvents(), QStringList({"import:image_start", "import:image_end"}));
}

} // namespace
