#pragma once

#include <QUuid>

#include <optional>
#include <utility>

class CanvasView;

// A document's identity and revision, which tell whether the document shown
// is still the one an operation started from; nothing without a document.
using DocumentState = std::optional<std::pair<QUuid, quint64>>;

DocumentState documentState(const CanvasView& canvas);
