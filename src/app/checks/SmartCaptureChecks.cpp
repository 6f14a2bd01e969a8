/*
 * Drives Smart Capture inside the process, from the opt-in setting through a frozen synthetic
 * window to the clipboard, the saved file and the open document. runSmartCaptureChecks runs the
 * steps in a fixed order over one SmartFixture, which holds a private settings suite and the
 * objects the steps create. checkOptIn creates the delegate that the delivery, shortcut, settings
 * and tool rail steps use. checkShortcut creates the hotkey manager and leaves the experiment
 * switched off, and checkSettings starts from both. The canvas steps need no fixture: they build
 * their own controllers and collect reports through callbacks.
 */
#include "app/checks/ApplicationChecks.h"

#include "analytics/Analytics.h"

#include "app/AppDelegate.h"
#include "canvas/CanvasView.h"
#include "cropcanvas/CropCanvas.h"
#include "document/CaptureDocument.h"
#include "document/ImageBudget.h"
#include "editor/Command.h"
#include "editor/EditorWindow.h"
#include "editor/ToolRailButton.h"
#include "hotkeys/Bindings.h"
#include "platform/DefaultsStore.h"
#include "platform/DesktopSettings.h"
#include "selftest/CheckValues.h"
#include "selftest/StateWait.h"
#include "settings/AppAppearance.h"
#include "settings/SettingsNavigationController.h"
#include "settings/SettingsSwitch.h"
#include "workflow/CaptureFeedbackController.h"
#include "workflow/FeedbackController.h"

#include <QApplication>
#include <QColorSpace>
#include <QComboBox>
#include <QDir>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

namespace SelfTests {

namespace {

// In image pixels, with edges at 10 and 70 across and 10 and 40 down. It is both the frame of the
// one candidate and the crop confirmed in checkDelivery, so the copied picture must measure 60 by
// 30.
const CropRect selectionRect{10, 10, 60, 30};

// What the suite made; undone in reverse when it ends, however it ends.
struct SmartFixture {
    SmartFixture() : saved(QApplication::palette()) {}
    // A check may throw before later members are filled, so each pointer is tested before use.
    ~SmartFixture() {
        if (settings) settings->close();
        // The path stays empty until checkDelivery sets it. QDir takes an empty path as the
        // working directory, so without this test an early failure would delete that directory's
        // contents.
        if (!outputFolder.isEmpty()) QDir(outputFolder).removeRecursively();
        if (delegate) {
            if (delegate->smartCapture().controller()) delegate->smartCapture().controller()->cancelCapture();
            delegate->captureFeedback().reset(true);
            delegate->feedback().close();
            if (delegate->session().editor()) delegate->session().editor()->close();
            if (delegate->shell().statusItem()) delegate->shell().statusItem()->hide();
        }
        // The settings window was built from the hotkey manager and parts of the delegate, so it
        // goes first and the delegate last.
        settings.reset();
        hotkeys.reset();
        delegate.reset();
        // The palette belongs to the whole application, so what checkAppearance applied would
        // otherwise outlast the suite.
        QApplication::setPalette(saved);
        DefaultsStore::removeSuite(suite);
    }

    // The fresh identifier gives each run an empty store, which the checks of default values
    // depend on. Members are initialised in declaration order, so suite must stay above defaults,
    // and defaults above preferences.
    const QString suite = QStringLiteral("local.vantrel.smart.tests.") + uuidText();
    std::shared_ptr<DefaultsStore> defaults = DefaultsStore::suite(suite);
    Preferences preferences{defaults};
    const QPalette saved;
    std::unique_ptr<AppDelegate> delegate;
    QString outputFolder;
    std::unique_ptr<HotkeyManager> hotkeys;
    std::unique_ptr<SettingsController> settings;
};

// The menu items of Smart Capture among items and their submenus, depth first.
QList<QAction*> smartCaptureItems(const QList<QAction*>& items) {
    QList<QAction*> found;
    for (QAction* item : items) {
        if (Command::of(*item) == Command::captureSmart) found.append(item);
        if (item->menu()) found += smartCaptureItems(item->menu()->actions());
    }
    return found;
}

// Must run before anything else writes the appearance setting, since it first reads the default.
// It ends by putting the system mode back, so the windows built later do not inherit the last mode
// tried.
void checkAppearance(SmartFixture& fixture) {
    Preferences& preferences = fixture.preferences;
    expect([&] { return preferences.appearanceMode() == AppAppearance::system; },
           QStringLiteral("Appearance must follow the system by default"));
    for (const AppAppearance mode : AppAppearance::allCases()) {
        preferences.setAppearanceMode(mode);
        AppAppearance::apply(preferences.appearanceMode());
        // Reads through a second Preferences object over the same store, so a value held only in
        // the first object would not pass.
        expect([&] { return Preferences(fixture.defaults).appearanceMode() == mode; },
               QStringLiteral("Appearance choice must persist"));
        expect(
            [&] {
                const QPalette palette = QApplication::palette();
                const int lightness = palette.color(QPalette::Window).lightness();
                const int text = palette.color(QPalette::WindowText).lightness();
                // System takes the desktop's colour scheme.
                const bool dark = mode == AppAppearance::dark ||
                                  (mode == AppAppearance::system && DesktopSettings::shared().prefersDark());
                // Lightness runs from 0 to 255. A window at 30 with text at 230 passes as dark,
                // the reverse passes as light, and a value of exactly 128 passes as neither.
                return dark ? lightness < 128 && text > 128 : lightness > 128 && text < 128;
            },
            QStringLiteral("Appearance choice must apply to all app windows"));
    }
    preferences.setAppearanceMode(AppAppearance::system);
    AppAppearance::apply(preferences.appearanceMode());
}

// Takes the feature from disabled to enabled. It leaves the delegate in the fixture and the
// experiment on for the steps that follow.
QList<QAction*> checkOptIn(SmartFixture& fixture, const DelegateFactory& makeDelegate) {
    expect([&] { return !fixture.preferences.experimentalSmartCapture(); },
           QStringLiteral("Experimental capture must start disabled"));
    // The delegate shares the fixture's store, so settings written through fixture.preferences are
    // the ones it reads.
    fixture.delegate = makeDelegate(fixture.defaults);
    AppDelegate& delegate = *fixture.delegate;
    // The menus first: the editor window's controls carry their actions.
    delegate.shell().buildMenus();
    delegate.session().buildEditorWindow();
    // The actions are collected once and kept, so the same objects are examined before and after
    // the opt-in.
    QList<QAction*> items;
    if (QMenuBar* bar = delegate.session().editor()->menuBar()) items = smartCaptureItems(bar->actions());
    if (delegate.shell().statusMenu()) items += smartCaptureItems(delegate.shell().statusMenu()->actions());
    expect(
        [&] {
            // The count matters as much as the visibility: none_of is true for an empty list, so
            // without it a missing command would pass as a hidden one.
            return items.size() == 2 &&
                   std::none_of(items.cbegin(), items.cend(), [](QAction* item) { return item->isVisible(); });
        },
        QStringLiteral("Smart command must be hidden in both menus by default"));
    delegate.smartCapture().start(CaptureSource::appCommand);
    expect([&] { return !delegate.isBusy() && !delegate.smartCapture().controller(); },
           QStringLiteral("Disabled feature must not start capture"));
    fixture.preferences.setExperimentalSmartCapture(true);
    delegate.shell().applySmartCaptureSetting();
    expect(
        [&] {
            return Preferences(fixture.defaults).experimentalSmartCapture() &&
                   std::all_of(items.cbegin(), items.cend(), [](QAction* item) { return item->isVisible(); });
        },
        QStringLiteral("Experimental opt-in must persist and reveal menus"));
    // Holds the operation gate as a running capture would, so the menu validation below has
    // something to refuse.
    const std::optional<QUuid> token = delegate.operations.begin();
    if (!token) throw LabError(QStringLiteral("Smart capture checks found the operation gate busy."));
    expect([&] { return !delegate.session().menuValidation().validateItem(*items.first()); },
           QStringLiteral("Smart capture must respect the common operation gate"));
    // The gate must be given back here, or startOn in checkDelivery would be refused.
    delegate.operations.finish(*token);
    return items;
}

// At 200 by 100 pixels over a window of 100 by 50, the image has two pixels to each window unit.
// That is where the expected source scale of 2.0 comes from.
QImage frozenImage() {
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    image.fill(QColor(0x0a, 0x84, 0xff));
    return image;
}

WindowSource syntheticSource() {
    return {1, qint32(QCoreApplication::applicationPid()), QStringLiteral("Synthetic"), CropRect{-100, 50, 100, 50}};
}

const QList<CropCandidate> syntheticCandidates{
    {QStringLiteral("table"), QStringLiteral("AXTable"), QStringLiteral("Synthetic"), selectionRect, 1}};

// Lays out a window as if shown, without putting it on screen.
void layOut(QWidget& window) {
    // The attribute has to be set before show to keep the window off the screen. A window already
    // visible skips this and only has its pending layout settled, as after a resize or a page
    // change.
    if (!window.isVisible()) {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
    }
    // Delivers waiting layout requests at once, because the callers measure widgets straight away
    // without returning to the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (window.layout()) window.layout()->activate();
}

void mouse(CropCanvas& canvas, QEvent::Type type, QPointF imagePoint) {
    // The canvas converts rectangles, so the point goes through as one of zero size and its top
    // left corner is taken.
    const QPointF point = canvas.viewRect({imagePoint.x(), imagePoint.y(), 0, 0}).topLeft();
    // On release Qt reports the button that changed but no longer counts it among those held,
    // hence the different button state.
    QMouseEvent event(type, point, canvas.mapToGlobal(point), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    // sendEvent returns after the event is handled, so it can live on the stack and the caller can
    // read the new selection at once.
    QCoreApplication::sendEvent(&canvas, &event);
}

// The window over a frozen synthetic image: layout, hit-testing, a drag that
// snaps, confirm and cancel, and the result it reports.
void checkFrozenCanvas(const QImage& frozen) {
    // The callback shares ownership of both values, so it stays valid for as long as the
    // controller keeps it. The counter shows a repeated report that the result alone could hide.
    auto result = std::make_shared<std::optional<SmartCaptureResult>>();
    auto finishes = std::make_shared<int>(0);
    SmartCaptureController controller({}, [result, finishes](std::optional<SmartCaptureResult> reported) {
        *result = std::move(reported);
        ++*finishes;
    });
    CropCanvas& canvas = *controller.canvas();
    // Hidden first, so the visibility check below proves that showFrozenSource brings the canvas
    // back.
    canvas.hide();
    controller.showFrozenSource(frozen, syntheticSource(), syntheticCandidates);
    layOut(*controller.window());
    expect([&] { return !canvas.isHidden() && canvas.width() > 500 && canvas.height() > 200; },
           QStringLiteral("Frozen production canvas must have useful layout after becoming visible"));
    expect(
        [&] {
            // The centre of the selection is image point (40, 25). childAt returns the topmost
            // child there, so a widget laid over the canvas would be found in its place and fail
            // the check.
            const QPoint centre = canvas.mapTo(controller.window(), canvas.viewRect(selectionRect).center().toPoint());
            return controller.window()->childAt(centre) == &canvas;
        },
        QStringLiteral("Visible frozen pixels must route mouse events to the crop canvas"));
    // The drag spans 8 to 72 across and 12 to 38 down, which misses each edge of selectionRect by
    // two pixels. Only snapping to the candidate can make the two rectangles equal.
    mouse(canvas, QEvent::MouseButtonPress, {8, 12});
    mouse(canvas, QEvent::MouseMove, {72, 38});
    mouse(canvas, QEvent::MouseButtonRelease, {72, 38});
    expect([&] { return canvas.selection.selected == selectionRect && controller.confirm()->isEnabled(); },
           QStringLiteral("Real canvas drag must snap and enable confirmation"));
    // The same rectangle as the drag, given as origin and size, but set on the selection directly.
    // No mouse event reaches the canvas this way, so refreshStatus is called by hand before the
    // button is read.
    canvas.selection.select(canvas.candidates(), false, {8, 12, 64, 26});
    controller.refreshStatus(true);
    expect([&] { return controller.confirm()->isEnabled(); },
           QStringLiteral("Valid frozen selection must be confirmable"));
    controller.commitSelection();
    // Cancelling after a commit must do nothing. A second report would raise the count to 2 and
    // replace the crop with an empty result.
    controller.cancelCapture();
    expect([&] { return *finishes == 1 && *result && (*result)->crop == selectionRect && controller.isFinished(); },
           QStringLiteral("Confirm/cancel must complete exactly once"));

    expect(
        [&] {
            return (*result)->original.size() == QSize(200, 100) && (*result)->crop.width == 60 &&
                   (*result)->sourceScale() == 2.0;
        },
        QStringLiteral("Smart result must retain full original and native scale"));
}

// A confirmed crop through the application's own Smart Capture road: the
// window opened on a synthetic frozen window, the crop confirmed, and the
// finish handler's delivery with the Smart Capture destinations.
QCoro::Task<> checkDelivery(SmartFixture& fixture, const QImage& frozen) {
    AppDelegate& delegate = *fixture.delegate;
    // The path is stored in the fixture before the folder is made, so the folder is removed even
    // if a later step throws.
    fixture.outputFolder = QDir::temp().filePath(QStringLiteral("Vantrel-smart-output-") + uuidText());
    if (!QDir().mkpath(fixture.outputFolder))
        throw LabError(
            QStringLiteral("The folder “%1” could not be made.").arg(QDir::toNativeSeparators(fixture.outputFolder)));
    // Both destinations are on because the copied picture and the saved file are each examined
    // below.
    fixture.preferences.setCaptureOutput(CaptureOutput::both);
    fixture.preferences.setAutoOpen(false);
    fixture.preferences.setSaveFolder(fixture.outputFolder);
    auto copied = std::make_shared<std::optional<QByteArray>>();
    // The lambda stays with the delegate, which outlives this coroutine, so it shares ownership of
    // the value instead of referring to a local.
    delegate.capturing().clipboard().divert([copied](const QByteArray& png) { *copied = png; });
    // The window to freeze is synthetic: its tree is unreadable, its pixels the frozen image.
    delegate.smartCapture().windowServices = {
        [](const QObject*, WindowSource, AXReader::Progress) -> QCoro::Task<AXSnapshot> {
            // This lambda is no coroutine itself, so the error leaves the call directly and not
            // through a task. The image service after it passes the image as a parameter because a
            // coroutine keeps parameters in its own frame, while captures live in the lambda
            // object and may be gone when it resumes.
            throw LabError(QStringLiteral("No tree"));
        },
        [frozen](WindowSource) { return [](QImage image) -> QCoro::Task<QImage> { co_return image; }(frozen); },
        [](WindowSource) { return []() -> QCoro::Task<> { co_return; }(); },
        [](std::function<void(const QString&)>) {},
    };
    if (!delegate.smartCapture().startOn(syntheticSource()))
        throw LabError(QStringLiteral("Smart capture checks found the operation gate busy."));
    // Opening the window is asynchronous. The wait also ends when the controller is gone, which is
    // why it is tested again before use.
    co_await untilState(
        [&] { return !delegate.smartCapture().controller() || !delegate.smartCapture().controller()->busy(); });
    if (SmartCaptureController* controller = delegate.smartCapture().controller()) {
        // With no candidates there is nothing to snap to, so the crop stays exactly selectionRect.
        controller->canvas()->selection.select({}, false, selectionRect);
        controller->refreshStatus(true);
        controller->commitSelection();
    }
    // Delivery goes on after the commit, so the copy, the document and the folder are read only
    // once the application is idle.
    co_await untilState([&] { return !delegate.isBusy(); });

    // If nothing was copied the null image measures 0 by 0, so the size check fails without
    // reading an empty optional.
    const QImage copy = copied->has_value() ? ImageBudget::decodeImage(**copied) : QImage();
    expect([&] { return copy.size() == QSize(60, 30); },
           QStringLiteral("Smart confirmation must copy only selected native pixels"));
    expect(
        [&] {
            const std::shared_ptr<CaptureDocument> document = delegate.session().canvas()->document();
            return document && document->originalImage().width() == 200 && document->sourceScale() == 2.0 &&
                   !delegate.isBusy();
        },
        QStringLiteral("Capture pipeline must preserve original and release operation gate"));
    expect(
        [&] {
            // Changes the document, so it must come after the check of the cropped copy. The reset
            // stands before the size test because the second depends on the first.
            const std::shared_ptr<CaptureDocument> document = delegate.session().canvas()->document();
            return document && document->resetCrop() && document->image().size() == QSize(200, 100);
        },
        QStringLiteral("Reset Crop must recover original window"));
    expect(
        [&] {
            // Hidden entries are counted too, so a stray hidden file beside the saved one would
            // fail. Without NoDotAndDotDot the folder's own two entries would make the count 3.
            return QDir(fixture.outputFolder)
                       .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                       .size() == 1;
        },
        QStringLiteral("Normal automatic file output must apply to Smart Capture"));
}

void checkCancelAndElementFreeWindow(const QImage& frozen) {
    auto cancellations = std::make_shared<int>(0);
    SmartCaptureController second({}, [cancellations](std::optional<SmartCaptureResult> result) {
        if (!result) ++*cancellations;
    });
    // Cancelled before any source is shown: the first call reports an empty result and the second
    // must add no report.
    second.cancelCapture();
    second.cancelCapture();
    expect([&] { return *cancellations == 1; }, QStringLiteral("Closing/cancelling must be idempotent"));

    auto whole = std::make_shared<std::optional<SmartCaptureResult>>();
    SmartCaptureController third({}, [whole](std::optional<SmartCaptureResult> result) { *whole = std::move(result); });
    // An empty candidate list is what a window without readable elements offers. Manual selection
    // has to work without it.
    third.showFrozenSource(frozen, syntheticSource(), {});
    third.canvas()->selection.select({}, false, selectionRect);
    third.refreshStatus(true);
    expect([&] { return third.canvas()->selection.selected == selectionRect && third.confirm()->isEnabled(); },
           QStringLiteral("Unsupported AX content must retain a usable exact crop"));
    // A crop may reach the image's edges on all sides; 200 by 100 from the origin is the full
    // frame.
    third.canvas()->selection.select({}, false, {0, 0, 200, 100});
    third.refreshStatus(true);
    third.commitSelection();
    expect(
        [&] {
            return *whole && (*whole)->crop == CropRect{0, 0, 200, 100};
        },
        QStringLiteral("Whole-window manual selection must remain valid"));
}

void checkShortcut(SmartFixture& fixture) {
    const Shortcut smart{25, Shortcut::control | Shortcut::option | Shortcut::shift, QStringLiteral("9")};
    Bindings bindings = HotkeyManager::defaultBindings();
    bindings[CaptureAction::smart] = smart;
    HotkeyManager::validate(bindings);
    // Written to the store before the manager exists, so the bindings it loads must have survived
    // encoding and decoding.
    fixture.defaults->set(QStringLiteral("shortcutsV2"), encodeBindings(bindings));
    fixture.hotkeys = std::make_unique<HotkeyManager>(fixture.defaults, true);
    fixture.hotkeys->loadBindings();
    expect(
        [&] {
            const Bindings& loaded = fixture.hotkeys->bindings();
            const auto area = loaded.find(CaptureAction::area);
            const auto defaultArea = HotkeyManager::defaultBindings().find(CaptureAction::area);
            const bool areaKept = (area == loaded.end()) == (defaultArea == HotkeyManager::defaultBindings().end()) &&
                                  (area == loaded.end() || area->second == defaultArea->second);
            return loaded.count(CaptureAction::smart) && loaded.at(CaptureAction::smart) == smart && areaKept;
        },
        QStringLiteral("Smart shortcut must round-trip without changing existing bindings"));
    // Besides being tested here, the disabled state is what checkSettings expects to find when it
    // looks at the recorder.
    fixture.preferences.setExperimentalSmartCapture(false);
    fixture.delegate->shell().applySmartCaptureSetting();
    expect(
        [&] {
            // These are the delegate's own shortcuts, not those of the manager created above in
            // the fixture.
            const QSet<CaptureAction>& enabled = fixture.delegate->shortcutManager().enabledActions();
            return !enabled.contains(CaptureAction::smart) && enabled.contains(CaptureAction::area);
        },
        QStringLiteral("Disabling the experiment must deactivate only its shortcut"));
}

// Looks the widget up by object name and returns null when there is none, so callers test the
// result first.
QWidget* recorder(QWidget& settings, CaptureAction action) {
    return settings.findChild<QWidget*>(QStringLiteral("recorder.%1").arg(action.rawValue()));
}

// Needs the delegate from checkOptIn and the hotkey manager from checkShortcut, and dereferences
// both without testing them.
void checkSettings(SmartFixture& fixture) {
    fixture.settings = std::make_unique<SettingsController>(fixture.preferences, *fixture.hotkeys, Analytics::shared(),
                                                            fixture.delegate->accessibility(),
                                                            fixture.delegate->shell().unavailableChoices());
    SettingsController& settings = *fixture.settings;
    layOut(settings);
    SettingsNavigationController* navigation = settings.navigation();
    expect([&] { return navigation && navigation->pages()->count() == 4 && navigation->table()->count() == 4; },
           QStringLiteral("All Settings pages must remain accessible through native sidebar navigation"));
    // The layout is settled again after each page change, because the checks read positions at
    // once.
    const auto show = [&](int page) {
        navigation->selectPage(page);
        layOut(settings);
    };
    for (const QSize size : {QSize(900, 720), QSize(850, 720)}) {
        settings.resize(size);
        show(SettingsController::general);
        expect(
            [&] {
                const auto* picker = settings.findChild<QComboBox*>(QStringLiteral("captureOutputPicker"));
                if (!picker) return false;
                const QRect frame(picker->mapTo(&settings, QPoint(0, 0)), picker->size());
                // Right of the sidebar: inside the page.
                const int sidebarEdge = navigation->pages()->mapTo(&settings, QPoint(0, 0)).x();
                // QRect::right is the last column inside the rectangle, so one is added to get the
                // edge. At a width of 850 the picker must end at 842 or before.
                return frame.right() + 1 <= settings.width() - 8 && frame.left() > sidebarEdge;
            },
            QStringLiteral("General controls must fit inside the compact Settings window"));
        show(SettingsController::shortcuts);
        expect(
            [&] {
                QList<int> columns;
                for (const CaptureAction action :
                     {CaptureAction::area, CaptureAction::window, CaptureAction::full, CaptureAction::smart})
                    if (QWidget* found = recorder(settings, action))
                        columns.append(found->mapTo(&settings, QPoint(0, 0)).x());
                // A missing recorder leaves fewer than four entries and fails before first is
                // called on an empty list. The positions are whole numbers, so a difference below
                // 1 means equal.
                return columns.size() == 4 && std::all_of(columns.cbegin(), columns.cend(),
                                                          [&](int x) { return std::abs(x - columns.first()) < 1; });
            },
            QStringLiteral("Main shortcut recorders must share one aligned column"));
    }
    show(SettingsController::shortcuts);
    expect(
        [&] {
            return recorder(settings, CaptureAction::smart) &&
                   settings.findChildren<QToolButton*>(QStringLiteral("shortcutDisclosure")).size() == 1;
        },
        QStringLiteral("Shortcuts must expose Smart Capture and one compact advanced disclosure"));
    expect([&] { return recorder(settings, CaptureAction::smart)->isEnabled() == false; },
           QStringLiteral("Smart shortcut recording must indicate experiment opt-out"));
    // The General page's switch turned on, as the user turns it.
    auto* toggle = settings.findChild<SettingsSwitch*>(Preferences::smartCaptureKey);
    // A click toggles, so it is sent only while the switch is off. If the switch is missing, the
    // recorder stays disabled and the next check fails.
    if (toggle && !toggle->isChecked()) toggle->click();
    expect([&] { return recorder(settings, CaptureAction::smart)->isEnabled(); },
           QStringLiteral("Enabling the experiment must enable its shortcut recorder"));
}

void checkToolRail(AppDelegate& delegate) {
    const QList<ToolRailButton*>& buttons = delegate.session().controls().toolButtons;
    expect([&] { return buttons.size() == qsizetype(CanvasTool::allCases().size()); },
           QStringLiteral("All annotation tools must survive the vertical glass rail"));
    const auto arrow = std::find_if(buttons.cbegin(), buttons.cend(), [](const ToolRailButton* button) {
        return button->property("tag").toInt() == CanvasTool(CanvasTool::arrow).rawValue();
    });
    // A rail without the arrow's button fails here too.
    expect(
        [&] {
            if (arrow == buttons.cend()) return false;
            // Goes through the command dispatcher with the button as sender, then requires the
            // canvas tool and the button's checked state to agree.
            delegate.commands.perform(Command::changeToolFromRail, *arrow);
            return delegate.session().canvas()->tool() == CanvasTool::arrow && (*arrow)->isChecked();
        },
        QStringLiteral("Vertical tool buttons must select the real canvas tool"));
}

} // namespace

// The factory is taken by value, so the coroutine frame owns it across suspensions.
QCoro::Task<> runSmartCaptureChecks(DelegateFactory makeDelegate) {
    // Lives in the coroutine frame, so its destructor runs both when the checks finish and when
    // one throws, including after the co_await.
    SmartFixture fixture;
    checkAppearance(fixture);
    checkOptIn(fixture, makeDelegate);
    const QImage frozen = frozenImage();
    checkFrozenCanvas(frozen);
    co_await checkDelivery(fixture, frozen);
    checkCancelAndElementFreeWindow(frozen);
    checkShortcut(fixture);
    checkSettings(fixture);
    checkToolRail(*fixture.delegate);
    printLine(QStringLiteral("Smart capture checks passed"));
}

} // namespace SelfTests
