#include "analytics/DocumentSummary.h"

#include "document/CaptureDocument.h"

#include <QStringList>

#include <algorithm>

AnalyticsProperties documentSummary(const CaptureDocument& document) {
    const qsizetype annotationCount = document.annotations().size();
    const bool cropped = document.isCropped();
    return {
        {AnalyticsField::synthetic, document.analyticsSource == QLatin1String("fixture")},
        {AnalyticsField::arrowCount, int(document.arrows().size())},
        {AnalyticsField::textCount, int(document.texts().size())},
        {AnalyticsField::shapeCount, int(document.shapes().size())},
        {AnalyticsField::markupCount, int(document.markups().size())},
        {AnalyticsField::counterCount, int(document.counters().size())},
        {AnalyticsField::documentID, document.id().toString(QUuid::WithoutBraces).toUpper()},
        {AnalyticsField::width, document.image().width()},
        {AnalyticsField::height, document.image().height()},
        {AnalyticsField::scale, document.sourceScale()},
        {AnalyticsField::annotationCount, int(annotationCount)},
        {AnalyticsField::revision, document.revision()},
        {AnalyticsField::isCropped, cropped},
        {AnalyticsField::hasEdits, cropped || annotationCount > 0},
    };
}

EditDescription EditDescription::fromUndoLabel(const QString& label) {
    static const QStringList verbs{
        QStringLiteral("add"),   QStringLiteral("delete"),  QStringLiteral("move"), QStringLiteral("resize"),
        QStringLiteral("edit"),  QStringLiteral("replace"), QStringLiteral("set"),  QStringLiteral("crop"),
        QStringLiteral("reset"), QStringLiteral("undo"),    QStringLiteral("redo"),
    };
    static const QStringList objects{
        QStringLiteral("arrow"),   QStringLiteral("text"),      QStringLiteral("highlight"), QStringLiteral("freehand"),
        QStringLiteral("counter"), QStringLiteral("spotlight"), QStringLiteral("rectangle"), QStringLiteral("oval"),
        QStringLiteral("line"),    QStringLiteral("crop"),
    };
    const QStringList words = label.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    EditDescription description{QStringLiteral("edit"), QStringLiteral("document")};
    if (!words.isEmpty() && verbs.contains(words.first())) description.verb = words.first();
    const auto object = std::find_if(objects.begin(), objects.end(),
                                     [&](const QString& candidate) { return words.contains(candidate); });
    if (object != objects.end()) description.object = *object;
    return description;
}
