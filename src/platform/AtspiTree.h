#pragma once

#include "platform/AccessibilityTree.h"
#include "platform/ScreenSpace.h"

#include <QHash>
#include <QtGlobal>

#include <memory>

// The accessibility tree of one application over AT-SPI, read on the
// accessibility thread (platform/AccessibilityThread) through libatspi's
// connection to the bus. Questions about the children of an element go out
// together, a few dozen elements at a time, so a walk waits for the
// application's answers in batches rather than once per question; each
// question still waits at most the time-out in force when it was asked.
class AtspiTree final : public AccessibilityTree {
public:
    // The application with this process id. Extents come in the
    // application's units, made root-window pixels by the scale set and
    // given in points through space.
    AtspiTree(qint32 processID, ScreenSpace space);
    ~AtspiTree() override;

    // AtspiAccessibility::isTrusted.
    bool isTrusted() override;
    void setTimeout(int milliseconds) override { m_timeout = milliseconds; }
    void setScale(double pixelsPerUnit) override { m_scale = pixelsPerUnit; }

    QList<AccessibleElement> windows() override;
    std::optional<QString> role(const AccessibleElement& element) override;
    QString subrole(const AccessibleElement& element) override;
    std::optional<QRectF> frame(const AccessibleElement& element) override;
    std::optional<bool> isMinimised(const AccessibleElement& element) override;
    std::optional<Visibility> visibility(const AccessibleElement& element) override;
    std::optional<QRectF> headerFrame(const AccessibleElement& element) override;
    std::optional<int> rowCount(const AccessibleElement& element) override;
    std::optional<int> columnCount(const AccessibleElement& element) override;
    std::optional<int> childCount(const AccessibleElement& element) override;
    std::optional<QList<AccessibleElement>> children(const AccessibleElement& element, int count) override;

    // Extents in an application's units, scale of its pixels per unit, as
    // points through space: a 0 × 0 place too, and nothing for the place a
    // toolkit gives an element that has none.
    static std::optional<QRectF> inPoints(const std::optional<QRect>& units, double scale, const ScreenSpace& space);

private:
    struct Requests;
    struct Answers;

    Answers& answers(const AccessibleElement& element);
    void ask(const AccessibleElement& element);
    std::optional<QRectF> extents(const AccessibleElement& element);

    qint32 m_processID;
    ScreenSpace m_space;
    int m_timeout = 250;
    double m_scale = 1;
    // Per element, by bus name and path.
    QHash<QString, std::shared_ptr<Answers>> m_answers;
    // Per element from a children list, that list and its place in it.
    QHash<QString, std::pair<std::shared_ptr<const QList<AccessibleElement>>, int>> m_siblings;
};
