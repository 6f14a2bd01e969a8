/*
 * Runs a live check by pushing one report through a delivery whose answer is thrown away, then
 * through retries that must come back with the same receipt. The folder is vetted first, because
 * the outbox opened on it sends the pending reports it finds there. Three outboxes are opened on
 * that folder in turn, so the later ones show what was really kept on disk. The receipt caught
 * during the first delivery is the measure for the later attempts. Failures travel as exceptions
 * up to the command-line entry, which turns them into a failure line and an exit.
 */
#include "selftest/ReportingVerification.h"

#include "platform/AppPaths.h"
#include "platform/BuildInfo.h"
#include "reporting/ReportError.h"
#include "reporting/ReportOutbox.h"
#include "reporting/ReportSentences.h"
#include "reporting/ReportingServiceClient.h"
#include "selftest/SelfTests.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSysInfo>

#include <exception>
#include <filesystem>
#include <memory>

namespace SelfTests {

namespace {

const QString chooseFolder = QStringLiteral("Choose an isolated reporting check directory.");

// The path with every link of its existing part resolved.
std::filesystem::path resolved(const QString& path) {
    std::error_code ignored;
    // The check folder may not exist yet, so the weak form is used: it keeps the missing tail
    // instead of reporting an error. The path is made absolute first, since a relative path with
    // no existing part would stay relative and never match the data folder.
    return std::filesystem::weakly_canonical(std::filesystem::absolute(QFile::encodeName(path).toStdString()), ignored);
}

// Compares whole path components, not characters: "/data/app2" is not within "/data/app", although
// the text begins the same. A folder counts as within itself.
bool isWithin(const std::filesystem::path& path, const std::filesystem::path& folder) {
    auto part = path.begin();
    for (auto own = folder.begin(); own != folder.end(); ++own, ++part) {
        if (own->empty()) continue;
        // Running out of path first means it is a parent: "/data" is not within "/data/app".
        if (part == path.end() || *part != *own) return false;
    }
    return true;
}

QString checkFolderArgument(const QStringList& arguments) {
    const qsizetype flag = arguments.indexOf(QStringLiteral("--reporting-check-directory"));
    // A missing flag (index -1), a flag with nothing after it and an empty value all get the same
    // refusal.
    if (flag < 0 || flag + 1 >= arguments.size() || arguments[flag + 1].isEmpty()) throw LabError(chooseFolder);
    return arguments[flag + 1];
}

SupportReport syntheticReport() {
    SupportReport report(
        {{QStringLiteral("App"), BuildInfo::version() + QStringLiteral(" (") + BuildInfo::buildNumber() + u')'},
         {QStringLiteral("Architecture"),
          QStringLiteral("%1 (%2 process)").arg(QSysInfo::currentCpuArchitecture(), QSysInfo::buildCpuArchitecture())},
         {QStringLiteral("Diagnostic storage"), QStringLiteral("Available")}},
        {QStringLiteral(R"({"event":"synthetic_reporting_verification","width":100,"height":100})")},
        QDateTime::currentDateTimeUtc());
    report.notes = QStringLiteral(
        "[SYNTHETIC] Vantrel reporting service end-to-end verification\nGenerated with explicit service-test mode. No "
        "customer notes, screenshots or local diagnostic logs. Verifies native HTTPS transport, durable retry and "
        "stable issue identity.");
    return report;
}

ReportOutbox::Services isolated(const ReportingEndpoints& endpoints) {
    // No keyring and no usage analytics: nothing of the user's is read or recorded.
    return {endpoints, [](const KeyringCancel&) { return std::optional<QString>(); }, nullptr};
}

} // namespace

void requireIsolatedCheckFolder(const QString& folder) {
    const std::filesystem::path checked = resolved(folder);
    // Both sides are resolved, so a link that leads into the data folder is refused like the
    // folder itself.
    if (isWithin(checked, resolved(AppPaths::dataLocation())))
        throw LabError(QStringLiteral("The reporting check directory must not be Vantrel’s data folder or inside it. "
                                      "Choose an isolated reporting check directory."));
    const QFileInfo info(folder);
    // A folder that does not exist yet holds nothing foreign and is accepted.
    if (!info.exists()) return;
    const QString notEmpty = QStringLiteral(
        "The reporting check directory holds other files. Choose an empty folder or one a check run used before.");
    if (!info.isDir()) throw LabError(notEmpty);
    const QDir top(folder);
    // Hidden and system entries are listed too; otherwise a folder holding just dot files or
    // broken links would pass as empty.
    const QDir::Filters everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    // Upper-case hexadecimal in 8-4-4-4-12 groups plus ".json". The \A and \z anchors demand the
    // whole name, where $ would also let a trailing line break through.
    static const QRegularExpression savedReport(
        QStringLiteral("\\A[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.json\\z"));
    for (const QFileInfo& entry : top.entryInfoList(everything)) {
        // isFile and isDir follow links, so links need their own test here and below.
        if (entry.fileName() == u"draft.json" && entry.isFile() && !entry.isSymLink()) continue;
        if (entry.fileName() == u"Reports" && entry.isDir() && !entry.isSymLink()) {
            for (const QFileInfo& report : QDir(entry.filePath()).entryInfoList(everything)) {
                if (!report.isFile() || report.isSymLink() || !savedReport.match(report.fileName()).hasMatch())
                    throw LabError(notEmpty);
            }
            continue;
        }
        throw LabError(notEmpty);
    }
}

QCoro::Task<LinearReceipt> verifyReportingService(QStringList arguments, ReportingEndpoints endpoints) {
    // Before anything is stored: a synthetic report left pending would wait
    // for a delivery that cannot come.
    if (!endpoints.hasRelay()) throw LabError(ReportSentences::noServiceToVerify);
    const QString folder = checkFolderArgument(arguments);
    // Must come before the outbox is constructed on the folder.
    requireIsolatedCheckFolder(folder);

    ReportOutbox outbox(folder, isolated(endpoints));
    SupportReport report;
    if (!outbox.records().isEmpty()) {
        // A report left by an earlier run is used again. The list holds summaries, so the full
        // report is fetched by its id.
        report = outbox.record(outbox.records().front().id).report;
    } else {
        report = syntheticReport();
        co_await outbox.storeRecord(SavedReport(report, std::nullopt, outbox.relayEndpointText()));
    }

    const auto client = std::make_shared<ReportingServiceClient>(endpoints);
    // Shared between this function and the delivery function, which fills it. It stays empty when
    // the send itself fails, and that tells a real failure from the simulated loss.
    const auto box = std::make_shared<std::optional<LinearReceipt>>();
    co_await outbox.deliverPending([client, box](SavedReport record) -> QCoro::Task<LinearReceipt> {
        *box = co_await client->sendReport(record.report);
        // Thrown after the relay has confirmed, so the outbox sees a failed delivery and must keep
        // the report pending.
        throw ReportError(QStringLiteral("Synthetic local receipt loss after remote success"));
    });
    // Nothing was confirmed, so the error kept with the first record is preferred to the general
    // sentence.
    if (!*box) {
        const QList<SavedReportSummary>& records = outbox.records();
        if (!records.isEmpty() && records.front().lastError) throw LabError(*records.front().lastError);
        throw LabError(QStringLiteral("Service did not confirm delivery."));
    }

    ReportOutbox restarted(folder, isolated(endpoints));
    // Guards the front() calls below, which need a non-empty list.
    if (restarted.records().isEmpty()) throw LabError(QStringLiteral("The restarted outbox lost the pending report."));
    expect(
        [&] {
            return restarted.record(restarted.records().front().id).report == report &&
                   !restarted.records().front().receipt;
        },
        QStringLiteral("Synthetic response loss did not preserve pending snapshot"));

    // With no delivery function passed, the outbox delivers in its own way and can keep the
    // receipt.
    co_await restarted.deliverPending();
    if (restarted.records().isEmpty()) throw LabError(QStringLiteral("Native retry did not recover receipt."));
    const SavedReportSummary retried = restarted.records().front();
    if (!retried.receipt)
        throw LabError(retried.lastError.value_or(QStringLiteral("Native retry did not recover receipt.")));
    const LinearReceipt receipt = *retried.receipt;
    // The first dereference opens the shared pointer, the second the optional, which is known to
    // be filled by now.
    expect([&] { return receipt == **box; }, QStringLiteral("Retry returned a different Linear issue"));

    // Two at once: both calls run until their first wait before either is awaited.
    QCoro::Task<LinearReceipt> first = client->sendReport(report);
    QCoro::Task<LinearReceipt> second = client->sendReport(report);
    std::optional<LinearReceipt> firstReceipt;
    // The failure is carried out of the handler because co_await is not allowed inside a catch
    // block.
    std::exception_ptr failure;
    try {
        firstReceipt = co_await first;
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    if (failure) {
        // The other one ends before the run does.
        try {
            co_await second;
        } catch (const std::exception&) {
        }
        // The first failure wins; one from the second send has been dropped above.
        std::rethrow_exception(failure);
    }
    const LinearReceipt secondReceipt = co_await second;
    // Reading firstReceipt is valid here: had the first send failed, the rethrow would have left
    // the function.
    expect([&] { return *firstReceipt == receipt && secondReceipt == receipt; },
           QStringLiteral("Concurrent retries did not converge"));

    // A third outbox reads the folder afresh, so the receipt must come from disk and not from the
    // memory of the one that obtained it.
    ReportOutbox reloaded(folder, isolated(endpoints));
    expect(
        [&] {
            return !reloaded.records().isEmpty() && reloaded.records().front().receipt &&
                   *reloaded.records().front().receipt == receipt;
        },
        QStringLiteral("Live receipt did not persist"));
    co_return receipt;
}

QCoro::Task<> runReportingVerify(QStringList arguments, ReportingEndpoints endpoints) {
    LinearReceipt receipt;
    try {
        receipt = co_await verifyReportingService(std::move(arguments), std::move(endpoints));
    } catch (const LabError& failure) {
        // Does not return, so the success line below is reached just when a receipt was obtained.
        // LabError is caught first to print its plain message instead of its text form.
        exitWithFailureLine(QStringLiteral("REPORTING_VERIFICATION_FAILED: ") + failure.message());
    } catch (const std::exception&) {
        exitWithFailureLine(QStringLiteral("REPORTING_VERIFICATION_FAILED: ") + currentErrorText());
    }
    printLine(QStringLiteral("REPORTING_SERVICE_VERIFIED ") +
              QString::fromUtf8(QJsonDocument(receipt.toJson()).toJson(QJsonDocument::Compact)));
    QCoreApplication::quit();
}

} // namespace SelfTests
