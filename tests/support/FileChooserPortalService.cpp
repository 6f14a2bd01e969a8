/*
 * Runs the portal as a child process and talks with it line by line: JSON objects arrive on its
 * standard output, plain text commands go to its standard input. The constructor takes the "ready"
 * line off the stream before any report is read. nextQuestion(), refusedAQuestion() and closed()
 * each use up one line whatever it holds, so a test has to call them in the order the portal
 * reports.
 */
#include "FileChooserPortalService.h"

#include "TestSupport.h"

#include <QJsonDocument>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

FileChooserPortalService::FileChooserPortalService(Offer offer) {
    EXPECT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "the test has no session bus";
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(FILE_CHOOSER_PORTAL_PROGRAM),
                    offer == Offer::refusal ? QStringList{QStringLiteral("--refuse")} : QStringList());
    const bool said = QTest::qWaitFor([this] { return m_process.canReadLine(); }, TestSupport::stateDeadline);
    EXPECT_TRUE(said) << "the portal program did not start";
    if (said) EXPECT_EQ(m_process.readLine().trimmed(), "ready");
}

FileChooserPortalService::~FileChooserPortalService() {
    // The child sees the end of its input and has until the deadline to exit by itself before it
    // is killed.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(TestSupport::stateDeadline)) m_process.kill();
}

std::optional<QJsonObject> FileChooserPortalService::nextLine() {
    // Waiting this way keeps the event loop running, so work queued in this process goes on
    // meanwhile.
    if (!QTest::qWaitFor([this] { return m_process.canReadLine(); }, TestSupport::stateDeadline)) {
        ADD_FAILURE() << "the portal heard nothing";
        return std::nullopt;
    }
    // Text that is no JSON object gives an empty object here, not nullopt: nextQuestion() then
    // fails for want of "method", and the two bool readers return false.
    return QJsonDocument::fromJson(m_process.readLine()).object();
}

std::optional<FileChooserPortalService::Question> FileChooserPortalService::nextQuestion() {
    const std::optional<QJsonObject> line = nextLine();
    if (!line) return std::nullopt;
    if (!line->contains(u"method")) {
        ADD_FAILURE() << "the portal heard " << QJsonDocument(*line).toJson().toStdString() << " before a question";
        return std::nullopt;
    }
    return Question{.method = line->value(u"method").toString(),
                    .parent = line->value(u"parent").toString(),
                    .title = line->value(u"title").toString(),
                    .acceptLabel = line->value(u"accept_label").toString(),
                    .currentName = line->value(u"current_name").toString(),
                    .currentFolder = line->value(u"current_folder").toString(),
                    .filters = line->value(u"filters").toString(),
                    .modal = line->value(u"modal").toBool(),
                    .directory = line->value(u"directory").toBool()};
}

void FileChooserPortalService::choose(const QString& path) {
    m_process.write("choose " + QUrl::fromLocalFile(path).toEncoded() + '\n');
}

void FileChooserPortalService::cancel() { m_process.write("cancel\n"); }

bool FileChooserPortalService::refusedAQuestion() {
    const std::optional<QJsonObject> line = nextLine();
    return line && line->value(u"refused").toBool();
}

bool FileChooserPortalService::closed() {
    const std::optional<QJsonObject> line = nextLine();
    return line && line->value(u"closed").toBool();
}
