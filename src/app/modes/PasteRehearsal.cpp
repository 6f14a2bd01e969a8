#include "app/modes/PasteRehearsal.h"

#include "app/AppDelegate.h"
#include "document/LabError.h"
#include "hotkeys/HotkeyManager.h"
#include "platform/DefaultsStore.h"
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
#include <QCoro/QCoroTimer>

#include <optional>

namespace {

using namespace std::chrono_literals;

constexpr quint32 controlOption = Shortcut::control | Shortcut::option;

// Gives the front to the first synthetic composer that runs; false when none
// does. Without the X display there is none to find, and the capture that
// follows says what is wrong.
bool activateComposer() {
    try {
        const XcbConnection connection;
        const X11FocusControl windows(connection);
        const QList<DesktopWindow> composers = windows.windowsOfClass(PasteBackTarget::rehearsalComposer);
        if (composers.isEmpty()) return false;
        windows.activate(composers.first());
        return true;
    } catch (const LabError&) {
        return false;
    }
}

QCoro::Task<> rehearse(QPointer<AppDelegate> self, std::chrono::milliseconds wait) {
    co_await QCoro::sleepFor(wait);
    if (!self) co_return;
    // The window manager needs a moment to hand the keyboard focus over.
    if (activateComposer()) co_await QCoro::sleepFor(250ms);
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
    delegate.buildMenus();
    delegate.session().buildEditorWindow();
    const QPointer self(&delegate);
    delegate.feedback().onOpen = [self] {
        if (self) self->session().showEditorWindow();
    };
    // Straight to the capture: a rehearsal's press is no hot-key use to record.
    delegate.shortcutManager().onAction = [self](CaptureAction action) {
        if (self) self->performCaptureAction(action);
    };
    delegate.actions[QStringLiteral("rehearseAreaPaste")] = [self](QObject*) {
        if (self) rehearseAreaPaste(*self);
    };
    delegate.shortcutManager().start();
    std::optional<QString> saveFailure;
    try {
        delegate.shortcutManager().save(testShortcuts());
    } catch (const LabError& error) {
        saveFailure = error.message();
    }
    delegate.showFixtureWindow();
    delegate.showSettings();
    SettingsController* settings = delegate.shell().settingsController();
    if (!settings) return;
    if (saveFailure) {
        settings->setMessage(*saveFailure, true);
        settings->selectPage(SettingsController::shortcuts);
    }
    if (QBoxLayout* content = firstPageContent(*settings))
        content->insertWidget(0, delegate.session().makeButton(buttonTitle, QStringLiteral("rehearseAreaPaste")), 0,
                              Qt::AlignLeft);
}

void PasteRehearsal::rehearseAreaPaste(AppDelegate& delegate, std::chrono::milliseconds wait) {
    rehearse(&delegate, wait);
}
