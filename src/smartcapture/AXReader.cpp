#include "smartcapture/AXReader.h"

#include "platform/AccessibilityThread.h"
#include "platform/AccessibilityTree.h"
#include "platform/AtspiTree.h"
#include "platform/RunningApplication.h"
#include "platform/ScreenChanges.h"
#include "platform/ScreenSpace.h"
#include "smartcapture/CropGeometry.h"
#include "smartcapture/SpikeError.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>

#include <chrono>
#include <cmath>
#include <memory>

namespace {

const QString restrictedMessage =
    QStringLiteral("Codex inspection is restricted; accessibility inspection is disabled for it too.");
const QString endedMessage = QStringLiteral("The selected window is no longer available.");
const QString noWindowMessage =
    QStringLiteral("No matching accessible window was found. Exact manual cropping remains available.");

constexpr int applicationTimeout = 200;
constexpr int elementTimeout = 25;
constexpr int maximumDepth = 35;
constexpr double windowMatch = 0.9;
constexpr double nearWholeWindow = 0.94;
// The most a window manager's border and title bar add to a window, in points.
constexpr double decorationSide = 32;
constexpr double decorationTop = 96;

std::optional<CropRect> finiteFrame(const std::optional<QRectF>& frame) {
    if (!frame) return std::nullopt;
    const CropRect rect = CropRect::fromQRectF(*frame);
    if (!rect.isFinite()) return std::nullopt;
    return rect;
}

bool hasHeader(const QString& role) { return role == QLatin1String("AXTable") || role == QLatin1String("AXOutline"); }

class Walk {
public:
    Walk(AccessibilityTree& tree, int nodeLimit, double timeBudget, const QElapsedTimer& clock,
         const AXReader::Progress& progress)
        : m_tree(tree), m_nodeLimit(nodeLimit), m_timeBudget(timeBudget), m_clock(clock), m_progress(progress) {}

    void visit(const AccessibleElement& element, const std::optional<QString>& parent, int depth,
               const CropRect& clip) {
        if (snapshot.nodes.size() >= m_nodeLimit || depth > maximumDepth || !inTime()) {
            snapshot.truncated = true;
            return;
        }
        const QString key = element.busName + QLatin1Char('\n') + element.path;
        if (m_visited.contains(key)) return;
        m_visited.insert(key);
        m_tree.setTimeout(elementTimeout);

        const std::optional<QString> role = m_tree.role(element);
        if (!role) {
            ++snapshot.errors;
            return;
        }
        AXNode node;
        node.role = *role;
        node.subrole = m_tree.subrole(element);
        std::optional<CropRect> frame = finiteFrame(m_tree.frame(element));
        if (hasHeader(node.role)) {
            if (const std::optional<CropRect> header = finiteFrame(m_tree.headerFrame(element)))
                frame = frame ? frame->united(*header) : *header;
        }
        if (frame) {
            const CropRect visible = frame->intersected(clip);
            if (visible.isEmpty()) return;
            node.rect = visible;
        }
        node.id = QString::number(snapshot.nodes.size());
        node.parent = parent;
        node.depth = depth;
        if (hasHeader(node.role)) {
            node.rows = m_tree.rowCount(element);
            node.columns = m_tree.columnCount(element);
        }
        snapshot.nodes.append(node);
        handOn();

        const std::optional<int> count = m_tree.childCount(element);
        if (!count || *count < 1) return;
        const int remaining = m_nodeLimit - int(snapshot.nodes.size());
        if (remaining < *count) snapshot.truncated = true;
        if (remaining < 1) return;
        const std::optional<QList<AccessibleElement>> children = m_tree.children(element, std::min(*count, remaining));
        if (!children) {
            ++snapshot.errors;
            return;
        }
        const bool clips =
            node.rect && (node.role == QLatin1String("AXScrollArea") || node.role == QLatin1String("AXWindow"));
        const CropRect childClip = clips ? *node.rect : clip;
        for (const AccessibleElement& child : *children)
            visit(child, node.id, depth + 1, childClip);
    }

    AXSnapshot snapshot;

private:
    void handOn() {
        if (!m_progress || snapshot.nodes.size() - m_handedOn < AXReader::progressBatch) return;
        m_progress(snapshot.nodes.mid(m_handedOn));
        m_handedOn = snapshot.nodes.size();
    }
    bool inTime() const { return double(m_clock.nsecsElapsed()) / 1e6 < m_timeBudget; }

    AccessibilityTree& m_tree;
    const int m_nodeLimit;
    const double m_timeBudget;
    const QElapsedTimer& m_clock;
    const AXReader::Progress& m_progress;
    qsizetype m_handedOn = 0;
    QSet<QString> m_visited;
};

bool isWindowRole(const std::optional<QString>& role) {
    return role == QLatin1String("AXWindow") || role == QLatin1String("dialog");
}

// Whether a top-level frame is the target window with what the window
// manager draws around it: GTK reports that frame, title bar included,
// which a short window's client area fills too little of to match.
bool isDecorated(const CropRect& frame, const CropRect& target) {
    // A rounding of either to whole pixels.
    constexpr double slack = 1;
    return target.minX() - frame.minX() > -slack && target.minX() - frame.minX() <= decorationSide &&
           frame.maxX() - target.maxX() > -slack && frame.maxX() - target.maxX() <= decorationSide &&
           frame.maxY() - target.maxY() > -slack && frame.maxY() - target.maxY() <= decorationSide &&
           target.minY() - frame.minY() > -slack && target.minY() - frame.minY() <= decorationTop;
}

struct TopLevel {
    AccessibleElement element;
    CropRect frame;
    // The application's pixels per unit.
    double scale;
};

// The top-level element when its frame is the target's client area or its
// decorated frame, at the application's own scale: 1, or what the sizes
// say it is, whole (GTK scales by whole numbers, and its frame is a little
// wider than the target) or not (a fractionally scaled Qt reports the
// client area). Any role: a toolkit need not call its window one.
std::optional<TopLevel> matching(AccessibilityTree& tree, const AccessibleElement& element, const CropRect& target) {
    tree.setScale(1);
    const std::optional<CropRect> unscaled = finiteFrame(tree.frame(element));
    if (!unscaled || !(unscaled->standardWidth() > 0)) return std::nullopt;
    const double ratio = target.standardWidth() / unscaled->standardWidth();
    for (const double scale : {1.0, std::round(ratio), ratio}) {
        if (!(scale > 0) || !std::isfinite(scale)) continue;
        tree.setScale(scale);
        const std::optional<CropRect> frame = finiteFrame(tree.frame(element));
        if (frame && (CropGeometry::overlap(*frame, target) > windowMatch || isDecorated(*frame, target)))
            return TopLevel{element, *frame, scale};
    }
    return std::nullopt;
}

// How the process names itself: its executable's path, else its command name.
QString processIdentifier(const RunningApplication& application) {
    const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(application.processID));
    return executable.isEmpty() ? application.name : executable;
}

} // namespace

bool AXReader::isInspectableBundle(const QString& identifier) {
    return !identifier.toLower().contains(QLatin1String("openai.codex"));
}

bool AXReader::isInspectableProcess(qint32 processID) {
    const std::optional<RunningApplication> application = RunningApplication::forProcess(processID);
    return application && isInspectableBundle(processIdentifier(*application));
}

AXSnapshot AXReader::read(AccessibilityTree& tree, qint32 processID, std::optional<CropRect> target, int nodeLimit,
                          double timeBudget, const Progress& progress) {
    if (!RunningApplication::forProcess(processID)) throw SpikeError(endedMessage);
    if (!isInspectableProcess(processID)) throw SpikeError(restrictedMessage);
    if (!tree.isTrusted()) throw AXReader::AccessibilityOff();

    QElapsedTimer clock;
    clock.start();
    tree.setTimeout(applicationTimeout);
    QList<TopLevel> kept;
    for (const AccessibleElement& element : tree.windows()) {
        if (target) {
            if (const std::optional<TopLevel> matched = matching(tree, element, *target)) kept.append(*matched);
            continue;
        }
        tree.setScale(1);
        const std::optional<CropRect> frame = finiteFrame(tree.frame(element));
        if (frame && isWindowRole(tree.role(element)) && !tree.isMinimised(element).value_or(false))
            kept.append({element, *frame, 1});
    }
    if (kept.isEmpty()) throw SpikeError(noWindowMessage);
    auto chosen = std::find_if(kept.cbegin(), kept.cend(), [&](const TopLevel& window) {
        return tree.subrole(window.element) == QLatin1String("AXStandardWindow");
    });
    if (chosen == kept.cend()) chosen = kept.cbegin();
    tree.setScale(chosen->scale);
    const CropRect frame = chosen->frame;

    Walk walk(tree, nodeLimit, timeBudget, clock, progress);
    walk.visit(chosen->element, std::nullopt, 0, frame);
    walk.snapshot.elapsedMS = double(clock.nsecsElapsed()) / 1e6;
    walk.snapshot.window = frame;
    return walk.snapshot;
}

QCoro::Task<AXSnapshot> AXReader::readWindow(qint32 processID, std::optional<CropRect> target, int nodeLimit,
                                             double timeBudget, Progress progress) {
    const ScreenSpace space(ScreenChanges::shared().layout());
    // The read's own time-outs and budgets add up to less than this.
    constexpr std::chrono::milliseconds readTime{4000};
    // Each batch crosses to the main thread; the callback itself stays there.
    Progress toMain;
    if (progress)
        toMain = [shared = std::make_shared<Progress>(std::move(progress))](QList<AXNode> more) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [shared, more = std::move(more)]() mutable { (*shared)(std::move(more)); }, Qt::QueuedConnection);
        };
    return AccessibilityThread::shared().run(
        [=] {
            AtspiTree tree(processID, space);
            return read(tree, processID, target, nodeLimit, timeBudget, toMain);
        },
        readTime);
}

QList<CropCandidate> AXReader::candidates(const AXSnapshot& snapshot, QSize image, const CropRect& windowBounds) {
    static const QSet<QString> skipped{QStringLiteral("AXApplication"), QStringLiteral("AXWindow"),
                                       QStringLiteral("AXScrollArea"), QStringLiteral("AXColumn")};
    QList<CropCandidate> proposals;
    const double wholeWindow = nearWholeWindow * image.width() * image.height();
    for (const AXNode& node : snapshot.nodes) {
        if (skipped.contains(node.role) || !node.rect) continue;
        const std::optional<CropRect> mapped = CropGeometry::imageRect(image, *node.rect, windowBounds);
        if (!mapped || !(CropGeometry::area(*mapped) < wholeWindow)) continue;
        proposals.append({node.id, node.role, QStringLiteral("Accessibility"), *mapped, node.depth});
    }
    return proposals;
}
