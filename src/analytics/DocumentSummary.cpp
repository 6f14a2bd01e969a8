#include "analytics/DocumentSummary.h"

#include <QStringList>

#include <algorithm>

AnalyticsProperties documentSummary(const DocumentFacts& facts) {
    const int annotationCount =
        facts.arrowCount + facts.textCount + facts.shapeCount + facts.markupCount + facts.counterCount;
    return {
        {AnalyticsField::synthetic, facts.analyticsSource == QLatin1String("fixture")},
        {AnalyticsField::arrowCount, facts.arrowCount},
        {AnalyticsField::textCount, facts.textCount},
        {AnalyticsField::shapeCount, facts.shapeCount},
        {AnalyticsField::markupCount, facts.markupCount},
        {AnalyticsField::counterCount, facts.counterCount},
        {AnalyticsField::documentID, facts.documentID.toString(QUuid::WithoutBraces).toUpper()},
        {AnalyticsField::width, facts.imageSize.width()},
        {AnalyticsField::height, facts.imageSize.height()},
        {AnalyticsField::scale, facts.scale},
        {AnalyticsField::annotationCount, annotationCount},
        {AnalyticsField::revision, facts.revision},
        {AnalyticsField::isCropped, facts.isCropped},
        {AnalyticsField::hasEdits, facts.isCropped || annotationCount > 0},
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
