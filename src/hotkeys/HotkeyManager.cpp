#include "hotkeys/HotkeyManager.h"

#include "document/LabError.h"
#include "hotkeys/KeyCodes.h"
#include "platform/DefaultsStore.h"

#include <QStringList>

#include <optional>

namespace {

const QString tableKey = QStringLiteral("shortcutsV2");
const QString legacyFullKey = QStringLiteral("fullKey");
const QString legacyAreaKey = QStringLiteral("areaKey");
const QString legacyModifierKey = QStringLiteral("modifier");

constexpr quint32 controlShift = Shortcut::control | Shortcut::shift;
constexpr quint32 commandOption = Shortcut::command | Shortcut::option;

QSet<CaptureAction> everyAction() {
    const auto& all = CaptureAction::allCases();
    return QSet<CaptureAction>(all.begin(), all.end());
}

// Duplicates are judged by key and modifiers; the character is not compared.
void checkDuplicates(const Bindings& bindings) {
    for (auto later = bindings.begin(); later != bindings.end(); ++later) {
        for (auto earlier = bindings.begin(); earlier != later; ++earlier) {
            if (earlier->second.keyCode == later->second.keyCode &&
                earlier->second.modifiers == later->second.modifiers) {
                throw LabError(QStringLiteral("%1 and %2 both use %3. Choose a different shortcut.")
                                   .arg(later->first.title(), earlier->first.title(), later->second.display()));
            }
        }
    }
}

// The rules a binding can break by itself, in the order they are checked.
enum class BrokenRule { noModifier, editingKey, screenshotKey };

// The combinations this desktop keeps for itself: Ctrl alone with the
// editing and application keys every program answers to, and Print, with
// any modifiers, which the desktop's screenshot tool takes.
std::optional<BrokenRule> brokenRule(const Shortcut& shortcut) {
    if (!shortcut.has(Shortcut::command | Shortcut::control | Shortcut::option)) return BrokenRule::noModifier;
    const quint32 held =
        shortcut.modifiers & (Shortcut::command | Shortcut::shift | Shortcut::option | Shortcut::control);
    static const QStringList editingKeys{u"q"_qs, u"w"_qs, u"c"_qs, u"v"_qs, u"x"_qs, u"z"_qs, u"s"_qs, u","_qs};
    if (held == Shortcut::control && editingKeys.contains(shortcut.character)) return BrokenRule::editingKey;
    if (shortcut.keyCode == KeyCodes::printKey) return BrokenRule::screenshotKey;
    return std::nullopt;
}

// Beside the shortcut being recorded, which names the action and shows the key.
QString recorderSentence(BrokenRule rule) {
    switch (rule) {
    case BrokenRule::noModifier:
        return QStringLiteral("Use Ctrl, Alt or Meta with a key.");
    case BrokenRule::editingKey:
        return QStringLiteral(
            "That combination is a standard editing/app shortcut. Add another modifier or choose another key.");
    case BrokenRule::screenshotKey:
        return QStringLiteral(
            "That is the desktop's screenshot key. Choose another combination so Vantrel does not take it over.");
    }
    return {};
}

// For a stored table, read at start with no recorder beside it: the
// sentence names the action and the key, as a refused registration does.
QString storedSentence(CaptureAction action, const Shortcut& shortcut, BrokenRule rule) {
    QString problem;
    switch (rule) {
    case BrokenRule::noModifier:
        problem = QStringLiteral("has no Ctrl, Alt or Meta. Use one of them with a key.");
        break;
    case BrokenRule::editingKey:
        problem = QStringLiteral("is a standard editing/app shortcut. Add another modifier or choose another key.");
        break;
    case BrokenRule::screenshotKey:
        problem = QStringLiteral(
            "is the desktop's screenshot key. Choose another combination so Vantrel does not take it over.");
        break;
    }
    return QStringLiteral("%1: %2 %3").arg(action.title(), shortcut.display(), problem);
}

// validate for the stored table in force, whose sentences name the action.
void validateStored(const Bindings& bindings) {
    checkDuplicates(bindings);
    for (const auto& [action, shortcut] : bindings)
        if (const std::optional<BrokenRule> rule = brokenRule(shortcut))
            throw LabError(storedSentence(action, shortcut, *rule));
}

// X11 tells only that another client holds a key, never which one.
QString refusalMessage(CaptureAction action, const Shortcut& shortcut, GlobalHotkeys::Refusal refusal) {
    const QString reason = refusal == GlobalHotkeys::Refusal::heldByAnotherClient
                               ? QStringLiteral("is already used by another application")
                               : QStringLiteral("has no key on this keyboard");
    return QStringLiteral("%1: %2 %3. Choose a different shortcut.").arg(action.title(), shortcut.display(), reason);
}

} // namespace

HotkeyManager::HotkeyManager(std::shared_ptr<DefaultsStore> defaults, bool registerGlobally)
    : m_enabledActions(everyAction()), m_defaults(std::move(defaults)), m_registerGlobally(registerGlobally) {}

HotkeyManager::~HotkeyManager() { stop(); }

const Bindings& HotkeyManager::defaultBindings() {
    static const Bindings defaults{
        {CaptureAction::full, {23, controlShift, u"5"_qs}},
        {CaptureAction::area, {22, controlShift, u"6"_qs}},
        {CaptureAction::window, {26, controlShift, u"7"_qs}},
        {CaptureAction::editor, {28, controlShift, u"8"_qs}},
    };
    return defaults;
}

const std::map<int, quint32>& HotkeyManager::legacyDigitKeyCodes() {
    static const std::map<int, quint32> codes{{1, 18}, {2, 19}, {3, 20}, {4, 21}, {5, 23},
                                              {6, 22}, {7, 26}, {8, 28}, {9, 25}};
    return codes;
}

void HotkeyManager::validate(const Bindings& bindings) {
    checkDuplicates(bindings);
    for (const auto& [action, shortcut] : bindings)
        if (const std::optional<BrokenRule> rule = brokenRule(shortcut)) throw LabError(recorderSentence(*rule));
}

void HotkeyManager::loadBindings() {
    m_problem.reset();
    if (const auto stored = storedBindings()) {
        m_bindings = *stored;
        return;
    }
    const bool migrates = m_defaults->object(legacyFullKey).isValid() || m_defaults->object(legacyAreaKey).isValid() ||
                          m_defaults->object(legacyModifierKey).isValid();
    m_bindings = migrates ? migratedBindings() : defaultBindings();
    // The table stays in the settings as it was, to be set aside only by the
    // user's own change in Settings.
    if (m_defaults->hasStoredValue(tableKey))
        m_problem =
            QStringLiteral("Vantrel could not read your saved shortcuts and uses %1 for now; they stay in "
                           "your settings file as they were until you change a shortcut in Settings.")
                .arg(migrates ? QStringLiteral("those of its earlier version") : QStringLiteral("the default ones"));
}

std::optional<Bindings> HotkeyManager::storedBindings() const {
    const std::optional<QByteArray> data = m_defaults->data(tableKey);
    if (!data) return std::nullopt;
    return decodeBindings(*data);
}

// Older versions kept a digit key each for full screen and area and one
// modifier choice. A digit outside 1 to 9 falls back to the action's default
// digit, so the key and the character shown for it always agree.
Bindings HotkeyManager::migratedBindings() const {
    const quint32 modifiers = m_defaults->integer(legacyModifierKey).value_or(0) != 0 ? commandOption : controlShift;
    const auto binding = [&](const QString& key, int defaultDigit) {
        const qint64 stored = m_defaults->integer(key).value_or(defaultDigit);
        const int digit = stored >= 1 && stored <= 9 ? int(stored) : defaultDigit;
        return Shortcut{legacyDigitKeyCodes().at(digit), modifiers, QString::number(digit)};
    };
    return Bindings{{CaptureAction::full, binding(legacyFullKey, 5)}, {CaptureAction::area, binding(legacyAreaKey, 6)}};
}

void HotkeyManager::start() {
    loadBindings();
    stop();
    try {
        m_handler = GlobalHotkeys::install([this](GlobalHotkeys::Identity identity) { handleHotKeyEvent(identity); });
    } catch (const LabError& error) {
        m_errorMessage = error.message() + QStringLiteral(" Global shortcuts are inactive; use the menu or Settings.");
        return;
    }
    if (!m_handler) {
        m_errorMessage = QStringLiteral("Global keyboard handler is unavailable: Vantrel has no X11 display.");
        return;
    }
    reregister();
}

void HotkeyManager::stop() {
    unregisterAll();
    m_handler.reset();
}

void HotkeyManager::reregister() {
    unregisterAll();
    try {
        validateStored(m_bindings);
        registerAll(m_bindings);
        m_errorMessage.clear();
    } catch (const LabError& error) {
        m_errorMessage = error.message() + QStringLiteral(" Global shortcuts are inactive; use the menu or Settings.");
    }
    if (onChange) onChange();
}

void HotkeyManager::registerAll(const Bindings& bindings) {
    if (!m_registerGlobally) return;
    if (!m_handler)
        throw LabError(QStringLiteral("Global keyboard handler is unavailable. Restart Vantrel and try again."));
    for (const auto& [action, shortcut] : bindings) {
        if (!m_enabledActions.contains(action)) continue;
        // A key code with no X keycode is a key this keyboard lacks.
        const std::optional<quint8> keycode = KeyCodes::xKeycode(shortcut.keyCode);
        GlobalHotkeys::Ref ref = 0;
        const std::optional<GlobalHotkeys::Refusal> refusal =
            keycode ? m_handler->registerHotKey(*keycode, KeyCodes::xModifiers(shortcut.modifiers),
                                                {signature, action.rawValue()}, ref)
                    : GlobalHotkeys::Refusal::notOnKeyboard;
        if (refusal) {
            unregisterAll();
            throw LabError(refusalMessage(action, shortcut, *refusal));
        }
        m_refs.push_back(ref);
    }
}

void HotkeyManager::unregisterAll() {
    for (const GlobalHotkeys::Ref ref : m_refs)
        m_handler->unregisterHotKey(ref);
    m_refs.clear();
}

// The new table is stored before it is adopted: should storing fail, the
// previous table is registered again, so what is in force is what is stored.
void HotkeyManager::save(const Bindings& bindings) {
    validate(bindings);
    unregisterAll();
    try {
        registerAll(bindings);
        m_defaults->set(tableKey, encodeBindings(bindings));
    } catch (const LabError&) {
        reregister();
        throw;
    }
    m_bindings = bindings;
    m_errorMessage.clear();
    m_problem.reset();
    if (onChange) onChange();
}

void HotkeyManager::setEnabledActions(const QSet<CaptureAction>& actions) {
    m_enabledActions = actions;
    if (m_handler) reregister();
}

bool HotkeyManager::handleHotKeyEvent(GlobalHotkeys::Identity identity) {
    if (identity.signature != signature) return false;
    const std::optional<CaptureAction> action = CaptureAction::fromRawValue(identity.identifier);
    if (!action) return false;
    QMetaObject::invokeMethod(
        &m_pressQueue,
        [this, action = *action] {
            if (onAction) onAction(action);
        },
        Qt::QueuedConnection);
    return true;
}
