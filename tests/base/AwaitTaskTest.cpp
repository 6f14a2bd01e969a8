#include "base/NextSignal.h"

#include "AwaitTask.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QObject>

#include <QCoro/QCoroTask>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// Tasks that go on once their object is renamed.
QCoro::Task<int> answerWhenRenamed(QObject* object) {
    co_await nextSignal(nullptr, object, &QObject::objectNameChanged);
    co_return 42;
}

QCoro::Task<int> refuseWhenRenamed(QObject* object) {
    co_await nextSignal(nullptr, object, &QObject::objectNameChanged);
    throw std::runtime_error("refused");
}

void renameSoon(QObject& object, const QString& name) {
    QMetaObject::invokeMethod(
        &object, [&object, name] { object.setObjectName(name); }, Qt::QueuedConnection);
}

TEST(AwaitTask, GivesWhatTheTaskReturnedOrThrew) {
    QObject object;
    renameSoon(object, QStringLiteral("first"));
    EXPECT_EQ(TestSupport::awaitTask(answerWhenRenamed(&object)), 42);
    renameSoon(object, QStringLiteral("second"));
    EXPECT_THROW(TestSupport::awaitTask(refuseWhenRenamed(&object)), std::runtime_error);
}

// The object of a task that never ends by itself, renamed once the test has
// given up on the task.
QObject* laterRenamed = nullptr;

// Short, since the task never ends: what is tested is that the deadline
// ends the wait, not how long it is.
constexpr int hungTaskDeadline = 200;

void awaitTheHungTask() {
    EXPECT_THROW(TestSupport::awaitTask(answerWhenRenamed(laterRenamed), hungTaskDeadline),
                 TestSupport::TaskDeadlinePassed);
}

// A hung await is a failure line of the test, after its deadline,
// instead of the test program's time-out; the task, ending later, touches
// nothing of the caller that gave up on it.
TEST(AwaitTask, AHungTaskFailsTheTestAtTheDeadline) {
    const auto object = std::make_unique<QObject>();
    laterRenamed = object.get();
    EXPECT_NONFATAL_FAILURE(awaitTheHungTask(), "the awaited task did not end within 200 ms");
    object->setObjectName(QStringLiteral("late"));
    QCoreApplication::sendPostedEvents();
    laterRenamed = nullptr;
}

} // namespace
