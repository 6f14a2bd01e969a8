#pragma once

#include "document/Annotation.h"
#include "document/RenderSnapshot.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// The one edited image: the picture, its crop, its annotations in stacking
// order, the counter sequence, and a bounded, named undo history. Every edit
// either refuses (returns false and changes nothing) or records exactly one
// undo step, raises the revision and tells onEdit. Main thread only.
class CaptureDocument {
public:
    // The undoable part of the document. Annotations are values in
    // implicitly shared lists, so a state copies no annotation data.
    struct State {
        QRectF crop;
        QList<Annotation> annotations;
        std::optional<int> nextCounterNumber;
    };
    struct Edit {
        State state;
        QString name;
    };

    static constexpr qsizetype maxAnnotations = 2000;
    static constexpr qsizetype maxMarkupPoints = 1'000'000;
    static constexpr qsizetype maxHistory = 30;

    // A scale that is not finite or not above 0 is taken as 1.
    explicit CaptureDocument(QImage image, double sourceScale = 1);

    QUuid id() const { return m_id; }
    // Where the image came from, for usage analytics ("capture", "clipboard",
    // "file", "fixture"); "unknown" until its creator says.
    QString analyticsSource = QStringLiteral("unknown");
    // Told the label of every applied edit, and "Undo" or "Redo".
    std::function<void(const QString& label)> onEdit;

    quint64 revision() const { return m_revision; }
    const QImage& originalImage() const { return m_originalImage; }
    double sourceScale() const { return m_sourceScale; }
    // The crop in original-image pixels; always integral and inside it.
    QRectF cropBounds() const { return m_cropBounds; }
    const QImage& image() const { return m_image; }
    const QList<Annotation>& annotations() const { return m_annotations; }
    std::optional<int> nextCounterNumber() const { return m_nextCounterNumber; }
    const QList<Edit>& history() const { return m_history; }
    const QList<Edit>& future() const { return m_future; }

    QSizeF pixelSize() const { return m_image.size(); }
    bool isCropped() const;
    bool canUndo() const { return !m_history.isEmpty(); }
    bool canRedo() const { return !m_future.isEmpty(); }
    QString undoActionName() const;
    QString redoActionName() const;

    QList<Arrow> arrows() const;
    QList<TextAnnotation> texts() const;
    QList<MarkupAnnotation> markups() const;
    QList<ShapeAnnotation> shapes() const;
    QList<CounterAnnotation> counters() const;
    std::optional<ShapeAnnotation> spotlight() const;

    RenderSnapshot renderSnapshot() const { return RenderSnapshot(m_image, m_annotations); }

    bool addArrow(const Arrow& arrow);
    bool updateArrow(const Arrow& arrow, const QString& label = QStringLiteral("Edit Arrow"));
    bool deleteArrow(const QUuid& id);
    bool addText(const TextAnnotation& text);
    bool updateText(const TextAnnotation& text, const QString& label = QStringLiteral("Edit Text"));
    bool deleteText(const QUuid& id);
    bool addMarkup(const MarkupAnnotation& markup);
    bool updateMarkup(const MarkupAnnotation& markup, const QString& label);
    bool deleteMarkup(const QUuid& id);
    bool addShape(const ShapeAnnotation& shape);
    bool updateShape(const ShapeAnnotation& shape, const QString& label);
    bool deleteShape(const QUuid& id);
    bool addCounter(const CounterAnnotation& counter);
    bool updateCounter(const CounterAnnotation& counter, const QString& label = QStringLiteral("Edit Counter"));
    bool deleteCounter(const QUuid& id);
    bool setNextCounterNumber(int number);
    // rect in current-image pixels; it is standardised, clipped and made
    // integral, and annotations move with the image content.
    bool crop(const QRectF& rect);
    bool resetCrop();
    void undo();
    void redo();

private:
    template <typename T>
    QList<T> payloads() const;
    template <typename T>
    qsizetype indexOf(const QUuid& id) const;
    bool containsId(const QUuid& id) const;
    qsizetype markupPoints() const;

    bool add(const Annotation& annotation, const QString& label);
    template <typename T>
    bool update(const T& value, const QString& label);
    template <typename T>
    bool remove(const QUuid& id, const QString& label);

    State state() const { return {m_cropBounds, m_annotations, m_nextCounterNumber}; }
    void record(const QString& label);
    void applied(const QString& label);
    void applyHistoryStep(QList<Edit>& from, QList<Edit>& to, const QString& label);
    void moveAll(double dx, double dy);

    QUuid m_id = QUuid::createUuid();
    quint64 m_revision = 0;
    QImage m_originalImage;
    double m_sourceScale;
    QRectF m_cropBounds;
    QImage m_image;
    QList<Annotation> m_annotations;
    std::optional<int> m_nextCounterNumber = 1;
    QList<Edit> m_history;
    QList<Edit> m_future;
};
