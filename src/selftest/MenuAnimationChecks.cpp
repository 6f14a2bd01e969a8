/*
 * Plays the menu symbol's life cycle on a real view in its own small window, sleeping between
 * steps and looking at the phase, the symbol and the brand's opacity. One view goes through the
 * whole sequence, so a step starts from the state the last one left, and several begin on purpose
 * while an earlier return is still under way. The view and the waits run on the same scheduler,
 * which keeps the delays comparable.
 */
#include "selftest/MenuAnimationChecks.h"

#include "platform/ScreenSpace.h"
#include "selftest/SelfTests.h"
#include "workflow/MenuAcknowledgementReplica.h"
#include "workflow/Scheduler.h"
#include "workflow/SymbolGlyph.h"
#include "workflow/TrayAcknowledgement.h"

#include <QScopeGuard>

#include <functional>

namespace SelfTests {
namespace {

using Phase = MenuAcknowledgementView::Phase;

// The view's window: 60 × 60 points at (100, 100), y up, shown without
// taking activation or focus from anyone.
std::unique_ptr<MenuAcknowledgementReplica> makeWindow(Scheduler& scheduler) {
    const QImage brand = SymbolGlyph::named(QStringLiteral("viewfinder"))
                             ->image(MenuAcknowledgementView::defaultPointSize, 1, TrayAcknowledgement::inkColour());
    auto window =
        std::make_unique<MenuAcknowledgementReplica>(scheduler, brand, MenuAcknowledgementView::defaultPointSize);
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setGeometry(ScreenSpace::current().fromModel(QRectF(100, 100, 60, 60)).toRect());
    window->show();
    return window;
}

bool symbolHeldIn(const MenuAcknowledgementView& view, Phase phase) {
    // The exact zero is meant: a brand even slightly faded in beside the symbol fails.
    return view.phase() == phase && view.symbol().hasImage() && view.brandAlpha() == 0.0;
}

bool brandHiddenInAcknowledgement(const MenuAcknowledgementView& view) {
    return view.phase() == Phase::acknowledgement && view.brandAlpha() == 0.0;
}

bool idleMarkOnly(const MenuAcknowledgementView& view) {
    return view.phase() == Phase::idle && !view.symbol().hasImage() && view.brandAlpha() == 1.0;
}

} // namespace

QCoro::Task<> checkMenuAnimations(Scheduler& scheduler) {
    const std::unique_ptr<MenuAcknowledgementReplica> window = makeWindow(scheduler);
    MenuAcknowledgementView& view = window->view();
    // Declared after the window, so it runs first, also when a check throws: the view is reset
    // before its window closes and is destroyed.
    const auto cleanUp = qScopeGuard([&] {
        view.reset();
        window->close();
    });

    view.showSymbol(QStringLiteral("2.square"), false, false);
    // The brand's fade-in is seen as the view enters it, since a stalled
    // main thread can sleep past the whole fade between two polls.
    bool restoring = false;
    {
        const std::function<void()> kick = view.onChange;
        const auto unwatch = qScopeGuard([&] { view.onChange = kick; });
        // The view's own handler is kept and called on, so watching doesn't stop the animation's
        // normal reaction to a change. The wrapper refers to locals of this block, so unwatch must
        // put the old handler back before they go.
        view.onChange = [&] {
            restoring = restoring || (view.phase() == Phase::restoring && view.isRestoringBrand());
            if (kick) kick();
        };
        view.retract(true);
        co_await scheduler.sleep(nullptr, 0.25);
        expect([&] { return symbolHeldIn(view, Phase::undrawing); },
               QStringLiteral("Menu must retain the undrawing numbered symbol past the notch's exit instead of "
                              "flashing the brand"));
        // At most 90 sleeps of 0.01 s, cut short once the watcher has seen the fade.
        for (int poll = 0; poll < 90 && !restoring; ++poll)
            co_await scheduler.sleep(nullptr, 0.01);
    }
    expect([&] { return restoring; },
           QStringLiteral("Brand restoration must have a real opacity animation after Draw Off"));

    // Shown while the brand is fading back in; if the old return were still running, the brand's
    // opacity would be above zero after the wait.
    view.showSymbol(QStringLiteral("3.square"), true, true);
    co_await scheduler.sleep(nullptr, 0.22);
    expect([&] { return symbolHeldIn(view, Phase::acknowledgement); },
           QStringLiteral("A copy during brand restoration must cancel the stale return"));

    view.retract(true);
    // Still inside Draw Off, which the first check found running at 0.25 s. The next check comes
    // 0.18 + 0.85 = 1.03 s after the retract, later than the 0.9 s allowed below for a complete
    // return, so an uncancelled one would show.
    co_await scheduler.sleep(nullptr, 0.18);
    view.showSymbol(QStringLiteral("checkmark.app"), true, true);
    co_await scheduler.sleep(nullptr, 0.85);
    expect([&] { return brandHiddenInAcknowledgement(view); },
           QStringLiteral("A copy during Draw Off must survive the previous return deadline"));

    view.retract(true);
    co_await scheduler.sleep(nullptr, 0.9);
    expect([&] { return idleMarkOnly(view); }, QStringLiteral("Completed menu return must restore only the idle mark"));

    view.showSymbol(QStringLiteral("2.square"), false, false);
    // No sleep follows: the idle state must hold as soon as the call returns.
    view.retract(false);
    expect([&] { return idleMarkOnly(view); },
           QStringLiteral("Reduce Motion must restore the static idle mark immediately"));

    view.showSymbol(QStringLiteral("2.square"), false, true);
    view.retract(true);
    view.reset();
    // Gives a step left over from the retract time to fire and spoil the idle state.
    co_await scheduler.sleep(nullptr, 0.85);
    expect([&] { return idleMarkOnly(view); },
           QStringLiteral("Capture preparation must cancel pending menu drawing and restoration"));
}

} // namespace SelfTests
