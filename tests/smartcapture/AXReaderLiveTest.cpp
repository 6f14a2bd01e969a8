#include "smartcapture/AXReader.h"

#include "base/WaitAbandoned.h"
#include "platform/DesktopFocusService.h"
#include "platform/ScreenChanges.h"
#include "platform/ScreenSpace.h"
#include "platform/X11CaptureProvider.h"
#include "smartcapture/CropGeometry.h"
#include "smartcapture/DrawnControls.h"
#include "smartcapture/SpikeCapture.h"
#include "smartcapture/SpikeError.h"

#include "AwaitTask.h"
#include "Programs.h"
#include "TargetApplication.h"
#include "TestSupport.h"
#include "X11TestWindows.h"

#include <QDBusInterface>
#include <QDBusVariant>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const testing::Environment* const windowManagerReady =
    testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

// An application at a scale of its own: its toolkit's variable set, the
// other toolkit's removed.
class Application : public TargetApplication {
public:
    Application(const QString& program, const QStringList& arguments, const QString& scaleVariable, int scale)
        : TargetApplication(program, arguments, environment(scaleVariable, scale)) {}

private:
    static QProcessEnvironment environment(const QString& scaleVariable, int scale) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
        environment.remove(QStringLiteral("GDK_SCALE"));
        environment.insert(scaleVariable, QString::number(scale));
        // Xvfb has no GPU: GTK 4 draws with cairo instead of probing GL.
        environment.insert(QStringLiteral("GSK_RENDERER"), QStringLiteral("cairo"));
        return environment;
    }
};

// What the fixture application said of itself: its window, and where its
// table and the table's header are, in root-window pixels.
struct FixtureLine {
    quint32 windowID = 0;
    QRect table;
    QRect header;
};

std::optional<FixtureLine> readyLine(QProcess& fixture) {
    if (!QTest::qWaitFor([&] { return fixture.canReadLine(); }, TestSupport::stateDeadline)) return std::nullopt;
    const QStringList words = QString::fromUtf8(fixture.readLine()).trimmed().split(QLatin1Char(' '));
    if (words.size() != 13) return std::nullopt;
    const auto area = [&](int at) {
        return QRect(words[at].toInt(), words[at + 1].toInt(), words[at + 2].toInt(), words[at + 3].toInt());
    };
    return FixtureLine{words[1].toUInt(), area(4), area(9)};
}

// The session's accessibility switch, as "Enable Accessibility…" sets it.
void setAccessibility(bool enabled) {
    QDBusInterface status(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                          QStringLiteral("org.freedesktop.DBus.Properties"));
    status.call(QStringLiteral("Set"), QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
                QVariant::fromValue(QDBusVariant(enabled)));
}

const AXNode* tableOf(const AXSnapshot& snapshot) {
    for (const AXNode& node : snapshot.nodes)
        if (node.role == QLatin1String("AXTable")) return &node;
    return nullptr;
}

bool hasOutline(const AXSnapshot& snapshot) {
    return std::any_of(snapshot.nodes.cbegin(), snapshot.nodes.cend(),
                       [](const AXNode& node) { return node.role == QLatin1String("AXOutline"); });
}

class AXReaderLive : public testing::Test {
protected:
    // The registry runs before the application starts, as on a desktop: Qt 5
    // registers only with a registry that is already there.
    void SetUp() override {
        setAccessibility(true);
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                return TestSupport::awaitTask(DesktopFocusService(AccessibilityThread::shared()).isTrusted(nullptr));
            },
            TestSupport::stateDeadline));
    }

    // The largest window the process shows now, as Smart Capture would
    // freeze it (whatever its size: the reader has no minimum).
    std::optional<WindowSource> windowOf(qint64 processID) const {
        std::optional<WindowSource> found;
        for (const ShareableWindow& window : provider.shareableContent({true, true, false}).windows) {
            if (!window.isOnScreen || window.layer != ShareableWindow::normalLayer || !window.owningApplication ||
                window.owningApplication->processID != processID)
                continue;
            const CropRect bounds = CropRect::fromQRectF(ScreenSpace::current().fromModel(window.frame));
            if (!found || CropGeometry::area(bounds) > CropGeometry::area(found->bounds))
                found = WindowSource{window.windowID, qint32(processID), window.className, bounds};
        }
        return found;
    }

    struct Read {
        WindowSource source;
        AXSnapshot snapshot;
    };

    // The process's window read until the application has put all of it on
    // the bus (it does so in its own time), the window manager has placed
    // it, and a read took all of it: ready says when. A read on a busy
    // machine may run out of its time budget, or an element's questions out
    // of theirs, before the walk reaches the end.
    std::optional<Read> readUntil(qint64 processID,
                                  const std::function<bool(const WindowSource&, const AXSnapshot&)>& ready) const {
        std::optional<Read> read;
        const bool done = QTest::qWaitFor(
            [&] {
                const std::optional<WindowSource> source = windowOf(processID);
                if (!source) return false;
                try {
                    read = Read{*source, TestSupport::awaitTask(AXReader::readWindow(
                                             AccessibilityThread::shared(), nullptr, source->pid, source->bounds))};
                } catch (const SpikeError&) {
                    return false;
                }
                return !read->snapshot.truncated && read->snapshot.errors == 0 && ready(*source, read->snapshot);
            },
            TestSupport::stateDeadline);
        return done ? read : std::nullopt;
    }

    X11CaptureProvider provider;
};

// The fixture's table and header in screen points.
CropRect inPoints(const QRect& pixels) {
    const ScreenSpace space(ScreenChanges::shared().layout());
    return CropRect::fromQRectF(space.fromModel(space.fromPixels(pixels)));
}

TEST_F(AXReaderLive, TheSnapshotHoldsTheWindowAndTheTableWithItsHeader) {
    Application fixture(QStringLiteral(FIXTURE_PROGRAM), {}, QStringLiteral("QT_SCALE_FACTOR"), 1);
    const std::optional<FixtureLine> line = readyLine(fixture.process());
    ASSERT_TRUE(line) << "the fixture did not start";
    const std::optional<Read> read =
        readUntil(fixture.process().processId(), [](const WindowSource&, const AXSnapshot& snapshot) {
            const AXNode* table = tableOf(snapshot);
            return table && table->rows && table->columns && hasOutline(snapshot);
        });
    ASSERT_TRUE(read) << "the whole tree was never read";
    const WindowSource* const source = &read->source;
    const AXSnapshot* const snapshot = &read->snapshot;
    EXPECT_EQ(source->id, line->windowID);

    const AXNode& window = snapshot->nodes.first();
    EXPECT_EQ(window.id, QStringLiteral("0"));
    EXPECT_EQ(window.role, QStringLiteral("AXWindow"));
    EXPECT_EQ(window.subrole, QStringLiteral("AXStandardWindow"));
    EXPECT_GT(CropGeometry::overlap(*snapshot->window, source->bounds), 0.9);

    const AXNode& table = *tableOf(*snapshot);
    EXPECT_EQ(table.rows, 6);
    EXPECT_EQ(table.columns, 3);
    ASSERT_TRUE(table.rect);
    const CropRect header = inPoints(line->header);
    EXPECT_EQ(table.rect->intersected(header), header) << "the table does not cover its header";
    const CropRect area = inPoints(line->table);
    EXPECT_EQ(table.rect->intersected(area), area);

    // Its proposals, in pixels of an image of the window at scale 1.
    const QSize image(int(source->bounds.width), int(source->bounds.height));
    const QList<CropCandidate> candidates = AXReader::candidates(*snapshot, image, source->bounds);
    const bool tableProposed = std::any_of(candidates.cbegin(), candidates.cend(), [&](const CropCandidate& c) {
        return c.role == QLatin1String("AXTable") && c.id == table.id;
    });
    EXPECT_TRUE(tableProposed);
}

// An application read at its own scale, whichever this process runs at
// (the program runs at scale 1 and, once more, at scale 2).
struct ScaledRow {
    std::string name;
    // Empty: the fixture.
    QString program;
    QStringList arguments;
    QString scaleVariable;
    int scale;
    // Proposals the whole window gives at least.
    qsizetype proposals;
};

class ScaledApplicationTest : public AXReaderLive, public testing::WithParamInterface<ScaledRow> {};

TEST_P(ScaledApplicationTest, ItsElementsAreProposedWhereTheyShow) {
    const ScaledRow& row = GetParam();
    const bool isFixture = row.program.isEmpty();
    Application application(isFixture ? QStringLiteral(FIXTURE_PROGRAM) : row.program, row.arguments, row.scaleVariable,
                            row.scale);
    std::optional<FixtureLine> line;
    if (isFixture) {
        line = readyLine(application.process());
        ASSERT_TRUE(line) << "the fixture did not start";
    }
    QSize image;
    QList<CropCandidate> candidates;
    const std::optional<Read> read =
        readUntil(application.process().processId(), [&](const WindowSource& source, const AXSnapshot& snapshot) {
            image = provider.captureWindow(source.id).size();
            candidates = AXReader::candidates(snapshot, image, source.bounds);
            return candidates.size() >= row.proposals;
        });
    ASSERT_TRUE(read) << "the window was never read, or gave fewer than " << row.proposals << " proposals ("
                      << candidates.size() << ")";
    const WindowSource* const source = &read->source;
    const AXSnapshot* const snapshot = &read->snapshot;

    // The element read as the window is the window: its client area, or
    // that with the window manager's frame around it.
    const CropRect window = *snapshot->window;
    EXPECT_GT(CropGeometry::area(window.intersected(source->bounds)) / CropGeometry::area(source->bounds), 0.99);
    EXPECT_LT(CropGeometry::area(window) / CropGeometry::area(source->bounds), 1.5);
    // Elements spread over the window, as its widgets do: read at the wrong
    // scale they would crowd into a corner or fall outside.
    CropRect spread = candidates.first().rect;
    for (const CropCandidate& candidate : std::as_const(candidates))
        spread = spread.united(candidate.rect);
    EXPECT_GT(spread.width, 0.6 * image.width());
    EXPECT_GT(spread.height, 0.5 * image.height());

    if (isFixture) {
        // The table, header included, to the pixel (each side within the
        // rounding of a scaled toolkit).
        const auto proposed = std::find_if(candidates.cbegin(), candidates.cend(),
                                           [](const CropCandidate& c) { return c.role == QLatin1String("AXTable"); });
        ASSERT_NE(proposed, candidates.cend());
        const std::optional<CropRect> expected =
            CropGeometry::imageRect(image, inPoints(line->table.united(line->header)), source->bounds);
        ASSERT_TRUE(expected);
        EXPECT_NEAR(proposed->rect.minX(), expected->minX(), 2);
        EXPECT_NEAR(proposed->rect.minY(), expected->minY(), 2);
        EXPECT_NEAR(proposed->rect.maxX(), expected->maxX(), 2);
        EXPECT_NEAR(proposed->rect.maxY(), expected->maxY(), 2);
    }
}

const QString gtk = QStringLiteral("GDK_SCALE");
const QString qt = QStringLiteral("QT_SCALE_FACTOR");
// A GTK 3 dialog about 120 pixels high, most of it under the title bar's height.
const QStringList entry{QStringLiteral("--entry"), QStringLiteral("--text"), QStringLiteral("Name")};

INSTANTIATE_TEST_SUITE_P(Rows, ScaledApplicationTest,
                         testing::Values(ScaledRow{"gtk3Demo1", QStringLiteral("gtk3-demo"), {}, gtk, 1, 20},
                                         ScaledRow{"gtk3Demo2", QStringLiteral("gtk3-demo"), {}, gtk, 2, 20},
                                         ScaledRow{"gtkDialog1", QStringLiteral("zenity"), entry, gtk, 1, 3},
                                         ScaledRow{"gtkDialog2", QStringLiteral("zenity"), entry, gtk, 2, 3},
                                         ScaledRow{"plainQtWindow1", {}, {QStringLiteral("--plain")}, qt, 1, 10},
                                         ScaledRow{"plainQtWindow2", {}, {QStringLiteral("--plain")}, qt, 2, 10},
                                         ScaledRow{"fixture1", {}, {}, qt, 1, 10},
                                         ScaledRow{"fixture2", {}, {}, qt, 2, 10}),
                         TestSupport::RowName());

// --- Proposals over applications of every toolkit, read as Smart Capture reads them ---

using TestSupport::xdotool;

QString windowName(quint32 window) {
    QProcess name;
    name.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), QString::number(window)});
    name.waitForFinished(TestSupport::stateDeadline);
    return QString::fromUtf8(name.readAllStandardOutput()).trimmed();
}

// One read of the application's window, with its image and the proposals
// in its pixels.
struct Proposals {
    WindowSource source;
    AXSnapshot snapshot;
    QImage image;
    QList<CropCandidate> candidates;

    QList<CropRect> withRole(const QString& role) const {
        QList<CropRect> rects;
        for (const CropCandidate& candidate : candidates)
            if (candidate.role == role) rects.append(candidate.rect);
        return rects;
    }
    // The root-window pixel that shows a point of the image.
    QPoint onScreen(QPointF imagePoint) const {
        const double scale = image.width() / source.bounds.width;
        const QPointF point(source.bounds.x + imagePoint.x() / scale, source.bounds.y + imagePoint.y() / scale);
        const ScreenSpace space(ScreenChanges::shared().layout());
        return space.toPixels(space.toModel(QRectF(point, QSizeF(1, 1)))).topLeft();
    }
};

// Whether every pixel of area (image pixels, whole numbers) has one colour;
// an empty area has.
bool isPlain(const QImage& image, const CropRect& area) {
    const QRect pixels = area.toQRectF().toAlignedRect().intersected(image.rect());
    if (pixels.isEmpty()) return true;
    const QRgb first = image.pixel(pixels.topLeft());
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            if (image.pixel(x, y) != first) return false;
    return true;
}

// GTK 4 (which gives its places within its window): a click just inside
// either corner of a row's proposal selects that row's demo, whose name
// becomes the window's title. Each click comes after one on a far row, so
// it always changes the title. The rows are demos of their own (a row with
// demos under it opens instead), down to the middle of the list. No two
// clicks land on one spot: quick ones would make a double click, which runs
// the demo in a window of its own.
void rowsAreWhereTheirClicksLand(const Proposals& read) {
    QList<CropRect> rows = read.withRole(QStringLiteral("list item"));
    std::sort(rows.begin(), rows.end(), [](const CropRect& a, const CropRect& b) { return a.minY() < b.minY(); });
    ASSERT_GE(rows.size(), 12) << "the demo list's rows are not proposed";
    const auto clickedTitle = [&](QPointF imagePoint) {
        const QString before = windowName(read.source.id);
        const QPoint pixel = read.onScreen(imagePoint);
        if (!xdotool({QStringLiteral("mousemove"), QString::number(pixel.x()), QString::number(pixel.y()),
                      QStringLiteral("click"), QStringLiteral("1")}))
            return QString();
        // Nothing when the click selected nothing new.
        QString after;
        const bool changed = QTest::qWaitFor(
            [&] {
                after = windowName(read.source.id);
                return after != before;
            },
            TestSupport::stateDeadline);
        return changed ? after : QString();
    };
    int farClicks = 0;
    const auto clickFarRow = [&] { clickedTitle({rows[10].minX() + 20 + 12 * farClicks++, rows[10].midY()}); };
    QSet<QString> titles;
    for (const qsizetype i : {1, 2, 8}) {
        SCOPED_TRACE(i);
        clickFarRow();
        const QString topLeft = clickedTitle({rows[i].minX() + 3, rows[i].minY() + 3});
        clickFarRow();
        const QString bottomRight = clickedTitle({rows[i].maxX() - 4, rows[i].maxY() - 4});
        ASSERT_FALSE(topLeft.isEmpty()) << "the click by the top left corner selected no other row";
        ASSERT_EQ(topLeft, bottomRight) << "the proposal does not lie on one row";
        titles.insert(bottomRight);
    }
    EXPECT_EQ(titles.size(), 3) << "each proposal its own row";
}

// Qt 5 at scale 2 near the screen's origin: the items of its closed menus
// (0 × 0 elements whose items keep places at the origin) propose nothing,
// so a click in the empty editor chooses the editor.
void closedMenusProposeNothing(const Proposals& read) {
    const QList<CropRect> bars = read.withRole(QStringLiteral("menu bar"));
    ASSERT_EQ(bars.size(), 1);
    for (const CropRect& item : read.withRole(QStringLiteral("menu item")))
        EXPECT_EQ(item.intersected(bars.first()).toQRectF(), item.toQRectF()) << "a menu item outside the menu bar";
    const QList<CropRect> texts = read.withRole(QStringLiteral("text"));
    ASSERT_FALSE(texts.isEmpty());
    const CropRect editor = *std::max_element(texts.cbegin(), texts.cend(), [](const CropRect& a, const CropRect& b) {
        return CropGeometry::area(a) < CropGeometry::area(b);
    });
    const QList<CropCandidate> choices =
        CropGeometry::rankedChoices(read.candidates, true, {editor.minX() + editor.width / 4, editor.midY(), 0, 0});
    ASSERT_FALSE(choices.isEmpty());
    EXPECT_EQ(choices.first().rect.toQRectF(), editor.toQRectF()) << choices.first().role.toStdString() << " chosen";
}

// GTK 3's tree rows: each row's proposal holds all of its row (the
// expander's indent too), so nothing of the row shows left of it.
void treeRowsHoldAllTheirText(const Proposals& read) {
    const QList<CropRect> trees = read.withRole(QStringLiteral("AXOutline"));
    ASSERT_EQ(trees.size(), 1);
    const CropRect tree = trees.first();
    int rows = 0;
    for (const CropRect& cell : read.withRole(QStringLiteral("table cell"))) {
        if (cell.intersected(tree) != cell) continue;
        ++rows;
        EXPECT_TRUE(isPlain(read.image, {tree.minX(), cell.minY(), cell.minX() - tree.minX(), cell.height}))
            << "the row shows left of its proposal at " << cell.minX() << ", " << cell.minY();
        EXPECT_FALSE(isPlain(read.image, cell)) << "an empty proposal at " << cell.minX() << ", " << cell.minY();
    }
    EXPECT_GE(rows, 10);
}

// GTK 4.8 gives a button its label's frame: the demo's Run button, the
// header bar's first push button, is proposed as drawn, 59 × 34 pixels at
// the application's scale 1, around that frame, and a click on its text
// chooses it, not the label inside it.
template <int applicationScale>
void runButtonIsProposedAsDrawn(const Proposals& read) {
    const double scale = applicationScale * read.image.width() / read.source.bounds.width;
    // The header bar's buttons begin in its top 40 points; the list's
    // expanders, also buttons, lie further left.
    const auto run = [scale](const QList<CropCandidate>& candidates) -> std::optional<CropCandidate> {
        std::optional<CropCandidate> first;
        for (const CropCandidate& candidate : candidates)
            if (candidate.role == QLatin1String("push button") && candidate.rect.minY() < 40 * scale &&
                (!first || candidate.rect.minX() < first->rect.minX()))
                first = candidate;
        return first;
    };
    const std::optional<CropCandidate> proposed = run(read.candidates);
    const std::optional<CropCandidate> label =
        run(AXReader::candidates(read.snapshot, read.image.size(), read.source.bounds));
    ASSERT_TRUE(proposed && label);
    ASSERT_EQ(proposed->id, label->id);
    EXPECT_EQ(proposed->rect.toQRectF().size(), QSizeF(59, 34) * scale)
        << "the label's frame is " << label->rect.width << " × " << label->rect.height;
    EXPECT_EQ(proposed->rect.intersected(label->rect), label->rect) << "the proposal leaves out the label";
    const QList<CropCandidate> clicked =
        CropGeometry::rankedChoices(read.candidates, true, {label->rect.midX(), label->rect.midY(), 0, 0});
    ASSERT_FALSE(clicked.isEmpty());
    EXPECT_TRUE(clicked.first() == *proposed)
        << "a click on the text chooses a " << clicked.first().role.toStdString() << " of "
        << clicked.first().rect.width << " × " << clicked.first().rect.height;
}

struct WidgetRow {
    std::string name;
    QString program;
    QString scaleVariable;
    int scale;
    // Where the window is moved, in root-window pixels; nothing: where the window manager put it.
    std::optional<QPoint> place;
    // Proposals of this role the window gives at least once it has started.
    QString role;
    qsizetype proposals;
    void (*check)(const Proposals&);
};

class WidgetProposalTest : public AXReaderLive, public testing::WithParamInterface<WidgetRow> {
protected:
    // Moves the process's window and waits until the window list has it there.
    bool moveWindow(qint64 processID, QPoint place) const {
        const std::optional<WindowSource> source = windowOf(processID);
        if (!source || !xdotool({QStringLiteral("windowmove"), QString::number(source->id), QString::number(place.x()),
                                 QString::number(place.y())}))
            return false;
        const QPointF point = inPoints(QRect(place, QSize(1, 1))).toQRectF().topLeft();
        return QTest::qWaitFor(
            [&] {
                const std::optional<WindowSource> moved = windowOf(processID);
                return moved && moved->bounds.toQRectF().topLeft() == point;
            },
            TestSupport::stateDeadline);
    }
};

TEST_P(WidgetProposalTest, ProposalsHugTheWidgets) {
    const WidgetRow& row = GetParam();
    Application application(row.program, {}, row.scaleVariable, row.scale);
    const qint64 processID = application.process().processId();
    ASSERT_TRUE(QTest::qWaitFor([&] { return windowOf(processID).has_value(); }, TestSupport::stateDeadline))
        << "no window of " << row.program.toStdString();
    if (row.place) ASSERT_TRUE(moveWindow(processID, *row.place));
    // Read until two reads agree, once the application has laid its window out.
    Proposals proposals;
    QList<CropCandidate> previous;
    const std::optional<Read> read = readUntil(processID, [&](const WindowSource& source, const AXSnapshot& snapshot) {
        proposals = {source, snapshot, provider.captureWindow(source.id), {}};
        proposals.candidates =
            DrawnControls::grown(AXReader::candidates(snapshot, proposals.image.size(), source.bounds), proposals.image,
                                 proposals.image.width() / source.bounds.width);
        const bool settled = proposals.candidates == previous;
        previous = proposals.candidates;
        return settled && proposals.withRole(row.role).size() >= row.proposals;
    });
    ASSERT_TRUE(read) << "the window was never read, or gave fewer than " << row.proposals << " proposals of "
                      << row.role.toStdString() << " (" << proposals.withRole(row.role).size() << ")";
    row.check(proposals);
}

const QString listItem = QStringLiteral("list item");
const QString pushButton = QStringLiteral("push button");

INSTANTIATE_TEST_SUITE_P(Rows, WidgetProposalTest,
                         testing::Values(WidgetRow{"gtk4Demo", QStringLiteral("gtk4-demo"), gtk, 1, std::nullopt,
                                                   listItem, 12, rowsAreWhereTheirClicksLand},
                                         WidgetRow{"gtk4DemoAtTheOrigin", QStringLiteral("gtk4-demo"), gtk, 1,
                                                   QPoint(0, 0), listItem, 12, rowsAreWhereTheirClicksLand},
                                         // As under a top panel.
                                         WidgetRow{"gtk4DemoBelowAPanel", QStringLiteral("gtk4-demo"), gtk, 1,
                                                   QPoint(0, 24), listItem, 12, rowsAreWhereTheirClicksLand},
                                         WidgetRow{"gtk4DemoRunButton", QStringLiteral("gtk4-demo"), gtk, 1,
                                                   std::nullopt, pushButton, 1, runButtonIsProposedAsDrawn<1>},
                                         WidgetRow{"gtk4DemoRunButtonAtScale2", QStringLiteral("gtk4-demo"), gtk, 2,
                                                   std::nullopt, pushButton, 1, runButtonIsProposedAsDrawn<2>},
                                         WidgetRow{"scaledQt5Editor", QStringLiteral("featherpad"), qt, 2, QPoint(0, 0),
                                                   QStringLiteral("menu item"), 5, closedMenusProposeNothing},
                                         WidgetRow{"gtk3TreeView", QStringLiteral("gtk3-demo"), gtk, 1, std::nullopt,
                                                   QStringLiteral("table cell"), 20, treeRowsHoldAllTheirText}),
                         TestSupport::RowName());

// The object that waits for a window's tree may go while a read is out on
// the accessibility thread: its wait is abandoned then, and the read's late
// answer, or its asking again for a window, resumes nothing.
TEST_F(AXReaderLive, AReadEndsWithTheObjectThatWaitsForIt) {
    auto guard = std::make_unique<QObject>();
    bool abandoned = false;
    bool resumed = false;
    const auto ask = [](const QObject* guard, bool& abandoned, bool& resumed) -> QCoro::Task<> {
        try {
            // This process shows no window: the reader would ask again for 3 s.
            co_await AXReader::readWindow(AccessibilityThread::shared(), guard,
                                          qint32(QCoreApplication::applicationPid()), std::nullopt);
            resumed = true;
        } catch (const WaitAbandoned&) {
            abandoned = true;
        } catch (const std::exception&) {
            resumed = true;
        }
    };
    const QCoro::Task<> asking = ask(guard.get(), abandoned, resumed);
    guard.reset();
    EXPECT_TRUE(abandoned);
    // The thread has done the read once it answers the next question.
    EXPECT_EQ(TestSupport::awaitTask(AccessibilityThread::shared().run(nullptr, [] { return 8; })), 8);
    QTest::qWait(0);
    EXPECT_FALSE(resumed);
}

TEST_F(AXReaderLive, WithAccessibilitySwitchedOffTheUserIsToldToEnableIt) {
    Application fixture(QStringLiteral(FIXTURE_PROGRAM), {}, QStringLiteral("QT_SCALE_FACTOR"), 1);
    ASSERT_TRUE(readyLine(fixture.process())) << "the fixture did not start";
    const std::optional<Read> read =
        readUntil(fixture.process().processId(),
                  [](const WindowSource&, const AXSnapshot& snapshot) { return tableOf(snapshot) != nullptr; });
    ASSERT_TRUE(read);
    const WindowSource* const source = &read->source;
    setAccessibility(false);
    try {
        TestSupport::awaitTask(
            AXReader::readWindow(AccessibilityThread::shared(), nullptr, source->pid, source->bounds));
        ADD_FAILURE() << "the tree was read with accessibility off";
    } catch (const SpikeError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Enable Accessibility in your desktop's accessibility settings to "
                                                  "detect interface elements. Exact manual cropping remains "
                                                  "available."));
    }
}

} // namespace
