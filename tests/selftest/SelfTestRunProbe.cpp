// Runs a self-test whose plan the first argument names, as the application
// would: inside the event loop, ending the process the way the run does.

#include "base/Sleep.h"
#include "selftest/SelfTests.h"

#include <QApplication>
#include <QTimer>

#include <chrono>

namespace {

// The lambda's captures live in the returned function object, not in the coroutine's frame, so
// that object has to outlive the task it starts.
std::function<QCoro::Task<>()> suite(QString name, bool passes) {
    return [name, passes]() -> QCoro::Task<> {
        // Suspending first makes the rest of the suite resume from the event loop instead of
        // running straight through.
        co_await sleepFor(nullptr, std::chrono::milliseconds(1));
        SelfTests::expect([] { return true; }, QStringLiteral("unused"));
        SelfTests::expect([passes] { return passes; }, name + QStringLiteral(" broke \"its\" rule"));
        // Printed only after both checks above, so a suite that fails leaves no line of its own.
        SelfTests::printLine(QStringLiteral("Passed %1 checks including %2").arg(SelfTests::checks).arg(name));
    };
}

SelfTests::Plan plan(const QString& name) {
    SelfTests::Plan plan;
    // One check per group gives the 2 in the run's first line; each suite then adds two, giving 4,
    // 6 and 8.
    plan.groups = {{QStringLiteral("passing"),
                    [](const QImage&) { SelfTests::expect([] { return true; }, QStringLiteral("unused")); }},
                   {QStringLiteral("chosen"), [name](const QImage&) {
                        SelfTests::expect([name] { return name != QStringLiteral("fail-group"); },
                                          QStringLiteral("Group failed"));
                    }}};
    plan.suites = {suite(QStringLiteral("first"), true), suite(QStringLiteral("second"), true),
                   suite(QStringLiteral("third"), name != QStringLiteral("fail-suite"))};
    return plan;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QString name = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // The zero timer fires once exec() is running its loop.
    QTimer::singleShot(0, &application, [name] { SelfTests::runSelfTest(plan(name)); });
    return application.exec();
}
