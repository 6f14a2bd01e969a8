#pragma once

#include "document/CaptureOutput.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

// The capture commands. Their numbers name them everywhere: hot-key
// identifiers, keys of the stored shortcut table, suffixes of the per-action
// output settings, tags of the Settings controls.
class CaptureAction {
public:
    // In declaration order, the order in which every list of actions is walked.
    enum Case {
        full,
        area,
        window,
        editor,
        smart,
        fullCopy,
        fullSave,
        fullBoth,
        fullPaste,
        areaCopy,
        areaSave,
        areaBoth,
        areaPaste,
        windowCopy,
        windowSave,
        windowBoth,
        windowPaste,
    };

    constexpr CaptureAction(Case value) : m_value(value) {}
    constexpr operator Case() const { return m_value; }

    static const std::array<CaptureAction, 17>& allCases();
    // The main rows of Settings, in their order.
    static const std::array<CaptureAction, 5>& primaryActions();
    static std::optional<CaptureAction> fromRawValue(quint32 rawValue);

    quint32 rawValue() const;
    QString title() const;
    // A variant's output name; empty for a main action.
    QString subtitle() const;
    CaptureAction baseAction() const;
    std::optional<CaptureOutput> fixedOutput() const;
    bool isPaste() const;
    // The output variants of a capture mode; empty for every other action.
    std::vector<CaptureAction> variants() const;

private:
    Case m_value;
};

size_t qHash(CaptureAction action, size_t seed = 0);
