/*
 * Carries out each edit in three steps: check what could refuse it, record the state as it stands
 * before the change, then change the members and announce the label. Undo and redo swap whole
 * states between two lists, so an edit needs no reversing code of its own. A state holds the crop
 * but no picture, which is cut again from the original. Annotation coordinates are relative to the
 * current crop, so crop and resetCrop shift the annotations along with the picture.
 */
#include "document/CaptureDocument.h"

#include "document/Geometry.h"

#include <cmath>

namespace {

QRectF fullRect(const QImage& image) { return QRectF(0, 0, image.width(), image.height()); }

// The crop cut out of the original; a crop covering all of it is the
// original itself.
QImage cut(const QImage& original, const QRectF& crop) {
    // Hands back the original without copying pixels. For a smaller crop toRect rounds, which
    // loses nothing because crops are kept integral.
    if (sameRect(crop, fullRect(original))) return original;
    return original.copy(crop.toRect());
}

template <typename T>
QString kindLabel(const QString& verb, const T& value) {
    return verb + u' ' + value.kind.rawValue();
}

} // namespace

// Members are initialised in declaration order, so m_originalImage already holds the image when
// m_cropBounds and m_image are derived from it.
CaptureDocument::CaptureDocument(QImage image, double sourceScale)
    : m_originalImage(std::move(image)), m_sourceScale(std::isfinite(sourceScale) && sourceScale > 0 ? sourceScale : 1),
      m_cropBounds(fullRect(m_originalImage)), m_image(m_originalImage) {}

bool CaptureDocument::isCropped() const { return !sameRect(m_cropBounds, fullRect(m_originalImage)); }

QString CaptureDocument::undoActionName() const { return m_history.isEmpty() ? QString() : m_history.last().name; }

QString CaptureDocument::redoActionName() const { return m_future.isEmpty() ? QString() : m_future.last().name; }

template <typename T>
QList<T> CaptureDocument::payloads() const {
    QList<T> result;
    for (const Annotation& annotation : m_annotations) {
        if (const T* value = std::get_if<T>(&annotation.payload)) result.append(*value);
    }
    return result;
}

QList<Arrow> CaptureDocument::arrows() const { return payloads<Arrow>(); }

QList<TextAnnotation> CaptureDocument::texts() const { return payloads<TextAnnotation>(); }

QList<MarkupAnnotation> CaptureDocument::markups() const { return payloads<MarkupAnnotation>(); }

QList<ShapeAnnotation> CaptureDocument::shapes() const { return payloads<ShapeAnnotation>(); }

QList<CounterAnnotation> CaptureDocument::counters() const { return payloads<CounterAnnotation>(); }

// The first match is the only one: addShape refuses a second spotlight and update refuses a change
// of kind.
std::optional<ShapeAnnotation> CaptureDocument::spotlight() const {
    for (const Annotation& annotation : m_annotations) {
        const auto* shape = std::get_if<ShapeAnnotation>(&annotation.payload);
        if (shape && shape->kind == ShapeAnnotation::Kind::spotlight) return *shape;
    }
    return std::nullopt;
}

// An id held by an annotation of another type counts as not found, so deleteArrow can't remove a
// text.
template <typename T>
qsizetype CaptureDocument::indexOf(const QUuid& id) const {
    for (qsizetype i = 0; i < m_annotations.size(); ++i) {
        const T* value = std::get_if<T>(&m_annotations[i].payload);
        if (value && value->id == id) return i;
    }
    return -1;
}

bool CaptureDocument::containsId(const QUuid& id) const {
    for (const Annotation& annotation : m_annotations) {
        if (annotation.id() == id) return true;
    }
    return false;
}

// Counted afresh on each call, so no running total has to be kept right through edits, undo and
// redo.
qsizetype CaptureDocument::markupPoints() const {
    qsizetype total = 0;
    for (const Annotation& annotation : m_annotations) {
        if (const auto* markup = std::get_if<MarkupAnnotation>(&annotation.payload)) total += markup->points.size();
    }
    return total;
}

// Must run before the first change, since state() has to catch what undo will bring back. A new
// edit drops the redo list, whose states no longer follow from this one. With 30 steps held, the
// next pushes out the oldest.
void CaptureDocument::record(const QString& label) {
    ++m_revision;
    m_history.append(Edit{state(), label});
    m_future.clear();
    if (m_history.size() > maxHistory) m_history.removeFirst();
}

// Comes last in an edit, so that the listener sees the finished document. An empty onEdit is
// skipped, as calling one would throw.
void CaptureDocument::applied(const QString& label) {
    if (onEdit) onEdit(label);
}

// Leaves validity to the callers. Ids must be unique across all annotation types, because update
// finds its target by id before it looks at the type.
bool CaptureDocument::add(const Annotation& annotation, const QString& label) {
    if (m_annotations.size() >= maxAnnotations || containsId(annotation.id())) return false;
    record(label);
    m_annotations.append(annotation);
    applied(label);
    return true;
}

template <typename T>
bool CaptureDocument::update(const T& value, const QString& label) {
    if (!value.isValid()) return false;
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_annotations.size() && index < 0; ++i) {
        if (m_annotations[i].id() == value.id) index = i;
    }
    if (index < 0) return false;
    const T* stored = std::get_if<T>(&m_annotations[index].payload);
    // An unchanged value is refused, so that no undo step is recorded that does nothing.
    if (!stored || *stored == value) return false;
    // Compiled only for payload types with a kind. If the kind could change here, another shape
    // could become a second spotlight.
    if constexpr (requires { value.kind; }) {
        if (stored->kind != value.kind) return false;
    }
    if constexpr (std::is_same_v<T, MarkupAnnotation>) {
        // The points being replaced are taken off first: at the full 1,000,000, a markup of 400
        // points can give way to one of 400 but not of 401.
        if (markupPoints() - stored->points.size() + value.points.size() > maxMarkupPoints) return false;
    }
    record(label);
    m_annotations[index] = Annotation{value};
    applied(label);
    return true;
}

template <typename T>
bool CaptureDocument::remove(const QUuid& id, const QString& label) {
    const qsizetype index = indexOf<T>(id);
    if (index < 0) return false;
    record(label);
    m_annotations.removeAt(index);
    applied(label);
    return true;
}

bool CaptureDocument::addArrow(const Arrow& arrow) {
    return arrow.isValid() && add(Annotation{arrow}, QStringLiteral("Add Arrow"));
}

bool CaptureDocument::updateArrow(const Arrow& arrow, const QString& label) { return update(arrow, label); }

bool CaptureDocument::deleteArrow(const QUuid& id) { return remove<Arrow>(id, QStringLiteral("Delete Arrow")); }

bool CaptureDocument::addText(const TextAnnotation& text) {
    return text.isValid() && add(Annotation{text}, QStringLiteral("Add Text"));
}

bool CaptureDocument::updateText(const TextAnnotation& text, const QString& label) { return update(text, label); }

bool CaptureDocument::deleteText(const QUuid& id) { return remove<TextAnnotation>(id, QStringLiteral("Delete Text")); }

// The point limit covers all markups together and is checked here, as add knows only the
// annotation limit. With 999,990 points held, a markup of 10 fits and one of 11 is refused.
bool CaptureDocument::addMarkup(const MarkupAnnotation& markup) {
    if (!markup.isValid() || markupPoints() + markup.points.size() > maxMarkupPoints) return false;
    return add(Annotation{markup}, kindLabel(QStringLiteral("Add"), markup));
}

bool CaptureDocument::updateMarkup(const MarkupAnnotation& markup, const QString& label) {
    return update(markup, label);
}

// Finds the markup before remove does, because the label names its kind.
bool CaptureDocument::deleteMarkup(const QUuid& id) {
    const qsizetype index = indexOf<MarkupAnnotation>(id);
    if (index < 0) return false;
    return remove<MarkupAnnotation>(
        id, kindLabel(QStringLiteral("Delete"), std::get<MarkupAnnotation>(m_annotations[index].payload)));
}

bool CaptureDocument::addShape(const ShapeAnnotation& shape) {
    if (!shape.isValid()) return false;
    if (shape.kind == ShapeAnnotation::Kind::spotlight) {
        // One spotlight at most: a spotlight with the present one's id
        // replaces it in place; any other is refused.
        if (const auto present = spotlight()) {
            return present->id == shape.id && updateShape(shape, QStringLiteral("Replace Spotlight"));
        }
    }
    return add(Annotation{shape}, kindLabel(QStringLiteral("Add"), shape));
}

bool CaptureDocument::updateShape(const ShapeAnnotation& shape, const QString& label) { return update(shape, label); }

bool CaptureDocument::deleteShape(const QUuid& id) {
    const qsizetype index = indexOf<ShapeAnnotation>(id);
    if (index < 0) return false;
    return remove<ShapeAnnotation>(
        id, kindLabel(QStringLiteral("Delete"), std::get<ShapeAnnotation>(m_annotations[index].payload)));
}

// Does the work of add itself because the sequence must move on between record and applied, which
// makes both changes one undo step. Counter 7 sets the next number to 8; 999 leaves none.
bool CaptureDocument::addCounter(const CounterAnnotation& counter) {
    if (!counter.isValid() || m_annotations.size() >= maxAnnotations || containsId(counter.id)) return false;
    const QString label = QStringLiteral("Add Counter");
    record(label);
    m_annotations.append(Annotation{counter});
    m_nextCounterNumber = counter.number < 999 ? std::optional<int>(counter.number + 1) : std::nullopt;
    applied(label);
    return true;
}

bool CaptureDocument::updateCounter(const CounterAnnotation& counter, const QString& label) {
    return update(counter, label);
}

bool CaptureDocument::deleteCounter(const QUuid& id) {
    return remove<CounterAnnotation>(id, QStringLiteral("Delete Counter"));
}

bool CaptureDocument::setNextCounterNumber(int number) {
    // Once the sequence has run out, the empty value equals no number, so any from 1 to 999 can
    // start it again.
    if (number < 1 || number > 999 || m_nextCounterNumber == number) return false;
    const QString label = QStringLiteral("Set Counter Sequence");
    record(label);
    m_nextCounterNumber = number;
    applied(label);
    return true;
}

// Works in the current image and then shifts by the present crop's origin. With that origin at
// (100, 50), a rect from (10.4, 20.6) to (60.6, 50.7) grows to (10, 20)–(61, 51), the new crop
// starts at (110, 70), and annotations move by (-10, -20).
bool CaptureDocument::crop(const QRectF& rect) {
    if (!isFinite(rect)) return false;
    const QRectF bounds = fullRect(m_image);
    QRectF r = rect.normalized().intersected(bounds);
    if (r.isEmpty()) return false;
    // Integral: origin rounded down, far edges rounded up, then clipped again.
    r = QRectF(QPointF(std::floor(r.left()), std::floor(r.top())), QPointF(std::ceil(r.right()), std::ceil(r.bottom())))
            .intersected(bounds);
    if (r.width() < 2 || r.height() < 2) return false;
    const QRectF newCrop = r.translated(m_cropBounds.topLeft());
    if (sameRect(newCrop, m_cropBounds)) return false;
    // Copied before record, so that a failed copy refuses the crop with nothing changed.
    const QImage cropped = m_originalImage.copy(newCrop.toRect());
    if (cropped.isNull()) return false;

    const QString label = QStringLiteral("Crop");
    record(label);
    m_cropBounds = newCrop;
    m_image = cropped;
    moveAll(-r.x(), -r.y());
    applied(label);
    return true;
}

bool CaptureDocument::resetCrop() {
    if (!isCropped()) return false;
    const QString label = QStringLiteral("Reset Crop");
    record(label);
    // Reads the old crop's origin, so it has to run before m_cropBounds is reset.
    moveAll(m_cropBounds.x(), m_cropBounds.y());
    m_cropBounds = fullRect(m_originalImage);
    m_image = m_originalImage;
    applied(label);
    return true;
}

// Annotations outside the picture are moved and kept too, so resetting the crop brings them back
// in place.
void CaptureDocument::moveAll(double dx, double dy) {
    for (Annotation& annotation : m_annotations)
        annotation = annotation.moved(dx, dy);
}

void CaptureDocument::undo() { applyHistoryStep(m_history, m_future, QStringLiteral("Undo")); }

void CaptureDocument::redo() { applyHistoryStep(m_future, m_history, QStringLiteral("Redo")); }

void CaptureDocument::applyHistoryStep(QList<Edit>& from, QList<Edit>& to, const QString& label) {
    if (from.isEmpty()) return;
    const Edit edit = from.takeLast();
    // The present state goes to the other list under the same name, so a step undone as "Crop" is
    // offered for redo as "Crop". Steps only change lists here, so both together stay within
    // maxHistory.
    to.append(Edit{state(), edit.name});
    // The revision rises on undo as well, so a number already used never stands for a different
    // state.
    ++m_revision;
    m_cropBounds = edit.state.crop;
    m_annotations = edit.state.annotations;
    m_nextCounterNumber = edit.state.nextCounterNumber;
    const QImage image = cut(m_originalImage, m_cropBounds);
    m_image = image.isNull() ? m_originalImage : image;
    applied(label);
}
