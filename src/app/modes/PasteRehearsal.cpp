#include "app/modes/PasteRehearsal.h"

#include "app/AppDelegate.h"
#include "base/Sleep.h"
#include "document/LabError.h"
#include "hotkeys/HotkeyManager.h"
#include "platform/AccessibilityThread.h"
#include "platform/DefaultsStore.h"
#include "platform/DesktopFocusService.h"
#include "platform/X11FocusControl.h"
#include "platform/XcbConnection.h"
#include "settings/Preferences.h"
#include "settings/SettingsController.h"
#include "settings/SettingsNavigationController.h"
#include "settings/SettingsPageView.h"
#include "workflow/PasteBackTarget.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>

#include <QCoro/QCoroTask>

#include <optional>

namespace {

using namespace std::chrono_literals;

constexpr quint32 controlOption = Shortcut::control | Shortcut::option;

// How long the composer may take to come to the front with its field
// focused; past it the capture goes on and says what is missing.
constexpr auto composerFocusDeadline = 10s;
constexpr auto composerFocusPoll = 50ms;

// Gives the front to the first synthetic composer that runs and waits until
// it has it with the keyboard and a focused field that takes a paste, as the
// capture will read them: the window manager hands the keyboard focus over
// from its own event loop, and the composer focuses its field from its own,
// each when a busy machine lets it.
// Without the X display or a composer there is nothing to wait for, and the
// capture that follows says what is wrong.
QCoro::Task<> handFrontToComposer(const QObject* guard, AccessibilityThread& accessibility) {
    std::optional<DesktopFocusService> focus;
    QList<DesktopWindow> composers;
    try {
        focus.emplace(accessibility);
        composers = X11FocusControl(XcbConnection()).windowsOfClass(PasteBackTarget::rehearsalComposer);
    } catch (const LabError&) {
        co_return;
    }
    if (composers.isEmpty()) co_return;
    const DesktopWindow composer = composers.first();
    focus->activate(composer);
    const auto deadline = std::chrono::steady_clock::now() + composerFocusDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::optional<DesktopWindow> front = focus->frontmostWindow();
        if (front && front->window == composer.window && focus->hasInputFocus(composer)) {
            // A composer still busy taking the front answers later.
            try {
                const std::optional<AccessibleElement> field =
                    co_await focus->focusedElement(guard, composer.application.processID);
                if (field && co_await PasteBackTarget::isPasteableElement(*focus, guard, *field)) co_return;
            } catch (const AccessibilityTimeout&) {
            }
        }
        co_await sleepFor(guard, composerFocusPoll);
    }
}

QCoro::Task<> rehearse(QPointer<AppDelegate> self, std::chrono::milliseconds wait) {
    co_await sleepFor(self, wait);
    co_await handFrontToComposer(self, self->accessibility());
    if (self) self->performCaptureAction(CaptureAction::areaPaste);
}

// The layout of the first Settings page's content, where its views stack;
// nothing when the window is built in another way.
QBoxLayout* firstPageContent(const SettingsController& settings) {
    const SettingsNavigationController* navigation = settings.navigation();
    const auto* page = navigation ? dynamic_cast<const SettingsPageView*>(navigation->pages()->widget(0)) : nullptr;
    const QScrollArea* scroll = page ? page->scrollArea() : nullptr;
    const QWidget* content = scroll ? scroll->widget() : nullptr;
    return content ? qobject_cast<QBoxLayout*>(content->layout()) : nullptr;
}

} // namespace

const QString PasteRehearsal::buttonTitle = QStringLiteral("Rehearse area paste in 5 seconds");

const Bindings& PasteRehearsal::testShortcuts() {
    static const Bindings shortcuts{
        {CaptureAction::fullPaste, {29, controlOption, u"0"_qs}},
        {CaptureAction::areaPaste, {25, controlOption, u"9"_qs}},
    };
    return shortcuts;
}

std::shared_ptr<DefaultsStore> PasteRehearsal::preparedSuite() {
    const QString name = QStringLiteral("local.vantrel.paste.check");
    DefaultsStore::removeSuite(name);
    std::shared_ptr<DefaultsStore> suite = DefaultsStore::suite(name);
    HotkeyManager(suite, false).save({});
    Preferences(suite).setAutoOpen(false);
    return suite;
}

void PasteRehearsal::start(AppDelegate& delegate) {
    delegate.shell().buildMenus();
    delegate.session().buildEditorWindow();
    const QPointer self(&delegate);
    delegate.feedback().onOpen = [self] {
        if (self) self->session().showEditorWindow();
    };
    // Straight to the capture: a rehearsal's press is no hot-key use to record.
    delegate.shortcutManager().onAction = [self](CaptureAction action) {
        if (self) self->performCaptureAction(action);
    };
    delegate.shortcutManager().start();
    std::optional<QString> saveFailure;
    try {
        delegate.shortcutManager().save(testShortcuts());
    } catch (const LabError& error) {
        saveFailure = error.message();
    }
    delegate.shell().showFixtureWindow();
    delegate.shell().showSettings();
    SettingsController* settings = delegate.shell().settingsController();
    if (!settings) return;
    if (saveFailure) {
        settings->setMessage(*saveFailure, true);
        settings->selectPage(SettingsController::shortcuts);
    }
    if (QBoxLayout* content = firstPageContent(*settings)) {
        // The run's own button, which no menu offers, rehearses straight away.
        auto* button = new QPushButton(buttonTitle);
        button->setObjectName(QStringLiteral("rehearseAreaPaste"));
        QObject::connect(button, &QPushButton::clicked, &delegate, [self] {
            if (self) rehearseAreaPaste(*self);
        });
        content->insertWidget(0, button, 0, Qt::AlignLeft);
    }
}

void PasteRehearsal::rehearseAreaPaste(AppDelegate& delegate, std::chrono::milliseconds wait) {
    rehearse(&delegate, wait);
}
