#pragma once

#include "smartcapture/AXReader.h"
#include "smartcapture/CropSelection.h"
#include "smartcapture/SmartCaptureResult.h"
#include "smartcapture/WindowSource.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class AccessibilityThread;
class Announcer;
class CaptureProvider;
class CropCanvas;
class QLabel;
class QLayout;
class QPushButton;
class QThreadPool;
class QWidget;

// One Smart Capture window, from the window it is given to freeze until it
// reports, exactly once, a crop of that window, a cancellation or an error:
// it reads the window's accessibility tree, freezes the window, checks that
// it did not move, gathers the proposals of the borders and the rectangle
// analysis, and then shows the frozen image in its crop canvas with the
// tree's proposals read so far; those read later join while it shows, and
// the user's selection stays as it is when they do. Used once; its owner
// keeps it alive while it runs. Main thread only.
class SmartCaptureController : public QObject {
    Q_OBJECT

public:
    // What the capture reaches outside the process; tests give fakes.
    struct Services {
        // The window's accessibility tree, whose nodes also go to progress, on
        // the main thread, while it is read; a failure means no proposals of
        // it beyond those nodes.
        std::function<QCoro::Task<AXSnapshot>(const QObject* guard, WindowSource, AXReader::Progress progress)>
            readTree;
        // The window's own pixels; throws the sentence to show.
        std::function<QCoro::Task<QImage>(WindowSource)> freeze;
        // Throws the sentence to show unless the window is still where source says.
        std::function<QCoro::Task<>(WindowSource)> checkUnmoved;
        // Asks the desktop to turn accessibility on; done gets the sentence to show.
        std::function<void(std::function<void(const QString& sentence)> done)> requestAccessibility;
        // Speaks the status line's changes; none keeps them silent.
        Announcer* announcer = nullptr;

        // The X11 windows through provider, whose work runs on workers (a
        // pool that goes before the provider), the accessibility bus through
        // accessibility.
        static Services system(const CaptureProvider& provider, QThreadPool& workers,
                               AccessibilityThread& accessibility);
    };

    using OnFinish = std::function<void(std::optional<SmartCaptureResult>)>;
    using OnFailure = std::function<void(const std::exception& error)>;

    static inline const QString initialStatus =
        QStringLiteral("Drag around content to select it. Press Return to capture.");
    static inline const QString frozenStatus = QStringLiteral(
        "Window frozen. Drag around content to suggest bounds, or click an element. All processing stays on this "
        "computer.");
    static inline const QString noCandidatesStatus = QStringLiteral(
        "No reliable element bounds found. Drag to make an exact selection; it will still capture normally.");

    // Builds the window, off screen. Without a failure handler failures go nowhere.
    SmartCaptureController(Services services, OnFinish onFinish, OnFailure onFailure = {});
    ~SmartCaptureController() override;

    SmartCaptureController(const SmartCaptureController&) = delete;
    SmartCaptureController& operator=(const SmartCaptureController&) = delete;

    // Freezes source and shows it once its proposals are in; ignored while
    // busy and after the report.
    void start(const WindowSource& source);
    // Reports the current selection when at least 2 × 2 pixels are selected
    // of a frozen window; otherwise nothing happens.
    void commitSelection();
    // Reports a cancellation.
    void cancelCapture();
    // The next proposal of the last drag or click.
    void next();
    // The user's own drag again.
    void exact();
    void enableAccessibility();
    // Enables the confirm button for a selection of at least 2 × 2 pixels of
    // a frozen window; with updateText, the status line describes the selection.
    void refreshStatus(bool updateText);
    // Puts a frozen image and its proposals on the canvas; throws the image
    // budget's LabError for an image over the limit.
    void showFrozenSource(const QImage& image, const WindowSource& source, QList<CropCandidate> candidates);

    QWidget* window() const { return m_window.get(); }
    CropCanvas* canvas() const { return m_canvas; }
    QLabel* status() const { return m_status; }
    QPushButton* confirm() const { return m_confirm; }
    QPushButton* access() const { return m_access; }
    bool busy() const { return m_busy; }
    bool isFinished() const { return m_isFinished; }
    // Whether the tree is still read, so that more of its proposals may come.
    bool readingTree() const { return m_reading; }
    const std::optional<WindowSource>& frozenSource() const { return m_frozenSource; }

    // Where the last capture's time went, in milliseconds.
    struct Phases {
        // From the start to the end of the tree's read.
        double accessibility = 0;
        double capture = 0;
        double detection = 0;
        // From the start to the window shown, before its first paint.
        double presented = 0;
    };
    const Phases& phases() const { return m_phases; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QCoro::Task<> run(QPointer<SmartCaptureController> self, Services services, WindowSource source);
    static QCoro::Task<> readTree(QPointer<SmartCaptureController> self, Services services, WindowSource source,
                                  double start);
    void buildWindow();
    void makeWindow();
    QPushButton* makeButton(const QString& title, void (SmartCaptureController::*action)());
    QLayout* selectionRow();
    QLayout* confirmationRow();
    void connectCanvas();
    void colourSecondaryLines();
    // What the status line says, kept beside its text: the proposals' sentence
    // gives way to newer proposals, the others stay until replaced.
    enum class StatusKind { instructions, proposals, selection, accessibility };
    // Shows text in the status line, and speaks it once the line has settled.
    void setStatus(const QString& text, StatusKind kind);
    void addTreeNodes(QList<AXNode> more);
    // How a read of the tree failed, where the window answers the failure.
    enum class TreeFailure { none, accessibilityOff, noWindow };
    void endRead(std::optional<AXSnapshot> snapshot, TreeFailure failure, double milliseconds);
    QList<CropCandidate> allCandidates(const QImage& image, const CropRect& bounds) const;
    void offerCandidates();
    const QString& proposalsStatus(bool any) const;
    void present();
    void updateSelection(const std::function<void(CropSelection&)>& change);
    void finish(std::optional<SmartCaptureResult> result);
    void fail(const std::exception& error);
    void closeWindow();
    bool confirmable() const;

    Services m_services;
    OnFinish m_onFinish;
    OnFailure m_onFailure;
    std::unique_ptr<QWidget> m_window;
    CropCanvas* m_canvas = nullptr;
    QLabel* m_help = nullptr;
    QLabel* m_status = nullptr;
    StatusKind m_statusKind = StatusKind::instructions;
    // A drag changes the status line with every move: it is spoken once it
    // rests.
    QTimer m_statusSettle;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_access = nullptr;
    std::optional<WindowSource> m_frozenSource;
    // The tree's nodes read so far, all of them once the read ended.
    AXSnapshot m_tree;
    // The proposals of the borders and the rectangle analysis.
    QList<CropCandidate> m_found;
    bool m_reading = false;
    // Whether the read found no window of the tree to match the frozen one.
    bool m_treeRefused = false;
    bool m_busy = false;
    bool m_isFinished = false;
    Phases m_phases;
};
