// The inline text input as a screen reader meets it: this process's own
// accessibility, read back over the AT-SPI accessibility bus of a D-Bus
// session of the test's own.
#include "canvas/InlineTextEditing.h"

#include "AccessibilityOn.h"
#include "AwaitTask.h"
#include "CanvasTestDocuments.h"
#include "TestSupport.h"
#include "X11TestWindows.h"
#include "canvas/InlineTextView.h"
#include "platform/AccessibilityThread.h"
#include "platform/AtspiAccessibility.h"
#include "platform/Pasteboard.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace CanvasTestDocuments;

const auto* windowManager = testing::AddGlobalTestEnvironment(new X11TestWindows::WindowManagerReady);

// This process answers the accessibility bus on its main thread, so a
// question runs on the accessibility thread while this one handles events.
// Every question of AtspiAccessibility gives up when its job's time is up, so it ends.
template <typename Call>
auto answered(Call call) {
    return TestSupport::awaitTask(AccessibilityThread::shared().run(nullptr, std::move(call)));
}

class InlineTextAtspi : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        QDBusConnection::sessionBus().interface()->startService(QStringLiteral("org.a11y.Bus"));
        ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, TestSupport::stateDeadline))
            << "Qt's accessibility never reached the bus";
        canvas.resize(600, 500);
        canvas.setDocument(document);
        canvas.onEditText = [this](const TextAnnotation& text, bool isNew) { editing.begin(text, isNew); };
        canvas.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&canvas, TestSupport::stateDeadline));
        canvas.setTool(CanvasTool::text);
        canvas.beginDrag({40, 40});
        ASSERT_TRUE(editing.editor());
        QTest::keyClicks(input(), QStringLiteral("ab"));
        ASSERT_TRUE(input()->hasFocus());
    }

    InlineTextView* input() const { return editing.editor()->input(); }

    // A method of the input's object on the accessibility bus.
    QDBusMessage ask(const QString& interface, const QString& method, const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(element.busName, element.path, interface, method);
        call.setArguments(arguments);
        QDBusPendingCall pending = bus.asyncCall(call, 5000);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, TestSupport::stateDeadline))
            return QDBusMessage::createError(QDBusError::Timeout, QStringLiteral("no answer"));
        return pending.reply();
    }

    std::shared_ptr<CaptureDocument> document = blank(400, 300);
    CanvasView canvas;
    InlineTextEditing editing{&canvas, Pasteboard::general()};
    AccessibleElement element;
    QDBusConnection bus{QString()};
};

TEST_F(InlineTextAtspi, ScreenReadersFindAnEditableTextToReadAndChange) {
    // A screen reader's desktop has accessibility switched on.
    ASSERT_TRUE(switchAccessibilityOn());
    ASSERT_TRUE(answered([] { return AtspiAccessibility::isTrusted(); }));
    const qint32 self = qint32(QCoreApplication::applicationPid());
    AccessibleDescription description;
    // The registry learns of this application a moment after it starts.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::pair<std::optional<AccessibleElement>, AccessibleDescription> found;
            // Our own event loop answers; when busy it answers late and is asked again.
            try {
                found = answered([&] {
                    const std::optional<AccessibleElement> focused = AtspiAccessibility::focusedElement(self);
                    return std::pair(focused,
                                     focused ? AtspiAccessibility::describe(*focused) : AccessibleDescription{});
                });
            } catch (const AccessibilityTimeout&) {
                return false;
            }
            if (!found.first) return false;
            element = *found.first;
            description = found.second;
            return true;
        },
        TestSupport::stateDeadline))
        << "no focused element of this process on the bus";
    EXPECT_EQ(description.role, AccessibleRole::text);
    ASSERT_TRUE(description.states);
    EXPECT_TRUE(description.states->editable);
    EXPECT_TRUE(description.states->focused);

    const QDBusMessage address = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    ASSERT_EQ(address.type(), QDBusMessage::ReplyMessage) << address.errorMessage().toStdString();
    bus = QDBusConnection::connectToBus(address.arguments().value(0).toString(), QStringLiteral("inline-text"));
    ASSERT_TRUE(bus.isConnected());

    const QString text = QStringLiteral("org.a11y.atspi.Text");
    const QDBusMessage read = ask(text, QStringLiteral("GetText"), {0, -1});
    ASSERT_EQ(read.type(), QDBusMessage::ReplyMessage) << read.errorMessage().toStdString();
    EXPECT_EQ(read.arguments().value(0).toString(), QStringLiteral("ab"));

    const QDBusMessage inserted =
        ask(QStringLiteral("org.a11y.atspi.EditableText"), QStringLiteral("InsertText"), {2, QStringLiteral("c"), 1});
    ASSERT_EQ(inserted.type(), QDBusMessage::ReplyMessage) << inserted.errorMessage().toStdString();
    EXPECT_EQ(input()->text(), QStringLiteral("abc"));
    EXPECT_EQ(canvas.editingText()->text, QStringLiteral("abc"));
    QDBusConnection::disconnectFromBus(QStringLiteral("inline-text"));
}

// What assistive technology is told as the user types and moves the caret.
std::vector<std::pair<QAccessible::Event, QString>> announced;

void recordAnnouncement(QAccessibleEvent* event) {
    QString detail;
    if (event->type() == QAccessible::TextUpdated) {
        const auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
        detail =
            QString::number(update->changePosition()) + u'-' + update->textRemoved() + u'+' + update->textInserted();
    } else if (event->type() == QAccessible::TextCaretMoved) {
        detail = QString::number(static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition());
    } else {
        return;
    }
    announced.emplace_back(event->type(), detail);
}

TEST_F(InlineTextAtspi, TypingAndCaretMovesAreAnnounced) {
    QTest::keyClick(input(), Qt::Key_Left);
    announced.clear();
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(recordAnnouncement);
    QTest::keyClicks(input(), QStringLiteral("c"));
    QTest::keyClick(input(), Qt::Key_Home);
    QTest::keyClick(input(), Qt::Key_Backspace);
    QTest::keyClick(input(), Qt::Key_Delete);
    QAccessible::installUpdateHandler(previous);
    const std::vector<std::pair<QAccessible::Event, QString>> expected{
        {QAccessible::TextUpdated, QStringLiteral("1-+c")},
        {QAccessible::TextCaretMoved, QStringLiteral("2")},
        {QAccessible::TextCaretMoved, QStringLiteral("0")},
        // Backspace at the start changes nothing; Delete takes the "a".
        {QAccessible::TextUpdated, QStringLiteral("0-a+")},
    };
    EXPECT_EQ(announced, expected);
}

} // namespace
