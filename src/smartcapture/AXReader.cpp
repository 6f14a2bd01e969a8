#include "smartcapture/AXReader.h"

#include "base/Sleep.h"
#include "platform/AccessibilityThread.h"
#include "platform/AccessibilityTree.h"
#include "platform/AtspiTree.h"
#include "platform/RunningApplication.h"
#include "platform/ScreenChanges.h"
#include "platform/ScreenSpace.h"
#include "smartcapture/CropGeometry.h"
#include "smartcapture/DrawnControls.h"
#include "smartcapture/SpikeError.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <utility>

namespace {

const QString restrictedMessage =
    QStringLiteral("Codex inspection is restricted; accessibility inspection is disabled for it too.");
const QString endedMessage = QStringLiteral("The selected window is no longer available.");

constexpr int applicationTimeout = 200;
// An application puts a window on the accessibility bus in its own time
// after the window maps (GTK 4 a second later, more on a busy machine): a
// read that finds no window looks again every windowPoll for this long.
constexpr std::chrono::milliseconds windowPatience{3000};
constexpr std::chrono::milliseconds windowPoll{100};
constexpr int elementTimeout = 25;
constexpr int maximumDepth = 35;
constexpr double windowMatch = 0.9;
constexpr double nearWholeWindow = 0.94;
// The most a window manager's border and title bar add to a window, in points.
constexpr double decorationSide = 32;
constexpr double decorationTop = 96;
// A rounding of a frame or of the target to whole pixels.
constexpr double rounding = 1;

std::optional<CropRect> finiteFrame(const std::optional<QRectF>& frame) {
    if (!frame) return std::nullopt;
    const CropRect rect = CropRect::fromQRectF(*frame);
    if (!rect.isFinite()) return std::nullopt;
    return rect;
}

CropRect moved(const CropRect& rect, QPointF by) { return {rect.x + by.x(), rect.y + by.y(), rect.width, rect.height}; }

bool hasHeader(const QString& role) { return role == QLatin1String("AXTable") || role == QLatin1String("AXOutline"); }

bool isCell(const QString& role) { return role == QLatin1String("table cell") || role == QLatin1String("tree item"); }

// The nearest tree or outline above an element: its rectangle, and the
// number of nodes recorded before it.
struct Outline {
    CropRect rect;
    qsizetype first = 0;
};

class Walk {
public:
    // offset: what the application's places are moved by to be the screen's.
    Walk(AccessibilityTree& tree, int nodeLimit, double timeBudget, const QElapsedTimer& clock,
         const AXReader::Progress& progress, QPointF offset)
        : m_tree(tree), m_nodeLimit(nodeLimit), m_timeBudget(timeBudget), m_clock(clock), m_progress(progress),
          m_offset(offset) {}

    void visit(const AccessibleElement& element, const std::optional<QString>& parent, int depth, const CropRect& clip,
               const std::optional<Outline>& outline) {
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
        // What is not seen proposes nothing, nor do its children: a closed
        // menu's items keep their places.
        if (depth > 0 && isHidden(element)) return;
        AXNode node;
        node.role = *role;
        node.subrole = m_tree.subrole(element);
        if (const std::optional<CropRect> frame = frameOf(element, node.role, outline)) {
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
        visitChildren({element, node, clip, outline}, false);
    }

    // Asks once more for the children the application did not name in time,
    // while the budgets last: one that makes its elements' objects as they
    // are first asked for (GTK 4 a list's rows) has them by now. Those still
    // unnamed are errors.
    void visitUnanswered() {
        for (const Parent& parent : std::exchange(m_unanswered, {})) {
            if (snapshot.nodes.size() >= m_nodeLimit || !inTime()) {
                snapshot.truncated = true;
                return;
            }
            m_tree.setTimeout(elementTimeout);
            visitChildren(parent, true);
        }
    }

    AXSnapshot snapshot;

private:
    // A recorded element whose children are to be walked, with what they inherit.
    struct Parent {
        AccessibleElement element;
        AXNode node;
        CropRect clip;
        std::optional<Outline> outline;
    };

    void visitChildren(const Parent& parent, bool again) {
        const auto& [element, node, clip, outline] = parent;
        const std::optional<int> count = m_tree.childCount(element);
        if (!count) {
            if (again)
                ++snapshot.errors;
            else
                m_unanswered.append(parent);
        }
        if (!count || *count < 1) return;
        const int remaining = m_nodeLimit - int(snapshot.nodes.size());
        if (remaining < *count) snapshot.truncated = true;
        if (remaining < 1) return;
        const std::optional<QList<AccessibleElement>> children = m_tree.children(element, std::min(*count, remaining));
        if (!children) {
            ++snapshot.errors;
            return;
        }
        if (node.depth == 0) m_showingSaid = saysShowing(*children);
        const bool clips =
            node.rect && (node.role == QLatin1String("AXScrollArea") || node.role == QLatin1String("AXWindow"));
        const CropRect childClip = clips ? *node.rect : clip;
        const std::optional<Outline> childOutline = node.role == QLatin1String("AXOutline") && node.rect
                                                        ? std::optional(Outline{*node.rect, snapshot.nodes.size()})
                                                        : outline;
        for (const AccessibleElement& child : *children)
            visit(child, node.id, node.depth + 1, childClip, childOutline);
    }

    // The element's frame on the screen, a table's or outline's with its
    // header, a tree's cell widened to its row; not yet clipped.
    std::optional<CropRect> frameOf(const AccessibleElement& element, const QString& role,
                                    const std::optional<Outline>& outline) {
        std::optional<CropRect> frame = placed(m_tree.frame(element));
        if (hasHeader(role)) {
            if (const std::optional<CropRect> header = placed(m_tree.headerFrame(element)))
                frame = frame ? frame->united(*header) : *header;
        }
        if (frame && outline && isCell(role)) frame = widenedToRow(*frame, *outline);
        return frame;
    }

    std::optional<CropRect> placed(const std::optional<QRectF>& frame) const {
        const std::optional<CropRect> rect = finiteFrame(frame);
        return rect ? std::optional(moved(*rect, m_offset)) : std::nullopt;
    }

    // GTK 3 leaves the expander and the indent out of a tree's cells, so a
    // cell reaches left to the cell before it in its row, or to the edge
    // of the tree. Rows come top to bottom, so the cells of this row are
    // the last ones recorded.
    CropRect widenedToRow(const CropRect& cell, const Outline& outline) const {
        double left = outline.rect.minX();
        for (qsizetype i = snapshot.nodes.size() - 1; i >= outline.first; --i) {
            const AXNode& earlier = snapshot.nodes[i];
            if (!isCell(earlier.role) || !earlier.rect) continue;
            if (earlier.rect->maxY() <= cell.minY()) break;
            if (earlier.rect->minY() < cell.maxY() && earlier.rect->maxX() <= cell.minX())
                left = std::max(left, earlier.rect->maxX());
        }
        if (!(left < cell.minX())) return cell;
        return {left, cell.minY(), cell.maxX() - left, cell.standardHeight()};
    }

    // GTK 4 says only of its windows that they are showing: a toolkit that
    // says it of none of a window's children is taken at what it says of
    // being visible.
    bool saysShowing(const QList<AccessibleElement>& children) {
        return std::any_of(children.cbegin(), children.cend(), [this](const AccessibleElement& child) {
            const std::optional<AccessibilityTree::Visibility> seen = m_tree.visibility(child);
            return seen && seen->showing;
        });
    }
    bool isHidden(const AccessibleElement& element) {
        const std::optional<AccessibilityTree::Visibility> seen = m_tree.visibility(element);
        return seen && (!seen->visible || (m_showingSaid && !seen->showing));
    }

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
    const QPointF m_offset;
    bool m_showingSaid = false;
    qsizetype m_handedOn = 0;
    QSet<QString> m_visited;
    QList<Parent> m_unanswered;
};

bool isWindowRole(const std::optional<QString>& role) {
    return role == QLatin1String("AXWindow") || role == QLatin1String("dialog");
}

// Whether a top-level frame is the target window with what the window
// manager draws around it: GTK reports that frame, title bar included,
// which a short window's client area fills too little of to match.
bool isDecorated(const CropRect& frame, const CropRect& target) {
    return target.minX() - frame.minX() > -rounding && target.minX() - frame.minX() <= decorationSide &&
           frame.maxX() - target.maxX() > -rounding && frame.maxX() - target.maxX() <= decorationSide &&
           frame.maxY() - target.maxY() > -rounding && frame.maxY() - target.maxY() <= decorationSide &&
           target.minY() - frame.minY() > -rounding && target.minY() - frame.minY() <= decorationTop;
}

struct TopLevel {
    AccessibleElement element;
    // On the screen.
    CropRect frame;
    // The application's pixels per unit.
    double scale;
    // What the application's places are moved by to be the screen's.
    QPointF offset;
};

bool atOrigin(const CropRect& rect) { return std::abs(rect.minX()) < 0.5 && std::abs(rect.minY()) < 0.5; }

// Where a top-level frame, read at a scale, lies on the screen if it is
// the target, as the offset its application's places need. A fractional
// scale is taken only from a frame that begins where the target does.
// GTK 4 gives places within its window even when asked for the screen's,
// so its top level is at the origin wherever the window is: such a frame
// lies within the target, centred, since the border a toolkit draws around
// its own window is as wide on each side.
std::optional<QPointF> placement(const CropRect& frame, const CropRect& target, bool wholeScale) {
    if (wholeScale && isDecorated(frame, target)) return QPointF();
    if (atOrigin(frame) && (wholeScale || atOrigin(target))) {
        const QPointF offset(target.minX() + (target.standardWidth() - frame.standardWidth()) / 2,
                             target.minY() + (target.standardHeight() - frame.standardHeight()) / 2);
        if (CropGeometry::overlap(moved(frame, offset), target) > windowMatch) return offset;
        return std::nullopt;
    }
    const bool sameOrigin =
        std::abs(frame.minX() - target.minX()) <= rounding && std::abs(frame.minY() - target.minY()) <= rounding;
    if ((wholeScale || sameOrigin) && CropGeometry::overlap(frame, target) > windowMatch) return QPointF();
    return std::nullopt;
}

// The top-level element when its frame is the target's client area or its
// decorated frame, or lies within the target (placement), at the
// application's own scale: 1, or what the sizes say it is, whole (GTK
// scales by whole numbers, and its frame is a little wider than the
// target) or not (a fractionally scaled Qt reports the client area). Any
// role: a toolkit need not call its window one.
std::optional<TopLevel> matching(AccessibilityTree& tree, const AccessibleElement& element, const CropRect& target) {
    tree.setScale(1);
    const std::optional<CropRect> unscaled = finiteFrame(tree.frame(element));
    if (!unscaled || !(unscaled->standardWidth() > 0)) return std::nullopt;
    const double ratio = target.standardWidth() / unscaled->standardWidth();
    for (const double scale : {1.0, std::round(ratio), ratio}) {
        if (!(scale > 0) || !std::isfinite(scale)) continue;
        tree.setScale(scale);
        const std::optional<CropRect> frame = finiteFrame(tree.frame(element));
        if (!frame) continue;
        if (const std::optional<QPointF> offset = placement(*frame, target, scale == std::round(scale)))
            return TopLevel{element, moved(*frame, *offset), scale, *offset};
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
            kept.append({element, *frame, 1, QPointF()});
    }
    if (kept.isEmpty()) throw AXReader::NoWindow();
    auto chosen = std::find_if(kept.cbegin(), kept.cend(), [&](const TopLevel& window) {
        return tree.subrole(window.element) == QLatin1String("AXStandardWindow");
    });
    if (chosen == kept.cend()) chosen = kept.cbegin();
    tree.setScale(chosen->scale);
    const CropRect frame = chosen->frame;

    Walk walk(tree, nodeLimit, timeBudget, clock, progress, chosen->offset);
    walk.visit(chosen->element, std::nullopt, 0, frame, std::nullopt);
    walk.visitUnanswered();
    walk.snapshot.elapsedMS = double(clock.nsecsElapsed()) / 1e6;
    walk.snapshot.window = frame;
    return walk.snapshot;
}

QCoro::Task<AXSnapshot> AXReader::readWindow(AccessibilityThread& thread, const QObject* guard, qint32 processID,
                                             std::optional<CropRect> target, int nodeLimit, double timeBudget,
                                             Progress progress) {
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
    const auto work = [=] {
        AtspiTree tree(processID, space);
        return read(tree, processID, target, nodeLimit, timeBudget, toMain);
    };
    const QDeadlineTimer patience(windowPatience);
    for (;;) {
        try {
            co_return co_await thread.run(guard, work, readTime);
        } catch (const NoWindow&) {
            if (patience.hasExpired()) throw;
        }
        co_await sleepFor(guard, windowPoll);
    }
}

QList<CropCandidate> AXReader::candidates(const AXSnapshot& snapshot, QSize image, const CropRect& windowBounds) {
    static const QSet<QString> skipped{QStringLiteral("AXApplication"), QStringLiteral("AXWindow"),
                                       QStringLiteral("AXScrollArea"), QStringLiteral("AXColumn")};
    QList<CropCandidate> proposals;
    const double wholeWindow = nearWholeWindow * image.width() * image.height();
    // The controls and what they hold, by id; a parent comes before its children.
    QSet<QString> inControls;
    for (const AXNode& node : snapshot.nodes) {
        const bool control = DrawnControls::isControlRole(node.role);
        const bool held = node.parent && inControls.contains(*node.parent);
        if (control || held) inControls.insert(node.id);
        // A control's label or icon is the control's: a click on a button's
        // text chooses the button (GTK 4 gives both the label's frame).
        if (held && !control) continue;
        if (skipped.contains(node.role) || !node.rect) continue;
        const std::optional<CropRect> mapped = CropGeometry::imageRect(image, *node.rect, windowBounds);
        if (!mapped || !(CropGeometry::area(*mapped) < wholeWindow)) continue;
        proposals.append({node.id, node.role, QStringLiteral("Accessibility"), *mapped, node.depth});
    }
    return proposals;
}
