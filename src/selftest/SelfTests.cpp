/*
 * Drives a self-test run: the synchronous checks share one base image and come first, then the
 * asynchronous suites are awaited one by one. Checks report failure by throwing, and the first
 * exception ends the run through the failure exit. The check counter is shared by the whole
 * process, so it keeps growing while the suites run.
 */
#include "selftest/SelfTests.h"

#include "diagnostics/Metrics.h"
#include "document/CategorizedOperationError.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QPainter>

#include <cstdio>
#include <cstdlib>

namespace SelfTests {

QImage baseTestImage() {
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 25, 25), QColor(0, 0, 255));
    return image;
}

void run(const Plan& plan) {
    const QImage image = baseTestImage();
    if (plan.baseChecks) plan.baseChecks(image);
    for (const Group& group : plan.groups)
        group.run(image);
    // The count covers what has run up to here; checks made by the suites come later and are not
    // in it.
    Metrics::shared().record(QStringLiteral("self_tests_passed"), {{QStringLiteral("checks"), checks}});
    printLine(QStringLiteral("Passed %1 correctness checks").arg(checks));
}

void printLine(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void exitWithFailureLine(const QString& line) {
    std::fflush(stdout);
    // Line and line break go out in a single write.
    std::fputs((line + u'\n').toUtf8().constData(), stderr);
    std::fflush(stderr);
    // A failure ends the process at once: no termination handling, no
    // further cleanup.
    std::_Exit(1);
}

QString currentErrorText() {
    try {
        // Rethrows the current exception to sort it by type, so this may be called just from
        // inside a handler; with no exception in flight the program terminates.
        throw;
    } catch (const LabError& error) {
        return error.textForm();
    } catch (const CategorizedOperationError& error) {
        return error.textForm();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QCoro::Task<> runSelfTest(Plan plan) {
    try {
        run(plan);
        for (const auto& suite : plan.suites)
            co_await suite();
    } catch (const std::exception&) {
        exitWithFailureLine(QStringLiteral("SELF_TESTS_FAILED: ") + currentErrorText());
    }
    printLine(QStringLiteral("SELF_TESTS_PASSED"));
    QCoreApplication::quit();
}

} // namespace SelfTests
