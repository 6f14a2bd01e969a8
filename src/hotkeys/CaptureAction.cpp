/*
 * Answers questions about capture actions from one constant table, indexed by the action's own
 * value. An entry without a fixed output is a base action with its own title; the others point to
 * their base and build their title from it. The number in an entry is separate from its position
 * and identifies the action in stored bindings.
 */
#include "hotkeys/CaptureAction.h"

#include <QHash>

namespace {

// baseTitle is null exactly where fixedOutput is set, so title() must test fixedOutput before
// reading it. paste tells apart two entries that share a base and the clipboard output.
struct Entry {
    quint32 number;
    const char16_t* baseTitle;
    CaptureAction::Case base;
    std::optional<CaptureOutput> fixedOutput;
    bool paste;
};

using A = CaptureAction;
using O = CaptureOutput;

// The order must match the values of CaptureAction::Case, since lookups go by position. Changing a
// number loses the shortcut stored under it, because decodeBindings ignores numbers it does not
// know.
constexpr std::array<Entry, 17> entries{{
    {1, u"Full screen", A::full, std::nullopt, false},
    {2, u"Area", A::area, std::nullopt, false},
    {3, u"Active window", A::window, std::nullopt, false},
    {4, u"Open latest editor", A::editor, std::nullopt, false},
    {5, u"Smart Capture", A::smart, std::nullopt, false},
    {11, nullptr, A::full, O::clipboard, false},
    {12, nullptr, A::full, O::folder, false},
    {13, nullptr, A::full, O::both, false},
    {14, nullptr, A::full, O::clipboard, true},
    {21, nullptr, A::area, O::clipboard, false},
    {22, nullptr, A::area, O::folder, false},
    {23, nullptr, A::area, O::both, false},
    {24, nullptr, A::area, O::clipboard, true},
    {31, nullptr, A::window, O::clipboard, false},
    {32, nullptr, A::window, O::folder, false},
    {33, nullptr, A::window, O::both, false},
    {34, nullptr, A::window, O::clipboard, true},
}};

} // namespace

const std::array<CaptureAction, 17>& CaptureAction::allCases() {
    static const std::array<CaptureAction, 17> cases{
        full,     area,     window,   editor,    smart,      fullCopy,   fullSave,   fullBoth,    fullPaste,
        areaCopy, areaSave, areaBoth, areaPaste, windowCopy, windowSave, windowBoth, windowPaste,
    };
    return cases;
}

const std::array<CaptureAction, 5>& CaptureAction::primaryActions() {
    static const std::array<CaptureAction, 5> actions{area, window, full, smart, editor};
    return actions;
}

std::optional<CaptureAction> CaptureAction::fromRawValue(quint32 rawValue) {
    for (const CaptureAction action : allCases()) {
        if (entries[action].number == rawValue) return action;
    }
    return std::nullopt;
}

quint32 CaptureAction::rawValue() const { return entries[m_value].number; }

// A variant asks its base, which has no fixed output, so the recursion ends after one step. Number
// 14 becomes "Full screen — Capture and paste".
QString CaptureAction::title() const {
    if (!fixedOutput()) return QString::fromUtf16(entries[m_value].baseTitle);
    return baseAction().title() + QStringLiteral(" — ") + subtitle();
}

QString CaptureAction::subtitle() const {
    if (!fixedOutput()) return {};
    // The paste variants deliver to the clipboard but are named for the paste.
    return isPaste() ? QStringLiteral("Capture and paste") : fixedOutput()->title();
}

CaptureAction CaptureAction::baseAction() const { return entries[m_value].base; }

std::optional<CaptureOutput> CaptureAction::fixedOutput() const { return entries[m_value].fixedOutput; }

bool CaptureAction::isPaste() const { return entries[m_value].paste; }

// Empty for an action that is itself a variant, and for the editor and Smart Capture, which have
// none. The full-screen action gives four, in the order of allCases; the fixedOutput test leaves
// out the base itself.
std::vector<CaptureAction> CaptureAction::variants() const {
    std::vector<CaptureAction> list;
    if (baseAction() != m_value) return list;
    for (const CaptureAction action : allCases()) {
        if (action.baseAction() == m_value && action.fixedOutput()) list.push_back(action);
    }
    return list;
}

// Numbers are unique in the table, so equal actions hash alike.
size_t qHash(CaptureAction action, size_t seed) { return qHash(action.rawValue(), seed); }
