#include "AwaitTask.h"
#include "FakeFocusService.h"
#include "ManualScheduler.h"
#include "PasteRun.h"
#include "TestSupport.h"

#include "document/LabError.h"
#include "platform/Pasteboard.h"
#include "workflow/PasteBackTarget.h"

#include <QMimeData>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QString notTrusted = QStringLiteral(
    "Screenshot copied. Accessibility is off, so Vantrel cannot find the field to paste into. Turn it on with "
    "Settings → Shortcuts → Additional shortcuts → Enable Accessibility…, restart the application you paste into, "
    "and paste manually with Ctrl+V for now.");
const QString focusDestination =
    QStringLiteral("Screenshot copied. Focus the destination's message field before using Capture and Paste.");
const QString notComposer = QStringLiteral(
    "Rehearsal destination is not the synthetic composer. Capture cancelled for paste; image will stay on the "
    "clipboard.");
const QString noField =
    QStringLiteral("Screenshot copied. No supported message field was focused; paste it manually with Ctrl+V.");
const QString destinationChanged =
    QStringLiteral("Screenshot copied. The destination changed or could not be restored; paste manually with Ctrl+V.");

AccessibleStates editableStates() {
    AccessibleStates states;
    states.editable = true;
    states.enabled = true;
    states.sensitive = true;
    states.focused = true;
    states.focusable = true;
    return states;
}

FakeFocusService::Element textField() { return {{AccessibleRole::entry, editableStates()}, QStringLiteral("/frame")}; }

class PasteBackTargetTest : public testing::Test {
protected:
    void SetUp() override {
        // The destination is a real process, so "gone" can be made real too.
        destinationProcess.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        ASSERT_TRUE(destinationProcess.waitForStarted());
        const std::optional<RunningApplication> application =
            RunningApplication::forProcess(qint32(destinationProcess.processId()));
        ASSERT_TRUE(application);
        destination = DesktopWindow{0x400007, *application, QStringLiteral("org.example.Chat"), QStringLiteral("Chat")};
        focus->front = destination;
        focus->elements.insert(QStringLiteral("/field"), textField());
        focus->elements.insert(QStringLiteral("/frame"), {{AccessibleRole::other, editableStates()}, {}});
        focus->focused = FakeFocusService::element(QStringLiteral("/field"));
        focus->activeWindow = FakeFocusService::element(QStringLiteral("/frame"));
    }
    void TearDown() override {
        destinationProcess.kill();
        destinationProcess.waitForFinished();
    }

    // The capture's outcome, recorded as it ends.
    struct CaptureRun {
        bool finished = false;
        std::shared_ptr<PasteBackTarget> target;
        std::exception_ptr failure;
    };
    std::shared_ptr<CaptureRun> startCapture(bool rehearsal = false) {
        auto run = std::make_shared<CaptureRun>();
        captures.push_back(
            [](QCoro::Task<std::shared_ptr<PasteBackTarget>> task, std::shared_ptr<CaptureRun> run) -> QCoro::Task<> {
                try {
                    run->target = co_await std::move(task);
                } catch (...) {
                    run->failure = std::current_exception();
                }
                run->finished = true;
            }(PasteBackTarget::captureFocusedTarget(focus, scheduler, nullptr, rehearsal), run));
        return run;
    }
    // The target, or what the capture threw; the clock moves while it
    // waits, at most 5 seconds.
    std::shared_ptr<PasteBackTarget> capture(bool rehearsal = false) {
        const std::shared_ptr<CaptureRun> run = startCapture(rehearsal);
        for (int step = 0; step < 250 && !run->finished; ++step)
            scheduler.advanceBy(0.02);
        if (!run->finished) throw LabError(QStringLiteral("(the capture did not end)"));
        if (run->failure) std::rethrow_exception(run->failure);
        return run->target;
    }
    QString refusal(bool rehearsal = false) {
        try {
            capture(rehearsal);
        } catch (const LabError& error) {
            return error.message();
        }
        return QStringLiteral("(no refusal)");
    }

    // Puts the capture's image on the pasteboard and starts the paste.
    std::shared_ptr<PasteRun> start(const std::shared_ptr<PasteBackTarget>& target) {
        auto* data = new QMimeData;
        data->setData(QStringLiteral("image/png"), QByteArray("png"));
        pasteboard->write(data);
        auto run = std::make_shared<PasteRun>();
        tasks.push_back(record(target->restoreAndPaste(
                                   *pasteboard, pasteboard->changeCount(), [this] { return current; }, nullptr),
                               run));
        return run;
    }
    // Lets time pass until the paste has ended, at most 5 seconds.
    void finish(const PasteRun& run) {
        for (int step = 0; step < 250 && !run.finished; ++step)
            scheduler.advanceBy(0.02);
    }

    QProcess destinationProcess;
    DesktopWindow destination;
    std::shared_ptr<FakeFocusService> focus = std::make_shared<FakeFocusService>();
    ManualScheduler scheduler;
    std::unique_ptr<Pasteboard> pasteboard = Pasteboard::makePrivate();
    bool current = true;
    std::vector<QCoro::Task<>> tasks;
    std::vector<QCoro::Task<>> captures;
};

// --- Which elements are paste targets ---

struct PasteableRow {
    std::string name;
    std::optional<AccessibleRole> role;
    std::optional<AccessibleStates> states;
    bool pasteable;
};

AccessibleStates with(void (*change)(AccessibleStates&)) {
    AccessibleStates states = editableStates();
    change(states);
    return states;
}

class PasteableElementTest : public testing::TestWithParam<PasteableRow> {};

TEST_P(PasteableElementTest, FollowsRoleAndStates) {
    FakeFocusService focus;
    focus.elements.insert(QStringLiteral("/e"), {{GetParam().role, GetParam().states}, {}});
    EXPECT_EQ(TestSupport::awaitTask(
                  PasteBackTarget::isPasteableElement(focus, nullptr, FakeFocusService::element(QStringLiteral("/e")))),
              GetParam().pasteable);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PasteableElementTest,
    testing::Values(PasteableRow{"textArea", AccessibleRole::text, editableStates(), true},
                    PasteableRow{"textField", AccessibleRole::entry, editableStates(), true},
                    PasteableRow{"editableComboBox", AccessibleRole::comboBox, editableStates(), true},
                    PasteableRow{"unfocusedField", AccessibleRole::entry,
                                 with([](AccessibleStates& s) { s.focused = false; }), true},
                    PasteableRow{"passwordField", AccessibleRole::passwordText, editableStates(), false},
                    PasteableRow{"disabledField", AccessibleRole::entry, with([](AccessibleStates& s) {
                                     s.enabled = false;
                                     s.sensitive = false;
                                 }),
                                 false},
                    // GTK 4 says of a field that takes input only that it is sensitive.
                    PasteableRow{"sensitiveField", AccessibleRole::text,
                                 with([](AccessibleStates& s) { s.enabled = false; }), true},
                    PasteableRow{"readOnlyField", AccessibleRole::text,
                                 with([](AccessibleStates& s) { s.readOnly = true; }), false},
                    PasteableRow{"notEditableText", AccessibleRole::text,
                                 with([](AccessibleStates& s) { s.editable = false; }), false},
                    PasteableRow{"fixedComboBox", AccessibleRole::comboBox,
                                 with([](AccessibleStates& s) { s.editable = false; }), false},
                    PasteableRow{"buttonOrTerminal", AccessibleRole::other, editableStates(), false},
                    PasteableRow{"roleUnanswered", std::nullopt, editableStates(), false},
                    PasteableRow{"statesUnanswered", AccessibleRole::entry, std::nullopt, false}),
    TestSupport::RowName());

// --- Capture ---

TEST_F(PasteBackTargetTest, RemembersTheFocusedFieldAndItsWindow) {
    scheduler.advanceBy(7);
    const std::shared_ptr<PasteBackTarget> target = capture();
    EXPECT_EQ(target->application(), destination.application);
    EXPECT_EQ(target->destination().window, destination.window);
    EXPECT_EQ(target->element(), FakeFocusService::element(QStringLiteral("/field")));
    EXPECT_EQ(target->window(), FakeFocusService::element(QStringLiteral("/frame")));
    EXPECT_EQ(target->createdAt(), scheduler.now());
}

TEST_F(PasteBackTargetTest, TheDestinationIsTheFrontWhenTheShortcutCame) {
    // Our own window comes to the front while the accessibility bus answers.
    focus->elementsOwner = destination.application.processID;
    focus->whileTrustIsAsked = [this] {
        focus->front = DesktopWindow{0x600001, RunningApplication::current(), QStringLiteral("Vantrel"),
                                     QStringLiteral("Vantrel")};
    };
    EXPECT_EQ(capture()->destination().window, destination.window);
}

TEST_F(PasteBackTargetTest, FieldWithoutAFrameTakesTheApplicationsActiveWindow) {
    focus->elements[QStringLiteral("/field")].windowPath.clear();
    focus->activeWindow = FakeFocusService::element(QStringLiteral("/top-level"));
    EXPECT_EQ(capture()->window(), FakeFocusService::element(QStringLiteral("/top-level")));
}

// GTK says its field lost the focus while the shortcut's grab holds the
// keyboard; what the application said before is the target.
TEST_F(PasteBackTargetTest, TheFieldTheApplicationToldOfIsTheTargetWhileItsFocusIsHidden) {
    focus->focused.reset();
    focus->told = FakeFocusService::element(QStringLiteral("/field"));
    EXPECT_EQ(capture()->element(), FakeFocusService::element(QStringLiteral("/field")));
}

// Qt says an editable combo box takes the focus; its line edit is the field.
TEST_F(PasteBackTargetTest, TheLineEditOfAFocusedComboBoxIsTheTarget) {
    AccessibleStates fixed = editableStates();
    fixed.editable = false;
    focus->elements.insert(QStringLiteral("/combo"), {{AccessibleRole::comboBox, fixed}, QStringLiteral("/frame")});
    focus->childPaths.insert(QStringLiteral("/combo"), {QStringLiteral("/list"), QStringLiteral("/line-edit")});
    focus->elements.insert(QStringLiteral("/list"), {{AccessibleRole::other, fixed}, QStringLiteral("/frame")});
    focus->elements.insert(QStringLiteral("/line-edit"), textField());
    for (const bool told : {true, false}) {
        SCOPED_TRACE(told ? "told" : "focused");
        focus->told.reset();
        focus->focused.reset();
        (told ? focus->told : focus->focused) = FakeFocusService::element(QStringLiteral("/combo"));
        EXPECT_EQ(capture()->element(), FakeFocusService::element(QStringLiteral("/line-edit")));
    }
    // When the paste comes, the combo box still says it has the focus.
    const std::shared_ptr<PasteRun> run = start(capture());
    finish(*run);
    EXPECT_EQ(run->error, std::nullopt);
    EXPECT_EQ(focus->pastes, 1);
}

// Not listening before the shortcut, the field is asked for once its keys
// are up and the application tells where its focus is.
TEST_F(PasteBackTargetTest, WithNothingToldTheFieldIsAskedForOnceTheKeysAreUp) {
    focus->focused.reset();
    focus->modifiersHeld = true;
    int askedWhileHeld = 0;
    focus->whileFocusIsAsked = [&] { askedWhileHeld += focus->modifiersHeld ? 1 : 0; };
    const std::shared_ptr<CaptureRun> run = startCapture();
    scheduler.advanceBy(1);
    EXPECT_FALSE(run->finished);
    focus->modifiersHeld = false;
    scheduler.advanceBy(0.1);
    EXPECT_FALSE(run->finished);
    focus->told = FakeFocusService::element(QStringLiteral("/field"));
    scheduler.advanceBy(0.1);
    ASSERT_TRUE(run->finished);
    ASSERT_FALSE(run->failure);
    EXPECT_EQ(run->target->element(), FakeFocusService::element(QStringLiteral("/field")));
    EXPECT_EQ(askedWhileHeld, 1) << "asked again while the keys were held";
}

// While the shortcut's keys are down, Qt says the current page tab of a
// window the grab made inactive has the focus: that is not where the user
// typed, and the field is asked for once the keys are up. A tab found with
// the keys up is the answer, and refused.
struct FocusedTabRow {
    std::string name;
    bool keysDown;
    // The keys come up while the question is out: the tab was named while
    // they were down.
    bool keysUpWhileAsked = false;
};

class FocusedTabTest : public PasteBackTargetTest, public testing::WithParamInterface<FocusedTabRow> {};

TEST_P(FocusedTabTest, CountsOnlyWithTheKeysUp) {
    focus->elements.insert(QStringLiteral("/tab"),
                           {{AccessibleRole::other, editableStates()}, QStringLiteral("/frame")});
    focus->focused = FakeFocusService::element(QStringLiteral("/tab"));
    focus->modifiersHeld = GetParam().keysDown;
    if (GetParam().keysUpWhileAsked) focus->whileFocusedElementIsAsked = [this] { focus->modifiersHeld = false; };
    const std::shared_ptr<CaptureRun> run = startCapture();
    scheduler.advanceBy(0.5);
    // The window is active again, its field focused.
    focus->modifiersHeld = false;
    focus->focused = FakeFocusService::element(QStringLiteral("/field"));
    scheduler.advanceBy(1);
    ASSERT_TRUE(run->finished);
    if (GetParam().keysDown) {
        ASSERT_FALSE(run->failure);
        EXPECT_EQ(run->target->element(), FakeFocusService::element(QStringLiteral("/field")));
    } else {
        ASSERT_TRUE(run->failure);
        try {
            std::rethrow_exception(run->failure);
        } catch (const LabError& error) {
            EXPECT_EQ(error.message(), noField);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, FocusedTabTest,
                         testing::Values(FocusedTabRow{"keysDown", true}, FocusedTabRow{"keysUp", false},
                                         FocusedTabRow{"keysComeUpWhileAsked", true, true}),
                         TestSupport::RowName());

TEST_F(PasteBackTargetTest, RehearsalAcceptsTheSyntheticComposer) {
    focus->front->windowClass = QStringLiteral("local.vantrel.paste-test2");
    EXPECT_EQ(capture(true)->element(), FakeFocusService::element(QStringLiteral("/field")));
}

struct RefusalRow {
    std::string name;
    void (*arrange)(FakeFocusService&);
    bool rehearsal;
    QString message;
};

class CaptureRefusalTest : public PasteBackTargetTest, public testing::WithParamInterface<RefusalRow> {};

TEST_P(CaptureRefusalTest, ExplainsWhy) {
    GetParam().arrange(*focus);
    EXPECT_EQ(refusal(GetParam().rehearsal), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CaptureRefusalTest,
    testing::Values(RefusalRow{"notTrusted", [](FakeFocusService& f) { f.trusted = false; }, false, notTrusted},
                    RefusalRow{"noFrontmostApplication", [](FakeFocusService& f) { f.front.reset(); }, false,
                               focusDestination},
                    RefusalRow{"ownApplicationFrontmost",
                               [](FakeFocusService& f) { f.front->application = RunningApplication::current(); }, false,
                               focusDestination},
                    RefusalRow{"rehearsalWithAnotherApplication", [](FakeFocusService&) {}, true, notComposer},
                    RefusalRow{"rehearsalWithoutWindowClass", [](FakeFocusService& f) { f.front->windowClass.clear(); },
                               true, notComposer},
                    RefusalRow{"nothingFocused", [](FakeFocusService& f) { f.focused.reset(); }, false, noField},
                    RefusalRow{"passwordField",
                               [](FakeFocusService& f) {
                                   f.elements[QStringLiteral("/field")].description.role = AccessibleRole::passwordText;
                               },
                               false, noField},
                    RefusalRow{"disabledField",
                               [](FakeFocusService& f) {
                                   f.elements[QStringLiteral("/field")].description.states->enabled = false;
                                   f.elements[QStringLiteral("/field")].description.states->sensitive = false;
                               },
                               false, noField},
                    RefusalRow{"button",
                               [](FakeFocusService& f) {
                                   f.elements[QStringLiteral("/field")].description.role = AccessibleRole::other;
                               },
                               false, noField},
                    RefusalRow{"busAnswersLate", [](FakeFocusService& f) { f.late = true; }, false,
                               QStringLiteral("Screenshot copied. The destination did not answer in time; paste it "
                                              "manually with Ctrl+V.")},
                    RefusalRow{"noWindow",
                               [](FakeFocusService& f) {
                                   f.elements[QStringLiteral("/field")].windowPath.clear();
                                   f.activeWindow.reset();
                               },
                               false, noField}),
    TestSupport::RowName());

// --- Restore and paste ---

TEST_F(PasteBackTargetTest, PastesOnceIntoTheRestoredField) {
    const std::shared_ptr<PasteRun> run = start(capture());
    finish(*run);
    EXPECT_TRUE(run->finished);
    EXPECT_EQ(run->error, std::nullopt);
    EXPECT_EQ(focus->activations, 1);
    EXPECT_EQ(focus->focusRequests, 0) << "a field that has the focus is not focused again";
    EXPECT_EQ(focus->pastes, 1);
}

TEST_F(PasteBackTargetTest, WaitsForTheShortcutsKeysToBeReleased) {
    focus->modifiersHeld = true;
    const std::shared_ptr<PasteRun> run = start(capture());
    scheduler.advanceBy(1.5);
    EXPECT_FALSE(run->finished);
    EXPECT_EQ(focus->activations, 0);
    focus->modifiersHeld = false;
    finish(*run);
    EXPECT_EQ(run->error, std::nullopt);
    EXPECT_EQ(focus->pastes, 1);
}

TEST_F(PasteBackTargetTest, WaitsForTheFocusToComeBack) {
    const std::shared_ptr<PasteBackTarget> target = capture();
    focus->focused = FakeFocusService::element(QStringLiteral("/elsewhere"));
    const std::shared_ptr<PasteRun> run = start(target);
    scheduler.advanceBy(0.5);
    EXPECT_FALSE(run->finished);
    focus->focused = FakeFocusService::element(QStringLiteral("/field"));
    finish(*run);
    EXPECT_EQ(run->error, std::nullopt);
    EXPECT_EQ(focus->pastes, 1);
}

TEST_F(PasteBackTargetTest, FocusesAFieldThatLostTheFocus) {
    const std::shared_ptr<PasteBackTarget> target = capture();
    focus->elements[QStringLiteral("/field")].description.states->focused = false;
    const std::shared_ptr<PasteRun> run = start(target);
    finish(*run);
    EXPECT_EQ(focus->focusRequests, 1);
    EXPECT_EQ(focus->pastes, 1);
}

// The field of a bar that has closed is not given the focus: the keys the
// user types next would go where nobody sees them.
TEST_F(PasteBackTargetTest, AFieldNoLongerShowingIsNotFocused) {
    const std::shared_ptr<PasteBackTarget> target = capture();
    focus->elements[QStringLiteral("/field")].description.states->focused = false;
    focus->hidden.insert(QStringLiteral("/field"));
    const std::shared_ptr<PasteRun> run = start(target);
    finish(*run);
    EXPECT_EQ(run->error, destinationChanged);
    EXPECT_EQ(focus->focusRequests, 0);
    EXPECT_EQ(focus->pastes, 0);
}

TEST_F(PasteBackTargetTest, AcceptsAFieldThatCannotBeFocusedWhenItHasTheFocus) {
    const std::shared_ptr<PasteBackTarget> target = capture();
    AccessibleStates& states = *focus->elements[QStringLiteral("/field")].description.states;
    states.focused = false;
    states.focusable = false;
    const std::shared_ptr<PasteRun> run = start(target);
    finish(*run);
    EXPECT_EQ(focus->focusRequests, 0);
    EXPECT_EQ(focus->pastes, 1);
}

TEST_F(PasteBackTargetTest, OwnWindowInFrontIsHandedBack) {
    const std::shared_ptr<PasteBackTarget> target = capture();
    focus->front =
        DesktopWindow{0x600001, RunningApplication::current(), QStringLiteral("Vantrel"), QStringLiteral("Vantrel")};
    const std::shared_ptr<PasteRun> run = start(target);
    EXPECT_EQ(focus->activations, 1);
    focus->front = destination;
    finish(*run);
    EXPECT_EQ(focus->pastes, 1);
}

TEST_F(PasteBackTargetTest, LeavesAThirdApplicationInFrontAlone) {
    const std::shared_ptr<PasteBackTarget> target = capture();
    focus->front = DesktopWindow{0x800001, *RunningApplication::forProcess(getppid()),
                                 QStringLiteral("org.example.Other"), QStringLiteral("Other")};
    const std::shared_ptr<PasteRun> run = start(target);
    finish(*run);
    EXPECT_EQ(run->error, destinationChanged);
    EXPECT_EQ(focus->activations, 0);
    EXPECT_EQ(focus->pastes, 0);
}

TEST_F(PasteBackTargetTest, GivesUpAfterTheFocusWait) {
    const std::shared_ptr<PasteBackTarget> target = capture();
    focus->focused = FakeFocusService::element(QStringLiteral("/elsewhere"));
    const std::shared_ptr<PasteRun> run = start(target);
    scheduler.advanceBy(0.79);
    EXPECT_FALSE(run->finished);
    scheduler.advanceBy(0.02);
    EXPECT_TRUE(run->finished);
    EXPECT_EQ(run->error, destinationChanged);
    EXPECT_EQ(focus->pastes, 0);
}

// However long each answer of the destination takes, it is refused about
// 0.8 seconds after the shortcut's keys are up.
struct SlowAnswerRow {
    std::string name;
    // Seconds each element question takes.
    double answerDelay;
};

class SlowDestinationTest : public PasteBackTargetTest, public testing::WithParamInterface<SlowAnswerRow> {};

TEST_P(SlowDestinationTest, IsRefusedWhenTheFocusWaitEnds) {
    const std::shared_ptr<PasteBackTarget> target = capture();
    focus->focused = FakeFocusService::element(QStringLiteral("/elsewhere"));
    focus->clock = &scheduler;
    focus->answerDelay = GetParam().answerDelay;
    focus->modifiersHeld = true;
    const std::shared_ptr<PasteRun> run = start(target);
    // Long enough for the questions asked while the keys are held.
    scheduler.advanceBy(GetParam().answerDelay + 1);
    ASSERT_FALSE(run->finished);
    focus->modifiersHeld = false;
    const double keysUp = scheduler.now();
    scheduler.advanceTo(keysUp + 0.79);
    EXPECT_FALSE(run->finished);
    // The keys are seen up at the next look, within 0.02 seconds.
    scheduler.advanceTo(keysUp + 0.83);
    EXPECT_TRUE(run->finished);
    EXPECT_EQ(run->error, destinationChanged);
    EXPECT_EQ(focus->pastes, 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, SlowDestinationTest,
                         testing::Values(SlowAnswerRow{"aFewMilliseconds", 0.005}, SlowAnswerRow{"aTenth", 0.1},
                                         SlowAnswerRow{"longerThanTheWait", 3}),
                         TestSupport::RowName());

// The destination is judged once it has settled from the shortcut's grab:
// a bar that slides shut meanwhile gets no paste, a field that stays gets it.
struct SettleRow {
    std::string name;
    bool fieldHides;
};

class SettleTest : public PasteBackTargetTest, public testing::WithParamInterface<SettleRow> {};

TEST_P(SettleTest, TheDestinationIsJudgedOnceSettled) {
    const std::shared_ptr<PasteRun> run = start(capture());
    scheduler.advanceBy(0.2);
    EXPECT_EQ(focus->pastes, 0) << "judged before the destination settled";
    if (GetParam().fieldHides) focus->hidden.insert(QStringLiteral("/field"));
    finish(*run);
    ASSERT_TRUE(run->finished);
    EXPECT_EQ(run->error, GetParam().fieldHides ? std::optional(destinationChanged) : std::nullopt);
    EXPECT_EQ(focus->pastes, GetParam().fieldHides ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, SettleTest,
                         testing::Values(SettleRow{"fieldStays", false}, SettleRow{"barSlidesShut", true}),
                         TestSupport::RowName());

// The destination settles from the grab from the moment it had seen it, as
// it answered the lookup: keys held longer than that find it settled, and
// the paste comes as soon as they are up.
TEST_F(PasteBackTargetTest, KeysHeldPastTheSettlePasteAsSoonAsTheyAreUp) {
    focus->modifiersHeld = true;
    const std::shared_ptr<PasteRun> run = start(capture());
    scheduler.advanceBy(0.35);
    EXPECT_EQ(focus->pastes, 0);
    focus->modifiersHeld = false;
    // The keys are seen up at the next look, within 0.02 seconds.
    scheduler.advanceBy(0.04);
    EXPECT_TRUE(run->finished);
    EXPECT_EQ(focus->pastes, 1);
}

// The shortcut's own key, down as the shortcut came, is let go of after its
// modifiers: until it is up, its grab would take the paste keystroke.
TEST_F(PasteBackTargetTest, WaitsForTheShortcutsLastKey) {
    focus->keysHeld = {37, 64, 19};
    const std::shared_ptr<PasteBackTarget> target = capture();
    focus->keysHeld = {19};
    const std::shared_ptr<PasteRun> run = start(target);
    scheduler.advanceBy(0.5);
    EXPECT_EQ(focus->pastes, 0) << "pasted while the shortcut's key was down";
    focus->keysHeld = {};
    scheduler.advanceBy(0.05);
    EXPECT_TRUE(run->finished);
    EXPECT_EQ(focus->pastes, 1);
}

TEST_F(PasteBackTargetTest, GivesUpWhenTheKeysStayDown) {
    focus->modifiersHeld = true;
    const std::shared_ptr<PasteRun> run = start(capture());
    scheduler.advanceBy(1.99);
    EXPECT_FALSE(run->finished);
    scheduler.advanceBy(0.02);
    EXPECT_TRUE(run->finished);
    EXPECT_EQ(run->error, destinationChanged);
    EXPECT_EQ(focus->activations, 0);
    EXPECT_EQ(focus->pastes, 0);
}

// --- Keys held as the paste keystroke goes out ---

// A key the hand holds, from when it goes down until it is up, in seconds
// from the start of the paste.
struct HeldKey {
    quint8 key;
    double down;
    double up;
};

// What the hand does once the image is on the clipboard: the shortcut's
// keys (Control, Alt and 0) up after shortcutUp seconds, and other keys
// held meanwhile or after. The keystroke would take up whatever is held, so
// it goes out only with every key up, once the keyboard has been quiet 0.2 s
// after a key other than the shortcut's, and never past the paste's
// 0.8 s from the shortcut's keys coming up.
struct HandRow {
    std::string name;
    double shortcutUp;
    std::vector<HeldKey> keys;
    // When the keystroke goes out, in seconds from the start of the paste;
    // nothing where the keys hold it back until the paste is refused.
    std::optional<double> pastedAt;
};

constexpr quint8 shiftKey = 50;
constexpr quint8 letterKey = 38;

// Typing on, a key every tenth of a second held 70 ms, from first to last.
std::vector<HeldKey> typing(double first, double last) {
    std::vector<HeldKey> keys;
    for (double down = first; down <= last; down += 0.1)
        keys.push_back({letterKey, down, down + 0.07});
    return keys;
}

class HandAfterTheShortcutTest : public PasteBackTargetTest, public testing::WithParamInterface<HandRow> {};

TEST_P(HandAfterTheShortcutTest, TheKeystrokeGoesOutAloneOrNotAtAll) {
    const QList<quint8> shortcut{37, 64, 19};
    const double begun = scheduler.now();
    // The keys the hand holds this many seconds into the paste.
    const auto held = [&](double at) {
        QList<quint8> down = at < GetParam().shortcutUp ? shortcut : QList<quint8>();
        for (const HeldKey& key : GetParam().keys)
            if (at >= key.down && at < key.up) down.append(key.key);
        return down;
    };
    focus->keysHeld = held(0);
    const std::shared_ptr<PasteRun> run = start(capture());
    double ended = 0;
    for (int step = 0; step < 600 && !run->finished; ++step) {
        focus->keysHeld = held(scheduler.now() - begun);
        scheduler.advanceBy(0.005);
        ended = scheduler.now() - begun;
    }
    ASSERT_TRUE(run->finished);
    if (GetParam().pastedAt) {
        EXPECT_EQ(run->error, std::nullopt);
        EXPECT_EQ(focus->pastes, 1);
        EXPECT_NEAR(ended, *GetParam().pastedAt, 0.03);
    } else {
        EXPECT_EQ(run->error, destinationChanged);
        EXPECT_EQ(focus->pastes, 0);
        EXPECT_NEAR(ended, GetParam().shortcutUp + 0.8, 0.03) << "refused before the paste's time was up";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HandAfterTheShortcutTest,
    testing::Values(
        HandRow{"nothingHeld", 0, {}, 0.3},
        // The destination settles until 0.3 s.
        HandRow{"shiftDuringTheSettle", 0, {{shiftKey, 0.1, 0.4}}, 0.6},
        HandRow{"shiftDownAsTheSettleEnds", 0, {{shiftKey, 0.29, 0.45}}, 0.65},
        HandRow{"shiftHeldPastTheWait", 0, {{shiftKey, 0.1, 5}}, std::nullopt},
        HandRow{"heldShortcutThenShift", 0.4, {{shiftKey, 0.415, 0.6}}, 0.8},
        // The pause between two letters is no moment to paste in.
        HandRow{"pauseBetweenTwoLettersAsTheSettleEnds", 0, {{letterKey, 0.1, 0.25}, {letterKey, 0.35, 0.5}}, 0.7},
        HandRow{"sentenceThatEnds",
                0,
                {{shiftKey, 0.05, 0.14},
                 {letterKey, 0.08, 0.14},
                 {letterKey, 0.17, 0.24},
                 {shiftKey, 0.26, 0.36},
                 {letterKey, 0.3, 0.36},
                 {letterKey, 0.39, 0.45}},
                0.65},
        HandRow{"typingOnPastTheWait", 0, typing(0.05, 1.5), std::nullopt},
        HandRow{"letterTypedWhileTheShortcutIsHeld", 0.5, {{letterKey, 0.3, 0.45}}, 0.65}),
    TestSupport::RowName());

// A key that goes down while the paste looks at its field, the last look
// before the keystroke, holds the keystroke back: it goes out once the key
// is up and the keyboard has been quiet, after the field is looked at again.
TEST_F(PasteBackTargetTest, AKeyDownAtTheKeystrokeHoldsItBack) {
    int looks = 0;
    focus->whileFocusIsChecked = [&] {
        if (++looks == 1) focus->keysHeld = {shiftKey};
    };
    const std::shared_ptr<PasteRun> run = start(capture());
    scheduler.advanceBy(0.35);
    EXPECT_FALSE(run->finished);
    EXPECT_EQ(focus->pastesHeldBack, 1);
    focus->keysHeld.clear();
    scheduler.advanceBy(0.15);
    EXPECT_EQ(focus->pastes, 0) << "pasted before the keyboard was quiet";
    finish(*run);
    EXPECT_EQ(run->error, std::nullopt);
    EXPECT_EQ(focus->pastes, 1);
    EXPECT_EQ(looks, 2);
}

struct GuardRow {
    std::string name;
    // Changes the world after the capture, before the paste starts.
    void (*arrange)(PasteBackTargetTest&);
    // Changes it 0.1 seconds into the paste.
    void (*meanwhile)(PasteBackTargetTest&);
};

class RestoreGuardTest : public PasteBackTargetTest, public testing::WithParamInterface<GuardRow> {
public:
    FakeFocusService& fake() { return *focus; }
    void setCurrent(bool value) { current = value; }
    void age(double seconds) { scheduler.advanceBy(seconds); }
    void endDestination() {
        destinationProcess.kill();
        destinationProcess.waitForFinished();
    }
    void copySomethingElse() {
        auto* data = new QMimeData;
        data->setText(QStringLiteral("copied meanwhile"));
        pasteboard->write(data);
    }
};

void nothing(PasteBackTargetTest&) {}
RestoreGuardTest& guard(PasteBackTargetTest& test) { return static_cast<RestoreGuardTest&>(test); }
void focusElsewhere(PasteBackTargetTest& t) {
    guard(t).fake().focused = FakeFocusService::element(QStringLiteral("/elsewhere"));
}
void focusBack(PasteBackTargetTest& t) {
    guard(t).fake().focused = FakeFocusService::element(QStringLiteral("/field"));
}

TEST_P(RestoreGuardTest, PastesNothing) {
    const std::shared_ptr<PasteBackTarget> target = capture();
    GetParam().arrange(*this);
    const std::shared_ptr<PasteRun> run = start(target);
    scheduler.advanceBy(0.1);
    GetParam().meanwhile(*this);
    finish(*run);
    EXPECT_TRUE(run->finished);
    EXPECT_EQ(run->error, destinationChanged);
    EXPECT_EQ(focus->pastes, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RestoreGuardTest,
    testing::Values(
        GuardRow{"operationEnded", [](PasteBackTargetTest& t) { guard(t).setCurrent(false); }, nothing},
        GuardRow{"operationEndedWhileKeysHeld", [](PasteBackTargetTest& t) { guard(t).fake().modifiersHeld = true; },
                 [](PasteBackTargetTest& t) { guard(t).setCurrent(false); }},
        GuardRow{"operationEndedDuringFocusWait", focusElsewhere,
                 [](PasteBackTargetTest& t) {
                     guard(t).setCurrent(false);
                     focusBack(t);
                 }},
        GuardRow{"targetOlderThan120Seconds", [](PasteBackTargetTest& t) { guard(t).age(120); }, nothing},
        GuardRow{"applicationGone", [](PasteBackTargetTest& t) { guard(t).endDestination(); }, nothing},
        GuardRow{"applicationGoneDuringFocusWait", focusElsewhere,
                 [](PasteBackTargetTest& t) {
                     guard(t).endDestination();
                     focusBack(t);
                 }},
        GuardRow{"accessibilityGone", [](PasteBackTargetTest& t) { guard(t).fake().trusted = false; }, nothing},
        GuardRow{"busAnswersLateDuringFocusWait", focusElsewhere,
                 [](PasteBackTargetTest& t) {
                     guard(t).fake().late = true;
                     focusBack(t);
                 }},
        GuardRow{"fieldDisabled",
                 [](PasteBackTargetTest& t) {
                     guard(t).fake().elements[QStringLiteral("/field")].description.states->enabled = false;
                     guard(t).fake().elements[QStringLiteral("/field")].description.states->sensitive = false;
                 },
                 nothing},
        // A bar that closed when its window lost the keyboard: its field
        // still says it is focused.
        GuardRow{"fieldNoLongerShowing",
                 [](PasteBackTargetTest& t) { guard(t).fake().hidden.insert(QStringLiteral("/field")); }, nothing},
        GuardRow{"noApplicationInFront", [](PasteBackTargetTest& t) { guard(t).fake().front.reset(); }, nothing},
        GuardRow{"clipboardChangedDuringFocusWait", focusElsewhere,
                 [](PasteBackTargetTest& t) {
                     guard(t).copySomethingElse();
                     focusBack(t);
                 }},
        // The application said another element took the focus, whatever
        // the field still says of itself.
        GuardRow{"anotherElementTookTheFocus",
                 [](PasteBackTargetTest& t) {
                     guard(t).fake().took = FakeFocusService::element(QStringLiteral("/elsewhere"));
                 },
                 nothing},
        GuardRow{"windowNotBack",
                 [](PasteBackTargetTest& t) {
                     guard(t).fake().activeWindow = FakeFocusService::element(QStringLiteral("/other-frame"));
                 },
                 nothing},
        GuardRow{"keyboardFocusElsewhere", [](PasteBackTargetTest& t) { guard(t).fake().inputFocusHeld = false; },
                 nothing},
        GuardRow{"keysCannotBeMade", [](PasteBackTargetTest& t) { guard(t).fake().keysCanBeMade = false; }, nothing}),
    TestSupport::RowName());

} // namespace
