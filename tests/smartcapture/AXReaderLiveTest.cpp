#include "smartcapture/AXReader.h"

#include "platform/ScreenSpace.h"
#include "platform/X11CaptureProvider.h"
#include "smartcapture/CropGeometry.h"
#include "smartcapture/SpikeCapture.h"
#include "smartcapture/SpikeError.h"

#include "AwaitTask.h"
#include "TestSupport.h"
#include "X11TestWindows.h"

#include <QDBusInterface>
#include <QDBusVariant>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const testing::Environment* const windowManagerReady =
    testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

// The fixture application in a process of its own, and what it said of itself.
class Fixture {
public:
    Fixture() {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(FIXTURE_PROGRAM), {});
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_process.canReadLine(); }, TestSupport::stateDeadline))
            << "the fixture did not start";
        const QStringList words = QString::fromUtf8(m_process.readLine()).split(QLatin1Char(' '));
        if (words.size() != 13) return;
        windowID = words[1].toUInt();
        processID = words[2].toInt();
        table = CropRect{words[4].toDouble(), words[5].toDouble(), words[6].toDouble(), words[7].toDouble()};
        header = CropRect{words[9].toDouble(), words[10].toDouble(), words[11].toDouble(), words[12].toDouble()};
    }
    ~Fixture() {
        m_process.kill();
        m_process.waitForFinished();
    }

    quint32 windowID = 0;
    qint32 processID = 0;
    CropRect table;
    CropRect header;

private:
    QProcess m_process;
};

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

class AXReaderLive : public testing::Test {
protected:
    void SetUp() override { setAccessibility(true); }

    std::optional<WindowSource> fixtureWindow() const {
        for (const WindowSource& source : SpikeCapture::windows(provider, ScreenSpace::current()))
            if (source.id == fixture.windowID) return source;
        return std::nullopt;
    }
    // The fixture's window read until its table shows: it registers its
    // elements on the bus in its own time.
    std::optional<AXSnapshot> readWithTable(const WindowSource& source) const {
        std::optional<AXSnapshot> snapshot;
        const bool shown = QTest::qWaitFor(
            [&] {
                try {
                    snapshot =
                        TestSupport::awaitTask(AXReader::readWindow(source.pid, source.bounds, ScreenSpace::current()));
                } catch (const SpikeError&) {
                    return false;
                }
                return tableOf(*snapshot) != nullptr;
            },
            TestSupport::stateDeadline);
        return shown ? snapshot : std::nullopt;
    }

    X11CaptureProvider provider;
    Fixture fixture;
};

TEST_F(AXReaderLive, TheSnapshotHoldsTheWindowAndTheTableWithItsHeader) {
    ASSERT_NE(fixture.windowID, 0u);
    const std::optional<WindowSource> source = fixtureWindow();
    ASSERT_TRUE(source);
    const std::optional<AXSnapshot> snapshot = readWithTable(*source);
    ASSERT_TRUE(snapshot && tableOf(*snapshot)) << "no table was read";

    const AXNode& window = snapshot->nodes.first();
    EXPECT_EQ(window.id, QStringLiteral("0"));
    EXPECT_EQ(window.role, QStringLiteral("AXWindow"));
    EXPECT_EQ(window.subrole, QStringLiteral("AXStandardWindow"));
    EXPECT_GT(CropGeometry::overlap(*snapshot->window, source->bounds), 0.9);

    const AXNode& table = *tableOf(*snapshot);
    EXPECT_EQ(table.rows, 6);
    EXPECT_EQ(table.columns, 3);
    ASSERT_TRUE(table.rect);
    EXPECT_EQ(table.rect->intersected(fixture.header), fixture.header) << "the table does not cover its header";
    EXPECT_EQ(table.rect->intersected(fixture.table), fixture.table);
    EXPECT_FALSE(snapshot->truncated);
    EXPECT_TRUE(std::any_of(snapshot->nodes.cbegin(), snapshot->nodes.cend(),
                            [](const AXNode& node) { return node.role == QLatin1String("AXOutline"); }));

    // Its proposals, in pixels of an image of the window at scale 1.
    const QSize image(int(source->bounds.width), int(source->bounds.height));
    const QList<CropCandidate> candidates = AXReader::candidates(*snapshot, image, source->bounds);
    const bool tableProposed = std::any_of(candidates.cbegin(), candidates.cend(), [&](const CropCandidate& c) {
        return c.role == QLatin1String("AXTable") && c.id == table.id;
    });
    EXPECT_TRUE(tableProposed);
}

TEST_F(AXReaderLive, WithAccessibilitySwitchedOffTheUserIsToldToEnableIt) {
    ASSERT_NE(fixture.windowID, 0u);
    const std::optional<WindowSource> source = fixtureWindow();
    ASSERT_TRUE(source);
    ASSERT_TRUE(readWithTable(*source));
    setAccessibility(false);
    try {
        TestSupport::awaitTask(AXReader::readWindow(source->pid, source->bounds, ScreenSpace::current()));
        ADD_FAILURE() << "the tree was read with accessibility off";
    } catch (const SpikeError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Enable Accessibility in your desktop's accessibility settings to "
                                                  "detect interface elements. Exact manual cropping remains "
                                                  "available."));
    }
}

} // namespace
