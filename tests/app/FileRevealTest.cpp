#include "TestSupport.h"

#include "app/FileReveal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QLocalServer>
#include <QProcess>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// What happened, in order: the file manager asked, a folder opened, a
// sentence said.
QStringList happened;

// The desktop's opener of folders, in place of whatever this computer has.
class FolderOpener : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& folder) { happened.append(QStringLiteral("opened ") + folder.toLocalFile()); }
};

// The file manager's service on a connection of its own, answering or not.
class FileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    explicit FileManager(bool answers)
        : m_answers(answers),
          m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("file-manager"))) {
        EXPECT_TRUE(m_bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this,
                                         QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(m_bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    }
    ~FileManager() override { QDBusConnection::disconnectFromBus(QStringLiteral("file-manager")); }

public slots:
    void ShowItems(const QStringList& uris, const QString&) {
        happened.append(QStringLiteral("asked ") + uris.join(u' '));
        // One that never answers keeps the question for ever.
        if (!m_answers) setDelayedReply(true);
    }

private:
    const bool m_answers;
    QDBusConnection m_bus;
};

struct RevealRow {
    std::string name;
    // Whether a file manager holds its name on the bus, and whether it answers.
    bool running;
    bool answers;
    // What happens after the question, in order.
    QStringList after;
};

class Reveal : public testing::TestWithParam<RevealRow> {
protected:
    void SetUp() override {
        happened.clear();
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
    }
    void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    FolderOpener opener;
};

TEST_P(Reveal, NeverWaitsForTheFileManager) {
    const RevealRow& row = GetParam();
    std::optional<FileManager> fileManager;
    if (row.running) fileManager.emplace(row.answers);
    const QString folder = TestSupport::newFolder(QStringLiteral("reveal-"));
    const QString log = folder + QStringLiteral("/metrics.jsonl");
    FileReveal::reveal(log, [](const QString& sentence) { happened.append(sentence); });
    // The question is on its way; nothing has been waited for.
    EXPECT_TRUE(happened.isEmpty());
    QStringList expected = row.after;
    expected.replaceInStrings(QStringLiteral("LOG"), QUrl::fromLocalFile(log).toString());
    expected.replaceInStrings(QStringLiteral("FOLDER"), folder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return happened.size() >= expected.size(); }, TestSupport::stateDeadline))
        << happened.join(u'\n').toStdString();
    EXPECT_EQ(happened, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Reveal,
                         testing::Values(RevealRow{"file_manager_shows_it", true, true, {QStringLiteral("asked LOG")}},
                                         // The question reaches the file manager while the reveal
                                         // waits, and the folder opens once its time is up.
                                         RevealRow{"file_manager_never_answers",
                                                   true,
                                                   false,
                                                   {QStringLiteral("asked LOG"), QStringLiteral("opened FOLDER")}},
                                         RevealRow{"no_file_manager", false, false, {QStringLiteral("opened FOLDER")}}),
                         TestSupport::RowName());

// A session bus daemon that takes connections and never says a word: the
// first use of the bus would wait for its greeting until libdbus gives up,
// 25 s later. Neither asking the file manager nor turning accessibility on
// waits for it.
TEST(MuteSessionBus, AsksWithoutHoldingTheMainThread) {
    QLocalServer daemon;
    ASSERT_TRUE(daemon.listen(TestSupport::uniquePath(QStringLiteral("mute-bus-"))));
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + daemon.fullServerName());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(MUTE_BUS_PROGRAM), {TestSupport::uniquePath(QStringLiteral("shown-"))});
    QByteArray output;
    const bool answered = QTest::qWaitFor(
        [&] {
            output += program.readAllStandardOutput();
            return output.count('\n') >= 2;
        },
        TestSupport::stateDeadline);
    program.kill();
    program.waitForFinished(TestSupport::stateDeadline);
    ASSERT_TRUE(answered) << output.toStdString();

    // Milliseconds each call held the main thread: far below the bus's 25 s.
    const QList<QByteArray> lines = output.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    for (const QByteArray& line : lines) {
        const QList<QByteArray> words = line.split(' ');
        ASSERT_EQ(words.size(), 2) << line.toStdString();
        EXPECT_LT(words[1].toInt(), 5'000) << line.toStdString();
    }
}

} // namespace

#include "FileRevealTest.moc"
