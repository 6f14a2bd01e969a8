#pragma once

#include "platform/AccessibilityThread.h"
#include "platform/FocusService.h"
#include "workflow/Scheduler.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

// A desktop held in memory: one frontmost window, the elements of its
// application and what each says of itself. Records activations, focus
// requests and paste keystrokes, which it takes, as the X server does, only
// while no key is held. Its answers come without a wait, or after
// answerDelay on clock; a question whose guard goes meanwhile is abandoned.
class FakeFocusService final : public FocusService {
public:
    struct Element {
        AccessibleDescription description;
        // The frame that holds it; empty for none.
        QString windowPath;
    };

    bool trusted = true;
    std::optional<DesktopWindow> front;
    bool modifiersHeld = false;
    // The codes of the keys held down.
    QList<quint8> keysHeld;
    // Whether the keyboard focus is in the window a paste goes to.
    bool inputFocusHeld = true;
    bool keysCanBeMade = true;
    // What the elements' states say has the focus now.
    std::optional<AccessibleElement> focused;
    // What the application last said of its focus.
    std::optional<AccessibleElement> told;
    std::optional<AccessibleElement> activeWindow;
    QHash<QString, Element> elements;
    // The paths of each element's children by its path.
    QHash<QString, QStringList> childPaths;
    // The paths of the elements that are not on the screen.
    QSet<QString> hidden;
    // What happens on the desktop while the accessibility bus is asked.
    std::function<void()> whileTrustIsAsked;
    // What happens while the application's focus is asked for.
    std::function<void()> whileFocusIsAsked;
    // What happens while the element that has the focus now is asked for.
    std::function<void()> whileFocusedElementIsAsked;
    // What happens while the paste asks whether its field has the focus again.
    std::function<void()> whileFocusIsChecked;
    // The process the elements belong to; 0 for the frontmost one's.
    qint32 elementsOwner = 0;
    // No element question is answered in time.
    bool late = false;
    // What the application last said took the focus.
    std::optional<AccessibleElement> took;
    // How long, in seconds of clock, each element question takes to answer.
    double answerDelay = 0;
    Scheduler* clock = nullptr;

    int activations = 0;
    int focusRequests = 0;
    int pastes = 0;
    // Paste keystrokes not posted since a key was held.
    int pastesHeldBack = 0;

    // An element of the destination application by its path.
    static AccessibleElement element(const QString& path) { return {QStringLiteral(":1.7"), path}; }

    QCoro::Task<bool> isTrusted(const QObject*) override {
        if (whileTrustIsAsked) whileTrustIsAsked();
        answerInTime();
        co_return trusted;
    }
    std::optional<DesktopWindow> frontmostWindow() override { return front; }
    bool hasInputFocus(const DesktopWindow&) override { return inputFocusHeld; }
    void activate(const DesktopWindow&) override { ++activations; }
    bool modifiersDown() override { return modifiersHeld; }
    QList<quint8> keysDown() override { return keysHeld; }
    PasteKeystroke postPaste() override {
        if (!keysCanBeMade) return PasteKeystroke::failed;
        if (modifiersHeld || !keysHeld.isEmpty()) {
            ++pastesHeldBack;
            return PasteKeystroke::keysHeld;
        }
        ++pastes;
        return PasteKeystroke::posted;
    }

    QCoro::Task<std::optional<AccessibleElement>> focusedElement(const QObject* guard, qint32 processID) override {
        co_await answer(guard);
        if (whileFocusedElementIsAsked) whileFocusedElementIsAsked();
        co_return ownsProcess(processID) ? focused : std::nullopt;
    }
    QCoro::Task<std::optional<AccessibleElement>> lastFocusedElement(const QObject* guard, qint32 processID) override {
        co_await answer(guard);
        if (whileFocusIsAsked) whileFocusIsAsked();
        co_return ownsProcess(processID) ? told : std::nullopt;
    }
    QCoro::Task<std::optional<AccessibleElement>> focusedWindow(const QObject* guard, qint32 processID) override {
        co_await answer(guard);
        co_return ownsProcess(processID) ? activeWindow : std::nullopt;
    }
    QCoro::Task<std::optional<AccessibleElement>> windowOf(const QObject* guard, AccessibleElement element) override {
        co_await answer(guard);
        const QString path = elements.value(element.path).windowPath;
        if (path.isEmpty()) co_return std::nullopt;
        co_return FakeFocusService::element(path);
    }
    QCoro::Task<QList<AccessibleElement>> children(const QObject* guard, AccessibleElement element) override {
        co_await answer(guard);
        QList<AccessibleElement> found;
        for (const QString& path : childPaths.value(element.path))
            found.append(FakeFocusService::element(path));
        co_return found;
    }
    QCoro::Task<AccessibleDescription> describe(const QObject* guard, AccessibleElement element) override {
        co_await answer(guard);
        co_return elements.value(element.path).description;
    }
    QCoro::Task<> refocus(const QObject* guard, AccessibleElement element, std::chrono::milliseconds bound) override {
        co_await answer(guard, bound);
        const std::optional<AccessibleStates> states = elements.value(element.path).description.states;
        if (states && !states->focused && states->focusable && !hidden.contains(element.path)) ++focusRequests;
    }
    QCoro::Task<bool> hasFocusAgain(const QObject* guard, AccessibleElement element, AccessibleElement holder,
                                    AccessibleElement window, std::chrono::milliseconds bound) override {
        co_await answer(guard, bound);
        if (whileFocusIsChecked) whileFocusIsChecked();
        if (took && *took != element && *took != holder) co_return false;
        co_return focused && (*focused == element || *focused == holder) && activeWindow == window &&
            !hidden.contains(element.path);
    }

private:
    void answerInTime() const {
        if (late) throw AccessibilityTimeout();
    }
    // Answers after answerDelay of the clock, or gives up at bound.
    QCoro::Task<> answer(const QObject* guard, std::optional<std::chrono::milliseconds> bound = std::nullopt) {
        answerInTime();
        if (answerDelay <= 0) co_return;
        const double limit = bound ? double(bound->count()) / 1000 : answerDelay;
        co_await clock->sleep(guard, std::min(answerDelay, limit));
        if (answerDelay > limit) throw AccessibilityTimeout();
    }
    bool ownsProcess(qint32 processID) const {
        if (elementsOwner) return processID == elementsOwner;
        return front && front->application.processID == processID;
    }
};
