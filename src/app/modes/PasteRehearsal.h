#pragma once

#include "hotkeys/Bindings.h"

#include <QString>

#include <chrono>
#include <memory>

class AppDelegate;
class DefaultsStore;

// The paste-back rehearsal run: the settings of its own, the two test
// shortcuts and the Settings window with the button that rehearses a capture
// and paste of an area into the synthetic composer.
namespace PasteRehearsal {

// "Rehearse area paste in 5 seconds".
extern const QString buttonTitle;

// ⌃⌥9 for a capture and paste of an area, ⌃⌥0 for the full screen.
const Bindings& testShortcuts();

// The run's suite, emptied, holding the empty shortcut table and with the
// editor no longer opened after a capture. Throws LabError when it cannot be
// written.
std::shared_ptr<DefaultsStore> preparedSuite();

// Sets the run up on a delegate made over that suite: menus and the hidden
// editor window, hot keys that start their captures directly, the test
// shortcuts saved, the live test screen and the Settings window with the
// rehearsal button first on its first page. A failed save shows in the
// Shortcuts page's message line, and the run goes on without the shortcuts.
void start(AppDelegate& delegate);

// The rehearsal button's action: after wait, hands the front to the first
// running synthetic composer, then starts a capture and paste of an area.
// Returns at once; each call starts one more rehearsal.
void rehearseAreaPaste(AppDelegate& delegate, std::chrono::milliseconds wait = std::chrono::seconds(5));

} // namespace PasteRehearsal
