#include "smartcapture/AXReader.h"

#include "smartcapture/CropGeometry.h"
#include "smartcapture/SpikeError.h"

#include "MemoryTree.h"
#include "TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QRectF windowFrame(100, 50, 800, 600);

MemoryTree::Node window(const QRectF& frame = windowFrame) {
    MemoryTree::Node node;
    node.role = QStringLiteral("AXWindow");
    node.subrole = QStringLiteral("AXStandardWindow");
    node.frame = frame;
    return node;
}

MemoryTree::Node element(const QString& role, std::optional<QRectF> frame) {
    MemoryTree::Node node;
    node.role = role;
    node.frame = frame;
    return node;
}

// A walk of a tree in memory that only the node limit ends, however slow a
// sanitized build on a busy machine makes it; tests of the time budget give
// their own.
constexpr double unhurried = 60'000;

AXSnapshot read(MemoryTree& tree, std::optional<CropRect> target = CropRect::fromQRectF(windowFrame),
                int nodeLimit = AXReader::defaultNodeBudget, double timeBudget = unhurried) {
    return AXReader::read(tree, getpid(), target, nodeLimit, timeBudget);
}

QString failure(MemoryTree& tree, qint32 pid = getpid()) {
    try {
        AXReader::read(tree, pid, CropRect::fromQRectF(windowFrame));
    } catch (const SpikeError& error) {
        return error.message();
    }
    return QStringLiteral("(no failure)");
}

// --- The walk's bounds ---

TEST(AXReader, ATreeDeeperThanThirtyFiveLevelsStopsAtDepthThirtyFive) {
    MemoryTree tree;
    int parent = tree.add(window());
    for (int depth = 1; depth <= 40; ++depth)
        parent = tree.add(element(QStringLiteral("panel"), QRectF(110, 60, 100, 100)), parent);
    const AXSnapshot snapshot = read(tree);
    ASSERT_EQ(snapshot.nodes.size(), 36);
    for (int depth = 0; depth <= 35; ++depth) {
        EXPECT_EQ(snapshot.nodes[depth].depth, depth);
        EXPECT_EQ(snapshot.nodes[depth].id, QString::number(depth));
        EXPECT_EQ(snapshot.nodes[depth].parent, depth ? std::optional(QString::number(depth - 1)) : std::nullopt);
    }
    EXPECT_TRUE(snapshot.truncated);
}

TEST(AXReader, ACycleIsVisitedOnce) {
    MemoryTree tree;
    const int root = tree.add(window());
    const int group = tree.add(element(QStringLiteral("panel"), QRectF(110, 60, 200, 200)), root);
    const int button = tree.add(element(QStringLiteral("push button"), QRectF(120, 70, 50, 20)), group);
    // The button claims its ancestors as children.
    tree.nodes[button].children = {group, root};
    const AXSnapshot snapshot = read(tree);
    EXPECT_EQ(snapshot.nodes.size(), 3);
    EXPECT_FALSE(snapshot.truncated);
    EXPECT_EQ(tree.childrenAsked.value(MemoryTree::element(group).path), 1);
}

TEST(AXReader, AZeroTimeBudgetRecordsNothing) {
    MemoryTree tree;
    tree.add(element(QStringLiteral("panel"), QRectF(110, 60, 200, 200)), tree.add(window()));
    const AXSnapshot snapshot = read(tree, CropRect::fromQRectF(windowFrame), AXReader::defaultNodeBudget, 0);
    EXPECT_TRUE(snapshot.nodes.isEmpty());
    EXPECT_TRUE(snapshot.truncated);
    EXPECT_EQ(snapshot.window, CropRect::fromQRectF(windowFrame));
}

TEST(AXReader, ChildrenBeyondTheNodeLimitAreNeverAskedFor) {
    MemoryTree tree;
    const int root = tree.add(window());
    const int list = tree.add(element(QStringLiteral("list"), QRectF(110, 60, 700, 500)), root);
    for (int i = 0; i < 50; ++i)
        tree.add(element(QStringLiteral("list item"), QRectF(110, 60 + i * 10, 700, 10)), list);
    // The window and the list leave 10 of 12 slots.
    const AXSnapshot snapshot = read(tree, CropRect::fromQRectF(windowFrame), 12);
    EXPECT_EQ(snapshot.nodes.size(), 12);
    EXPECT_EQ(snapshot.nodes.last().id, QStringLiteral("11"));
    EXPECT_TRUE(snapshot.truncated);
}

TEST(AXReader, TheWalkHandsOnItsNodesInBatchesAsItGoes) {
    MemoryTree tree;
    const int root = tree.add(window());
    const int list = tree.add(element(QStringLiteral("list"), QRectF(110, 60, 700, 500)), root);
    for (int i = 0; i < 248; ++i)
        tree.add(element(QStringLiteral("list item"), QRectF(110, 60 + i % 50 * 10, 700, 10)), list);
    QList<QList<AXNode>> batches;
    QList<int> timeoutsAtBatch;
    const AXSnapshot snapshot = AXReader::read(tree, getpid(), CropRect::fromQRectF(windowFrame),
                                               AXReader::defaultNodeBudget, unhurried, [&](QList<AXNode> more) {
                                                   batches.append(more);
                                                   timeoutsAtBatch.append(int(tree.timeouts.size()));
                                               });
    ASSERT_EQ(snapshot.nodes.size(), 250);
    ASSERT_EQ(batches.size(), 2) << "the last 50 nodes come with the snapshot only";
    EXPECT_EQ(batches[0] + batches[1], snapshot.nodes.mid(0, 200)) << "in order, each node once";
    // The application element and 100 elements had been asked when the first batch went.
    EXPECT_EQ(timeoutsAtBatch, QList<int>({101, 201}));
}

// An application that makes its elements' objects as they are first asked
// for (GTK 4 a list's rows) does not name a long list's rows in time at
// first: they are asked for once more after the rest of the window, and
// recorded then, each with its parent. Children named neither time are
// errors.
TEST(AXReader, ChildrenNotNamedInTimeAreAskedForAgainAfterTheRest) {
    MemoryTree tree;
    const int root = tree.add(window());
    MemoryTree::Node slowList = element(QStringLiteral("list"), QRectF(110, 60, 300, 400));
    slowList.childrenUnanswered = 1;
    const int list = tree.add(slowList, root);
    for (int i = 0; i < 3; ++i)
        tree.add(element(QStringLiteral("list item"), QRectF(110, 60 + i * 20, 300, 20)), list);
    MemoryTree::Node mutePanel = element(QStringLiteral("panel"), QRectF(500, 60, 300, 400));
    mutePanel.childrenUnanswered = 5;
    const int mute = tree.add(mutePanel, root);
    tree.add(element(QStringLiteral("push button"), QRectF(510, 70, 50, 20)), mute);
    tree.add(element(QStringLiteral("push button"), QRectF(110, 500, 50, 20)), root);

    const AXSnapshot snapshot = read(tree);
    QStringList roles;
    for (const AXNode& node : snapshot.nodes)
        roles.append(node.role);
    EXPECT_EQ(roles, QStringList({"AXWindow", "list", "panel", "push button", "list item", "list item", "list item"}));
    for (const AXNode& row : snapshot.nodes.mid(4)) {
        EXPECT_EQ(row.parent, QStringLiteral("1"));
        EXPECT_EQ(row.depth, 2);
    }
    EXPECT_EQ(snapshot.errors, 1) << "the panel that never names its children";
    EXPECT_FALSE(snapshot.truncated);
    EXPECT_EQ(tree.childCountsAsked.value(MemoryTree::element(mute).path), 2);
}

TEST(AXReader, EachElementIsAskedWithItsShortTimeOut) {
    MemoryTree tree;
    tree.add(element(QStringLiteral("panel"), QRectF(110, 60, 200, 200)), tree.add(window()));
    read(tree);
    EXPECT_EQ(tree.timeouts, QList<int>({200, 25, 25}));
}

// --- What is recorded ---

TEST(AXReader, AnElementOutsideItsScrollAreaIsSkippedWithItsChildren) {
    MemoryTree tree;
    const int root = tree.add(window());
    const int scroll = tree.add(element(QStringLiteral("AXScrollArea"), QRectF(100, 100, 300, 200)), root);
    const int hidden = tree.add(element(QStringLiteral("panel"), QRectF(100, 350, 300, 100)), scroll);
    tree.add(element(QStringLiteral("push button"), QRectF(110, 110, 50, 20)), hidden);
    const int unplaced = tree.add(element(QStringLiteral("panel"), std::nullopt), scroll);
    tree.add(element(QStringLiteral("push button"), QRectF(120, 120, 500, 20)), unplaced);
    const AXSnapshot snapshot = read(tree);
    ASSERT_EQ(snapshot.nodes.size(), 4);
    EXPECT_FALSE(snapshot.nodes[2].rect) << "an element without a frame is recorded without a rectangle";
    // Its child is cut to the scroll area above it.
    EXPECT_EQ(snapshot.nodes[3].rect, (CropRect{120, 120, 280, 20}));
    EXPECT_EQ(snapshot.nodes[3].parent, QStringLiteral("2"));
}

TEST(AXReader, ATableCoversItsHeaderAndCountsItsRowsAndColumns) {
    MemoryTree tree;
    MemoryTree::Node table = element(QStringLiteral("AXTable"), QRectF(200, 200, 300, 200));
    table.header = QRectF(200, 180, 300, 20);
    table.rows = 12;
    table.columns = 3;
    tree.add(table, tree.add(window()));
    const AXSnapshot snapshot = read(tree);
    ASSERT_EQ(snapshot.nodes.size(), 2);
    EXPECT_EQ(snapshot.nodes[1].rect, (CropRect{200, 180, 300, 220}));
    EXPECT_EQ(snapshot.nodes[1].rows, 12);
    EXPECT_EQ(snapshot.nodes[1].columns, 3);
    EXPECT_FALSE(snapshot.nodes[0].rows);
}

TEST(AXReader, UnreadableRolesAndChildrenAreCountedAsErrors) {
    MemoryTree tree;
    const int root = tree.add(window());
    MemoryTree::Node mute = element(QStringLiteral("panel"), QRectF(110, 60, 10, 10));
    mute.role.reset();
    tree.add(mute, root);
    MemoryTree::Node closed = element(QStringLiteral("panel"), QRectF(110, 60, 10, 10));
    closed.childrenReadable = false;
    tree.add(element(QStringLiteral("label"), QRectF(110, 60, 5, 5)), tree.add(closed, root));
    const AXSnapshot snapshot = read(tree);
    EXPECT_EQ(snapshot.errors, 2);
    EXPECT_EQ(snapshot.nodes.size(), 2);
}

// Elements not seen propose nothing, nor do their children: what the
// application says of them, and elements of no size.
struct SeenRow {
    std::string name;
    // What the window's other child, a showing panel, says: GTK 4 says of no
    // element below its windows that it is showing.
    bool siblingShows;
    AccessibilityTree::Visibility seen;
    QRectF frame;
    bool recorded;
};

class SeenTest : public testing::TestWithParam<SeenRow> {};

TEST_P(SeenTest, DecidesWhetherAnElementAndItsChildrenAreRecorded) {
    const SeenRow& row = GetParam();
    MemoryTree tree;
    const int root = tree.add(window());
    MemoryTree::Node sibling = element(QStringLiteral("panel"), QRectF(110, 60, 300, 20));
    sibling.seen.showing = row.siblingShows;
    tree.add(sibling, root);
    MemoryTree::Node menu = element(QStringLiteral("menu"), row.frame);
    menu.seen = row.seen;
    // Its item keeps a place in the window.
    tree.add(element(QStringLiteral("menu item"), QRectF(110, 100, 200, 25)), tree.add(menu, root));
    const AXSnapshot snapshot = read(tree);
    EXPECT_EQ(snapshot.nodes.size(), row.recorded ? 4 : 2);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SeenTest,
    testing::Values(SeenRow{"shown", true, {true, true}, QRectF(110, 80, 200, 20), true},
                    // Qt's closed menu.
                    SeenRow{"hidden", true, {false, false}, QRectF(110, 80, 200, 20), false},
                    SeenRow{"visibleButNotShowing", true, {true, false}, QRectF(110, 80, 200, 20), false},
                    SeenRow{"visibleWhereNothingSaysItShows", false, {true, false}, QRectF(110, 80, 200, 20), true},
                    SeenRow{"hiddenWhereNothingSaysItShows", false, {false, false}, QRectF(110, 80, 200, 20), false},
                    SeenRow{"noSize", true, {true, true}, QRectF(110, 80, 0, 0), false}),
    TestSupport::RowName());

// GTK 3 leaves the expander and the indent out of a tree's cells: each
// cell reaches left to the cell before it in its row, or to the tree's edge.
TEST(AXReader, ATreesCellsReachTheirRowsLeftEdge) {
    MemoryTree tree;
    const int root = tree.add(window());
    const int outline = tree.add(element(QStringLiteral("AXOutline"), QRectF(110, 60, 400, 200)), root);
    for (int row = 0; row < 2; ++row) {
        const double y = 70 + row * 22;
        // Indented one level more in each row; a second column right of it.
        const int first = tree.add(element(QStringLiteral("table cell"), QRectF(150 + row * 18, y, 150, 22)), outline);
        tree.add(element(QStringLiteral("table cell"), QRectF(150 + row * 18, y, 140, 22)), first);
        tree.add(element(QStringLiteral("table cell"), QRectF(320, y, 100, 22)), outline);
    }
    // Not a cell: left as it is.
    tree.add(element(QStringLiteral("push button"), QRectF(450, 70, 40, 22)), outline);
    const AXSnapshot snapshot = read(tree);
    ASSERT_EQ(snapshot.nodes.size(), 9);
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        const double y = 70 + row * 22, indent = row * 18;
        EXPECT_EQ(snapshot.nodes[2 + row * 3].rect, (CropRect{110, y, 190 + indent, 22}));
        EXPECT_EQ(snapshot.nodes[3 + row * 3].rect, (CropRect{110, y, 180 + indent, 22}));
        EXPECT_EQ(snapshot.nodes[4 + row * 3].rect, (CropRect{300 + indent, y, 120 - indent, 22}));
    }
    EXPECT_EQ(snapshot.nodes[8].rect, (CropRect{450, 70, 40, 22}));
}

// --- The window ---

TEST(AXReader, OfTwoMatchingWindowsTheStandardOneIsWalked) {
    MemoryTree tree;
    MemoryTree::Node dialog = window(windowFrame.adjusted(1, 1, -1, -1));
    dialog.subrole.clear();
    tree.add(dialog);
    tree.add(element(QStringLiteral("push button"), QRectF(110, 60, 50, 20)), tree.add(window()));
    const AXSnapshot snapshot = read(tree);
    ASSERT_EQ(snapshot.nodes.size(), 2);
    EXPECT_EQ(snapshot.window, CropRect::fromQRectF(windowFrame));
}

TEST(AXReader, WithoutATargetAMinimisedWindowIsPassedOver) {
    MemoryTree tree;
    MemoryTree::Node hidden = window(QRectF(0, 0, 300, 300));
    hidden.minimised = true;
    tree.add(hidden);
    tree.add(window());
    EXPECT_EQ(read(tree, std::nullopt).window, CropRect::fromQRectF(windowFrame));
}

// A top-level element in the application's own units matches the target
// at the scale that makes it the target's client area or its decorated frame.
struct MatchRow {
    std::string name;
    QRectF target;
    // The top level's role and frame in the application's units.
    QString role;
    QRectF units;
    // The frame read as the window's, in points.
    QRectF window;
    // A child 10 units right of and below the top level's origin, 40 × 20 units, read in points at:
    QRectF child;
};

class WindowMatchTest : public testing::TestWithParam<MatchRow> {};

TEST_P(WindowMatchTest, FindsTheWindowAndReadsItsElementsAtItsScale) {
    const MatchRow& row = GetParam();
    MemoryTree tree;
    tree.add(element(QStringLiteral("push button"), QRectF(row.units.topLeft() + QPointF(10, 10), QSizeF(40, 20))),
             tree.add(element(row.role, row.units)));
    const AXSnapshot snapshot = read(tree, CropRect::fromQRectF(row.target));
    EXPECT_EQ(snapshot.window, CropRect::fromQRectF(row.window));
    ASSERT_EQ(snapshot.nodes.size(), 2);
    EXPECT_EQ(snapshot.nodes[1].rect, CropRect::fromQRectF(row.child));
}

const QRectF shortWindow(100, 50, 400, 100);

INSTANTIATE_TEST_SUITE_P(
    Rows, WindowMatchTest,
    testing::Values(MatchRow{"clientArea", windowFrame, QStringLiteral("AXWindow"), windowFrame, windowFrame,
                             QRectF(110, 60, 40, 20)},
                    // A plain Qt widget window.
                    MatchRow{"anyRole", windowFrame, QStringLiteral("filler"), windowFrame, windowFrame,
                             QRectF(110, 60, 40, 20)},
                    // GDK_SCALE=2 or QT_SCALE_FACTOR=2: everything in halves.
                    MatchRow{"scaleTwo", windowFrame, QStringLiteral("AXWindow"), QRectF(50, 25, 400, 300), windowFrame,
                             QRectF(120, 70, 80, 40)},
                    MatchRow{"scaleOneAndAQuarter", windowFrame, QStringLiteral("AXWindow"), QRectF(80, 40, 640, 480),
                             windowFrame, QRectF(112.5, 62.5, 50, 25)},
                    // GTK's frame of a short dialog: a 4-point border and a 20-point
                    // title bar around it, too much to match as a client area.
                    MatchRow{"decoratedFrame", shortWindow, QStringLiteral("dialog"), QRectF(96, 26, 408, 128),
                             QRectF(96, 26, 408, 128), QRectF(106, 36, 40, 20)},
                    MatchRow{"decoratedFrameAtScaleTwo", shortWindow, QStringLiteral("dialog"), QRectF(48, 13, 204, 64),
                             QRectF(96, 26, 408, 128), QRectF(116, 46, 80, 40)},
                    // GTK 4 gives places within its window, whose border of 5 points
                    // on each side it draws itself.
                    MatchRow{"placesWithinTheWindow", windowFrame, QStringLiteral("AXWindow"), QRectF(0, 0, 790, 590),
                             QRectF(105, 55, 790, 590), QRectF(115, 65, 40, 20)},
                    MatchRow{"placesWithinTheWindowAtTheOrigin", QRectF(0, 0, 800, 600), QStringLiteral("AXWindow"),
                             QRectF(0, 0, 790, 590), QRectF(5, 5, 790, 590), QRectF(15, 15, 40, 20)},
                    MatchRow{"placesWithinTheWindowBelowAPanel", QRectF(0, 24, 800, 600), QStringLiteral("AXWindow"),
                             QRectF(0, 0, 790, 590), QRectF(5, 29, 790, 590), QRectF(15, 39, 40, 20)},
                    MatchRow{"placesWithinTheWindowAtScaleTwo", QRectF(100, 50, 1600, 1200), QStringLiteral("AXWindow"),
                             QRectF(0, 0, 795, 595), QRectF(105, 55, 1590, 1190), QRectF(125, 75, 80, 40)}),
    TestSupport::RowName());

TEST(AXReader, ATopLevelMuchLargerThanTheTargetIsNotItsFrame) {
    MemoryTree tree;
    tree.add(element(QStringLiteral("AXWindow"), windowFrame.adjusted(-40, -100, 40, 40)));
    EXPECT_EQ(failure(tree),
              QStringLiteral("No matching accessible window was found. Exact manual cropping remains available."));
}

TEST(AXReader, WithoutATargetOnlyAWindowIsRead) {
    MemoryTree tree;
    tree.add(element(QStringLiteral("filler"), QRectF(0, 0, 300, 300)));
    tree.add(window());
    EXPECT_EQ(read(tree, std::nullopt).window, CropRect::fromQRectF(windowFrame));
}

struct RefusalRow {
    std::string name;
    void (*arrange)(MemoryTree&);
    QString message;
};

class ReadRefusalTest : public testing::TestWithParam<RefusalRow> {};

TEST_P(ReadRefusalTest, SaysWhy) {
    MemoryTree tree;
    tree.add(window());
    GetParam().arrange(tree);
    EXPECT_EQ(failure(tree), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ReadRefusalTest,
    testing::Values(RefusalRow{"notTrusted", [](MemoryTree& t) { t.trusted = false; },
                               QStringLiteral("Enable Accessibility in your desktop's accessibility settings to detect "
                                              "interface elements. Exact manual cropping remains available.")},
                    RefusalRow{"windowElsewhere",
                               [](MemoryTree& t) { t.nodes[0].frame = windowFrame.translated(200, 0); },
                               QStringLiteral("No matching accessible window was found. Exact manual cropping "
                                              "remains available.")},
                    RefusalRow{"windowWithoutFrame", [](MemoryTree& t) { t.nodes[0].frame.reset(); },
                               QStringLiteral("No matching accessible window was found. Exact manual cropping "
                                              "remains available.")},
                    // At 1.25 it would cover the target, 24 points higher: a
                    // fractional scale is taken only where the origins agree.
                    RefusalRow{"fractionalScaleFromAnotherOrigin",
                               [](MemoryTree& t) { t.nodes[0].frame = QRectF(80, 59.2, 640, 480); },
                               QStringLiteral("No matching accessible window was found. Exact manual cropping "
                                              "remains available.")},
                    // Places within the window that fit it at no whole scale.
                    RefusalRow{"placesWithinTheWindowOfAnotherShape",
                               [](MemoryTree& t) { t.nodes[0].frame = QRectF(0, 0, 640, 300); },
                               QStringLiteral("No matching accessible window was found. Exact manual cropping "
                                              "remains available.")}),
    TestSupport::RowName());

TEST(AXReader, AProcessThatEndedIsNoLongerAvailable) {
    MemoryTree tree;
    tree.add(window());
    // Process ids wrap far below this.
    EXPECT_EQ(failure(tree, 0x3ffffff0), QStringLiteral("The selected window is no longer available."));
}

TEST(AXReader, TheRestrictedApplicationIsRefusedInAnyLetterCase) {
    EXPECT_FALSE(AXReader::isInspectableBundle(QStringLiteral("com.OpenAI.Codex")));
    EXPECT_FALSE(AXReader::isInspectableBundle(QStringLiteral("/opt/openai.codex/bin/codex")));
    EXPECT_TRUE(AXReader::isInspectableBundle(QStringLiteral("org.example.codex")));
    EXPECT_TRUE(AXReader::isInspectableProcess(getpid()));
}

// --- Candidates ---

TEST(AXReader, CandidatesSkipContainersAndNearWholeWindowElements) {
    AXSnapshot snapshot;
    const auto node = [](const QString& id, const QString& role, std::optional<CropRect> rect) {
        AXNode n;
        n.id = id;
        n.role = role;
        n.rect = rect;
        n.depth = id.toInt();
        return n;
    };
    const CropRect bounds{100, 50, 400, 300};
    snapshot.nodes = {node(QStringLiteral("0"), QStringLiteral("AXWindow"), bounds),
                      node(QStringLiteral("1"), QStringLiteral("AXScrollArea"), CropRect{110, 60, 100, 100}),
                      node(QStringLiteral("2"), QStringLiteral("AXColumn"), CropRect{110, 60, 100, 100}),
                      node(QStringLiteral("3"), QStringLiteral("panel"), CropRect{100, 50, 400, 290}),
                      node(QStringLiteral("4"), QStringLiteral("panel"), CropRect{100, 50, 400, 280}),
                      node(QStringLiteral("5"), QStringLiteral("push button"), std::nullopt),
                      node(QStringLiteral("6"), QStringLiteral("AXTable"), CropRect{150, 100, 100, 50})};
    const QList<CropCandidate> candidates = AXReader::candidates(snapshot, QSize(800, 600), bounds);
    ASSERT_EQ(candidates.size(), 2);
    // 280 of 300 rows: 93% of the window.
    EXPECT_EQ(candidates[0].id, QStringLiteral("4"));
    EXPECT_EQ(
        candidates[1],
        (CropCandidate{
            QStringLiteral("6"), QStringLiteral("AXTable"), QStringLiteral("Accessibility"), {100, 100, 200, 100}, 6}));
}

// GTK 4 gives a text button its label's frame and the label the same: the
// label, like an icon in a tab, is the control's own and proposes nothing,
// so a click on a button's text chooses the button. A control inside a
// control (a tab's close button) still proposes, and so does a label
// beside the controls.
TEST(AXReader, WhatAControlHoldsIsTheControls) {
    const auto node = [](int id, std::optional<int> parent, const QString& role, const CropRect& rect) {
        AXNode n;
        n.id = QString::number(id);
        if (parent) n.parent = QString::number(*parent);
        n.role = role;
        n.rect = rect;
        return n;
    };
    const CropRect bounds{100, 50, 400, 300};
    AXSnapshot snapshot;
    snapshot.nodes = {node(0, std::nullopt, QStringLiteral("AXWindow"), bounds),
                      node(1, 0, QStringLiteral("panel"), {110, 60, 200, 40}),
                      node(2, 1, QStringLiteral("push button"), {120, 70, 25, 24}),
                      node(3, 2, QStringLiteral("label"), {120, 70, 25, 24}),
                      node(4, 1, QStringLiteral("page tab"), {160, 70, 60, 24}),
                      node(5, 4, QStringLiteral("label"), {160, 70, 40, 24}),
                      node(6, 4, QStringLiteral("push button"), {205, 74, 12, 12}),
                      node(7, 6, QStringLiteral("icon"), {206, 75, 10, 10}),
                      node(8, 1, QStringLiteral("label"), {230, 70, 50, 24})};
    const QList<CropCandidate> candidates = AXReader::candidates(snapshot, QSize(800, 600), bounds);
    QStringList ids;
    for (const CropCandidate& candidate : candidates)
        ids.append(candidate.id);
    EXPECT_EQ(ids, QStringList({"1", "2", "4", "6", "8"}));
    // The middle of the button's text, in the image's pixels.
    const QList<CropCandidate> choices = CropGeometry::rankedChoices(candidates, true, {65, 64, 0, 0});
    ASSERT_FALSE(choices.isEmpty());
    EXPECT_EQ(choices.first().id, QStringLiteral("2"));
}

} // namespace
