// The capture part of the Settings window: the output and format pickers of
// the General page and the shortcut rows of the Shortcuts page.

#include "analytics/Analytics.h"
#include "document/LabError.h"
#include "hotkeys/HotkeyManager.h"
#include "hotkeys/ShortcutRecorder.h"
#include "platform/AccessibilitySwitch.h"
#include "settings/MenuDotsButton.h"
#include "settings/Preferences.h"
#include "settings/SettingsController.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsStack.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace {

constexpr int recorderWidth = 132;
constexpr int optionsWidth = 32;
constexpr int overrideWidth = 160;
constexpr int rowSpacing = 6;

// Adding a view to the layout makes the stack its parent, so the views live as long as the stack.
// The stack itself has no parent until the caller puts it into a row.
QWidget* horizontalStack(const QList<QWidget*>& views) {
    auto* stack = new QWidget;
    auto* layout = new QHBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(rowSpacing);
    for (QWidget* view : views)
        layout->addWidget(view);
    return stack;
}

// Joins kind and raw value, so raw value 3 gives "recorder.3" and "options.3": the controls of one
// action share the number and differ in the prefix.
QString actionObjectName(const char* kind, CaptureAction action) {
    return QStringLiteral("%1.%2").arg(QLatin1String(kind)).arg(action.rawValue());
}

// The pickers add their items in the order of allCases(), so this position is also the item's
// index there. An output that is not listed would give the size of the list, one past the last
// item.
int positionOf(CaptureOutput output) {
    const auto& cases = CaptureOutput::allCases();
    return int(std::find(cases.begin(), cases.end(), output) - cases.begin());
}

} // namespace

// Fills the controls without selecting the stored values; refreshCapturePickers() does that once
// the window is built. The handlers hang on activated, which QComboBox emits only for a choice by
// the user, so a refresh from the store does not write back.
void SettingsController::makeCaptureOutputSection(SettingsStack* section) {
    m_captureOutputPicker = new QComboBox;
    m_captureOutputPicker->setObjectName(QStringLiteral("captureOutputPicker"));
    // The order matters: changeCaptureOutput() turns the chosen index back into an output by
    // looking it up in the same list.
    for (const CaptureOutput output : CaptureOutput::allCases())
        m_captureOutputPicker->addItem(output.title());
    m_captureOutputPicker->setAccessibleName(QStringLiteral("Default capture output"));
    connect(m_captureOutputPicker, &QComboBox::activated, this, [this] { changeCaptureOutput(); });

    m_fileFormatPicker = new QComboBox;
    m_fileFormatPicker->setObjectName(QStringLiteral("fileFormatPicker"));
    for (const CaptureFileFormat format : CaptureFileFormat::allCases())
        m_fileFormatPicker->addItem(format.title());
    m_fileFormatPicker->setAccessibleName(QStringLiteral("Saved image format"));
    connect(m_fileFormatPicker, &QComboBox::activated, this, [this] { changeCaptureFormat(); });

    // addSettingRow() also makes the line for problems that store() writes to, so a picker handled
    // through store() has to be added this way.
    addSettingRow(QStringLiteral("After capture"), m_captureOutputPicker, section);
    addSettingRow(QStringLiteral("Saved image format"), m_fileFormatPicker, section);
    SettingsLayout::addNote(QStringLiteral("Clipboard stays lossless PNG. Automatic saves keep the original capture; "
                                           "copy or save again after editing."),
                            section);
}

// Lays out one row per primary action, then a collapsed block with the variants of three modes.
// The recorders and output pickers are entered in maps by action, through which later refreshes
// reach them.
void SettingsController::makeShortcutsSection(SettingsStack* page) {
    SettingsStack* section = SettingsLayout::section(QStringLiteral("Capture shortcuts"), page);
    for (const CaptureAction action : CaptureAction::primaryActions()) {
        QList<QWidget*> views{makeRecorder(action), makeShortcutOptionsMenu(action)};
        // The editor action has no output to choose. An empty widget of the picker's width keeps
        // its recorder and menu in line with the rows above and below, and without an entry in
        // m_outputPickers the refresh passes it by.
        if (action == CaptureAction::editor) {
            auto* placeholder = new QWidget;
            placeholder->setFixedWidth(overrideWidth);
            views.append(placeholder);
        } else {
            auto* picker = new QComboBox;
            picker->setObjectName(actionObjectName("outputPicker", action));
            // This entry takes index 0 and stands for "no override", which moves each output one
            // place down.
            picker->addItem(QStringLiteral("Use app default"));
            for (const CaptureOutput output : CaptureOutput::allCases())
                picker->addItem(output.title());
            // The handler gets only the picker, and reads from this property which action it
            // belongs to.
            picker->setProperty("tag", action.rawValue());
            picker->setAccessibleName(action.title() + QStringLiteral(" output"));
            picker->setFixedWidth(overrideWidth);
            connect(picker, &QComboBox::activated, this, [this, picker] { changeModeOutput(picker); });
            m_outputPickers.emplace(action, picker);
            views.append(picker);
        }
        QWidget* controls = horizontalStack(views);
        // The sum of the three columns and the two gaps. With a recorder at its least width that
        // is 132 + 6 + 32 + 6 + 160 = 336.
        controls->setFixedWidth(views[0]->minimumWidth() + rowSpacing + optionsWidth + rowSpacing + overrideWidth);
        SettingsLayout::addRow(action.title(), controls, section,
                               action == CaptureAction::smart ? QStringLiteral("Experimental · enable in General")
                                                              : QString());
        // The recorder is already in the map, as makeRecorder() put it there for this row. Only
        // recording is held back while the experiment is off; the options menu and output picker
        // of the row stay usable.
        if (action == CaptureAction::smart)
            m_recorders.at(action)->setEnabled(m_preferences.experimentalSmartCapture());
    }

    auto* container = new SettingsStack(12);
    container->setObjectName(QStringLiteral("additionalShortcuts"));
    // The variants get no output picker. Overrides are stored under the base action, so the picker
    // in the mode's own row applies to its variants too, where they have no fixed output.
    for (const CaptureAction mode : {CaptureAction::area, CaptureAction::window, CaptureAction::full}) {
        SettingsStack* modeSection = SettingsLayout::section(mode.title(), container);
        for (const CaptureAction variant : mode.variants()) {
            SettingsLayout::addRow(variant.subtitle(),
                                   horizontalStack({makeRecorder(variant), makeShortcutOptionsMenu(variant)}),
                                   modeSection);
        }
    }
    SettingsLayout::addNote(QStringLiteral("Capture and paste returns the image to the field focused at invocation, "
                                           "without pressing Send. Unsupported or changed destinations keep the "
                                           "image on the clipboard. Accessibility is required."),
                            container);
    auto* accessibility = new QPushButton(QStringLiteral("Enable Accessibility…"));
    accessibility->setObjectName(QStringLiteral("enablePasteAccessibility"));
    accessibility->setAutoDefault(false);
    connect(accessibility, &QPushButton::clicked, this, [this] { enablePasteAccessibility(); });
    container->addView(accessibility, Qt::AlignLeft);
    // Hidden at first, in step with the unchecked button and its right arrow below.
    container->hide();

    auto* disclosure = new QToolButton;
    disclosure->setObjectName(QStringLiteral("shortcutDisclosure"));
    disclosure->setCheckable(true);
    disclosure->setChecked(false);
    disclosure->setArrowType(Qt::RightArrow);
    disclosure->setAutoRaise(true);
    disclosure->setAccessibleName(QStringLiteral("Additional capture shortcuts"));
    connect(disclosure, &QToolButton::toggled, this, [this, disclosure] { toggleShortcutDetails(disclosure); });
    auto* title = new QLabel(QStringLiteral("Additional shortcuts"));
    title->setFont(SettingsLayout::font(13, QFont::Normal));
    QWidget* disclosureRow = horizontalStack({disclosure, title});
    page->addView(disclosureRow, Qt::AlignLeft);
    page->addView(container);
    // toggleShortcutDetails() finds the block to show or hide through this entry.
    m_shortcutDisclosures.emplace(disclosure, container);
}

// Makes the field that shows and records one action's shortcut and ties it to the hot keys. An
// action without a binding is handed nullopt. The recorder reports through two callbacks: one
// suspends and restores the global hot keys, the other passes the finished shortcut to
// setShortcut().
ShortcutRecorder* SettingsController::makeRecorder(CaptureAction action) {
    auto* recorder = new ShortcutRecorder;
    recorder->setObjectName(actionObjectName("recorder", action));
    const auto bound = m_hotkeys.bindings().find(action);
    recorder->setBinding(bound != m_hotkeys.bindings().end() ? std::optional(bound->second) : std::nullopt);
    recorder->setActionName(action.title());
    // A guarded pointer, which turns null when the controller is destroyed; the callbacks then do
    // nothing.
    QPointer<SettingsController> controller(this);
    // While recording, no global hot key may take the combination first.
    recorder->onRecording = [controller](bool recording) {
        if (!controller) return;
        if (recording) {
            controller->m_hotkeys.unregisterAll();
        } else {
            // The hot keys come back however the recording ended, and a failure left on the
            // message line from an earlier attempt is cleared.
            controller->m_hotkeys.reregister();
            controller->dismissFailure();
        }
    };
    recorder->onCommit = [controller, action](const Shortcut& shortcut) {
        if (controller) controller->setShortcut(action, shortcut);
    };
    // Wide enough for the recorder's own titles, and at least 132. The row's total width is
    // computed from this value.
    recorder->setFixedWidth(std::max(recorderWidth, recorder->titlesWidth()));
    m_recorders.emplace(action, recorder);
    return recorder;
}

QToolButton* SettingsController::makeShortcutOptionsMenu(CaptureAction action) {
    auto* options = new MenuDotsButton;
    options->setObjectName(actionObjectName("options", action));
    options->setFixedWidth(optionsWidth);
    options->setAccessibleName(action.title() + QStringLiteral(" shortcut options"));
    // The button has to be the menu's parent, because QToolButton::setMenu() does not take
    // ownership.
    auto* menu = new QMenu(options);
    const quint32 number = action.rawValue();
    menu->addAction(QStringLiteral("Clear shortcut"), this, [this, number] { clearShortcut(number); });
    menu->addAction(QStringLiteral("Restore default"), this, [this, number] { resetShortcut(number); });
    options->setMenu(menu);
    return options;
}

// Brings the pickers back to what the preferences hold. It runs after a refused write as well as
// after a change from elsewhere, so it must not depend on what the pickers show.
void SettingsController::refreshCapturePickers() {
    m_captureOutputPicker->setCurrentIndex(positionOf(m_preferences.captureOutput()));
    const auto& formats = CaptureFileFormat::allCases();
    m_fileFormatPicker->setCurrentIndex(
        int(std::find(formats.begin(), formats.end(), m_preferences.captureFileFormat()) - formats.begin()));
    for (const auto& [action, picker] : m_outputPickers) {
        picker->setItemText(0, QStringLiteral("Use app default"));
        const std::optional<CaptureOutput> output = m_preferences.outputOverride(action);
        // One is added for the "Use app default" entry: the output at position 2 of the list is
        // item 3 here, and no override is item 0.
        picker->setCurrentIndex(output ? positionOf(*output) + 1 : 0);
    }
}

void SettingsController::changeCaptureOutput() {
    const CaptureOutput output = CaptureOutput::allCases().at(m_captureOutputPicker->currentIndex());
    const bool stored = store(m_captureOutputPicker, [&] { m_preferences.setCaptureOutput(output); });
    // Runs whether or not the write succeeded, so after a failure the picker returns to the output
    // still in force.
    refreshCapturePickers();
    if (!stored) return;
    m_analytics.track(AnalyticsEvent::preference, {{AnalyticsField::preference, QStringLiteral("capture_output")}});
}

void SettingsController::changeCaptureFormat() {
    const CaptureFileFormat format = CaptureFileFormat::allCases().at(m_fileFormatPicker->currentIndex());
    if (!store(m_fileFormatPicker, [&] { m_preferences.setCaptureFileFormat(format); })) {
        // Needed only after a failure; otherwise the picker already shows what was stored.
        refreshCapturePickers();
        return;
    }
    m_analytics.track(AnalyticsEvent::preference, {{AnalyticsField::preference, QStringLiteral("file_format")}});
}

void SettingsController::changeModeOutput(QComboBox* picker) {
    const std::optional<CaptureAction> action = CaptureAction::fromRawValue(picker->property("tag").toUInt());
    if (!action) return;
    const int position = picker->currentIndex();
    // The reverse of the shift in refreshCapturePickers(): item 0 removes the override and item 3
    // is the output at position 2.
    const std::optional<CaptureOutput> output =
        position > 0 ? std::optional(CaptureOutput::allCases().at(position - 1)) : std::nullopt;
    // store() cannot serve here: these pickers were not added through addSettingRow(), so they
    // have no problem line to look up.
    try {
        m_preferences.setOutputOverride(output, *action);
    } catch (const LabError& error) {
        // The rows have no room for it; the page's message line has.
        setMessage(error.message(), true);
        refreshCapturePickers();
        return;
    }
    m_analytics.track(AnalyticsEvent::preference,
                      {{AnalyticsField::preference, QStringLiteral("capture_output_override")}});
}

void SettingsController::toggleShortcutDetails(QToolButton* disclosure) {
    const auto details = m_shortcutDisclosures.find(disclosure);
    if (details == m_shortcutDisclosures.end()) return;
    details->second->setVisible(disclosure->isChecked());
    disclosure->setArrowType(disclosure->isChecked() ? Qt::DownArrow : Qt::RightArrow);
}

void SettingsController::enablePasteAccessibility() {
    // The outcome is reported through a callback, which may come when the window is gone; the
    // guarded pointer then drops it.
    const QPointer<SettingsController> self(this);
    AccessibilitySwitch::turnOn(m_accessibility, AccessibilitySwitch::Use::pasting,
                                [self](const QString& sentence, bool failed) {
                                    if (self) self->setMessage(sentence, failed);
                                });
}
