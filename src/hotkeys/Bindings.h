#pragma once

#include "hotkeys/CaptureAction.h"
#include "hotkeys/Shortcut.h"

#include <QByteArray>

#include <map>
#include <optional>

// A bindings table: at most one shortcut per action, walked in declaration
// order; an action without an entry is unbound.
using Bindings = std::map<CaptureAction, Shortcut>;

// The stored form: a compact JSON object whose member names are the actions'
// numbers, one member per bound action.
QByteArray encodeBindings(const Bindings& bindings);
// Reads the stored form; nothing unless it is an object whose members are
// all shortcuts. Members that name no action are ignored.
std::optional<Bindings> decodeBindings(const QByteArray& json);
