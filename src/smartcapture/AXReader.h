#pragma once

#include "smartcapture/CropCandidate.h"
#include "smartcapture/CropRect.h"
#include "smartcapture/SpikeError.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

class QObject;

class AccessibilityThread;
class AccessibilityTree;

// One element read from a window's accessibility tree.
struct AXNode {
    // Its place among the recorded nodes, in decimal; "0" is the window.
    QString id;
    // The id of the element it was reached from; nothing for the window.
    std::optional<QString> parent;
    QString role;
    // Empty when it has none.
    QString subrole;
    // Its frame in screen points, widened by a table's header and cut to
    // what its scroll area or window shows; nothing without a frame.
    std::optional<CropRect> rect;
    // 0 for the window.
    int depth = 0;
    // Rows and columns of a table or outline, where they can be read.
    std::optional<int> rows;
    std::optional<int> columns;

    bool operator==(const AXNode&) const = default;
};

// What a read of one window's tree found.
struct AXSnapshot {
    // Depth first, each element before its children.
    QList<AXNode> nodes;
    // From the start of the read, after the permission checks, to the end of the walk.
    double elapsedMS = 0;
    // Whether a node, depth or time budget cut the walk short.
    bool truncated = false;
    // Elements whose role or children could not be read.
    int errors = 0;
    // The window's frame in screen points.
    std::optional<CropRect> window;
};

// Reads the accessibility tree of a window that Smart Capture froze and
// turns its elements into crop proposals. It also holds the rule of which
// applications may be inspected at all.
namespace AXReader {

constexpr int defaultNodeBudget = 1800;
// The failure of a read while the desktop's accessibility is off.
inline const QString notTrustedMessage =
    QStringLiteral("Enable Accessibility in your desktop's accessibility settings to detect interface elements. "
                   "Exact manual cropping remains available.");
// That failure as a type of its own, which the Smart Capture window answers
// by offering to turn accessibility on.
class AccessibilityOff : public SpikeError {
public:
    AccessibilityOff() : SpikeError(notTrustedMessage) {}
};
// The failure of a read that finds no element of the window, or refuses
// the tree because its places cannot be put on the window.
inline const QString noWindowMessage =
    QStringLiteral("No matching accessible window was found. Exact manual cropping remains available.");
// That failure as a type of its own, which the Smart Capture window says in
// its status line.
class NoWindow : public SpikeError {
public:
    NoWindow() : SpikeError(noWindowMessage) {}
};
constexpr double defaultTimeBudget = 450;
// How many recorded nodes a walk gathers before it hands them on.
constexpr int progressBatch = 100;

// Gets the nodes recorded since its last call while the walk goes on, in
// order; the nodes of the last, partial batch come only with the snapshot.
using Progress = std::function<void(QList<AXNode> more)>;

// Walks the tree of the window of process processID that matches target
// (a frame in screen points; without one, the first window not minimised):
// the top-level element whose frame, at the application's own scale, is
// target or target with the window manager's decorations, or lies within
// target for a toolkit that gives places within its window (GTK 4),
// depth first, at most nodeLimit nodes, 35 levels below the window and
// timeBudget milliseconds, handing every progressBatch nodes to progress
// on the way. Elements not seen (hidden, or not showing where the toolkit
// says so) and elements of no size are left out with their children; a
// tree's cells reach left to their row's edge. Children the application did
// not name in time are asked for once more after the rest, while the
// budgets last. Blocks while the application answers, so it runs on the
// accessibility thread. Throws AccessibilityOff while the desktop's
// accessibility is off, NoWindow when no window matches, and SpikeError
// when the process may not be inspected or has ended, or elements cannot be
// read at all; a walk cut short is no failure.
AXSnapshot read(AccessibilityTree& tree, qint32 processID, std::optional<CropRect> target,
                int nodeLimit = defaultNodeBudget, double timeBudget = defaultTimeBudget,
                const Progress& progress = {});

// read over the accessibility bus on thread, awaited by the main thread,
// which also gets progress's calls. The bus speaks in root-window pixels,
// turned into screen points on each display at its own scale, as the
// capture provider lays the displays out. A read that finds no window is
// made again every 100 ms for up to 3 s, since an application puts a window
// just mapped on the bus in its own time. guard is the object that waits
// for the snapshot: once it goes, the read's wait is abandoned (a read out
// on the thread ends there unheard) and no read is made again. Main thread.
QCoro::Task<AXSnapshot> readWindow(AccessibilityThread& thread, const QObject* guard, qint32 processID,
                                   std::optional<CropRect> target, int nodeLimit = defaultNodeBudget,
                                   double timeBudget = defaultTimeBudget, Progress progress = {});

// The snapshot's elements as proposals in pixels of image, which shows
// windowBounds (screen points). Windows, applications, scroll areas,
// columns and near-whole-window elements propose nothing, nor does what a
// button or tab holds (its label, its icon) unless it is a control itself.
QList<CropCandidate> candidates(const AXSnapshot& snapshot, QSize image, const CropRect& windowBounds);

// Whether an application may be inspected: not the one identifier refused here.
bool isInspectableBundle(const QString& identifier);
// Whether the process runs and its application may be inspected.
bool isInspectableProcess(qint32 processID);

} // namespace AXReader
