#pragma once

#include "capture/CaptureMode.h"
#include "capture/CaptureWindowPolicy.h"
#include "document/CaptureOutput.h"
#include "hotkeys/CaptureAction.h"
#include "hotkeys/CaptureSource.h"
#include "platform/RunningApplication.h"
#include "workflow/CaptureServices.h"
#include "workflow/EditorStatus.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QScreen>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class AreaSelectionSession;
class CaptureDocument;
class CaptureEngine;
class CaptureStatus;
class ImageClipboard;
class PasteBackTarget;
class PasteLookup;
class QWidget;
class SelectionOverlays;

// One capture command: the mode, the action that chose it (the mode's main
// action when none) and where the command came from.
struct CaptureRequest {
    CaptureMode mode;
    std::optional<CaptureAction> action;
    CaptureSource source = CaptureSource::appCommand;
};

// An admitted capture command: the operation's token, which the command
// holds until it hands it back, the display under the pointer, the
// application in front and the policy over our windows it decides.
struct CaptureAdmission {
    QUuid token;
    QPointer<QScreen> pointerScreen;
    std::optional<RunningApplication> frontmost;
    CaptureWindowPolicy policy;
};

// How one capture command ended.
struct CaptureOutcome {
    enum Kind {
        // Not admitted: a benchmark, an open selection, a sheet of the
        // editor's, no display or a busy gate.
        refused,
        // The image became the editor's document; a destination that failed
        // left its sentence in message.
        delivered,
        // The area selection ended without an area.
        cancelled,
        // Nothing delivered; message is what the user was shown.
        failed,
        // The operation was ended elsewhere; the late result was dropped.
        dropped,
    };
    Kind kind = refused;
    QString message;
};

// One captured image on its way to its destinations.
struct CapturedImage {
    QImage image;
    // The display it came from: the document's scale when none is given, and
    // where the editor and any panel of this delivery show.
    QPointer<QScreen> screen;
    // System uptime of the request; every timing since the request starts here.
    double requestedAt = 0;
    QUuid token;
    double captureMs = 0;
    // Absent: the full-screen action's delivery.
    std::optional<CaptureDelivery> delivery;
    // The document keeps the whole image and shows this part of it, in the
    // image's pixels; a crop it refuses fails the delivery.
    std::optional<QRectF> crop;
    std::optional<double> sourceScale;
};

// The road of one capture: a request goes in, one coroutine takes the
// operation token, captures, encodes PNG once, writes the clipboard and the
// file, opens the editor or not, and returns the outcome with the token.
// Every failure is presented and recorded on the way; nothing is thrown. A
// workflow that goes while a capture waits (for the screen to settle, a
// capture, the encoder or the save) drops the capture: it resumes, finds
// itself gone and returns, touching nothing. Main thread only.
class CaptureWorkflow : public QObject {
public:
    // The editor, which lives above this library: its status line and
    // document (as everyone reads them), its window, the document handed
    // over and its timing marks.
    class Editor : public EditorStatus {
    public:
        // Whether the editor window shows a sheet (a modal dialog of its own).
        virtual bool showsSheet() const = 0;
        virtual void setBackendEnabled(bool enabled) = 0;
        // Commits an open inline text edit without refocusing the canvas.
        virtual void endTextEditing() = 0;
        // Gives the canvas the new document of the capture with this id.
        virtual void setCaptureDocument(std::shared_ptr<CaptureDocument> document, const QString& captureID) = 0;
        // Centres the editor on the screen, shows it and arms the first-draw marks.
        virtual void presentCapture(QScreen* screen, double requestedAt, const QString& captureID,
                                    double captureMs) = 0;
        // No first-draw or first-input timing for this capture.
        virtual void disarmTiming() = 0;

    protected:
        ~Editor() = default;
    };

    // What the road reaches besides the shared services: the engine, the
    // clipboard writer, the overlays, the editor, the captures' status, and
    // the seams to the desktop.
    struct Parts {
        CaptureEngine& engine;
        ImageClipboard& clipboard;
        SelectionOverlays& overlays;
        Editor& editor;
        // Whether a benchmark runs (requests are then refused).
        const CaptureStatus& status;
        // The focused text field of the frontmost other application, awaited
        // while the main thread goes on; throws LabError with the sentence to
        // show instead.
        std::function<QCoro::Task<std::shared_ptr<PasteBackTarget>>()> capturePasteTarget;
        // Gives the front to the application a capture targets; may be empty.
        std::function<void(const RunningApplication&)> activateApplication;
    };

    static inline const QString displaysChangedMessage =
        QStringLiteral("Your displays changed during capture. Try capturing again.");
    // The longest a capture waits for the screen to show its request's
    // changes (own windows hidden, feedback back at rest) before it reads it.
    static constexpr std::chrono::milliseconds settleTime{34};
    // After the PNG reached the clipboard, the rest of the delivery (the
    // editor, the save, the feedback, the timing log) waits this long for a
    // program that reads new clipboard contents at once (a clipboard manager)
    // to ask for it, then until it has read it all, up to the limit: the X
    // server would otherwise do the editor's mapping and first paint in turn
    // with that reading.
    static constexpr std::chrono::milliseconds clipboardReaderPatience{30};
    static constexpr std::chrono::milliseconds clipboardReadLimit{250};
    static inline const QString folderUnavailableMessage =
        QStringLiteral("The chosen save folder is unavailable. Choose it again in Settings.");
    // Said to a capture refused while the last one is saved, with %1 for its
    // folder: one that does not answer holds the capture for seconds.
    static inline const QString stillSavingMessage =
        QStringLiteral("Not captured: Vantrel is still saving the last screenshot in the folder “%1”. Try again "
                       "once it is saved.");

    CaptureWorkflow(CaptureServices services, Parts parts);
    ~CaptureWorkflow() override;

    CaptureWorkflow(const CaptureWorkflow&) = delete;
    CaptureWorkflow& operator=(const CaptureWorkflow&) = delete;

    // Admits every capture command, or refuses it and records the refusal:
    // a benchmark, an open area selection, a sheet of the editor's, no
    // display under the pointer or a busy gate.
    std::optional<CaptureAdmission> admit(const CaptureRequest& request);
    // Admits or refuses synchronously (the coroutine runs until its first
    // wait before returning), then captures and delivers.
    QCoro::Task<CaptureOutcome> capture(CaptureRequest request);
    // The last stage of every capture; returns the token on every path.
    QCoro::Task<CaptureOutcome> deliver(CapturedImage captured) { return deliver(std::move(captured), {}); }

    // Hands snapshots already taken (one per screen, in order) to an area
    // selection under a token the caller holds; what follows is as after an
    // area capture's own snapshots. includesOwnWindows keeps the visible
    // windows of ours, as when this application is frontmost.
    QCoro::Task<CaptureOutcome> selectArea(std::vector<QImage> images, QList<QPointer<QScreen>> screens,
                                           double requestedAt, QUuid token, bool includesOwnWindows,
                                           std::optional<CaptureDelivery> delivery);

    // Returns the token and enables the backend choice when nothing runs.
    void endOperation(const QUuid& token);

    // The open area selection; while there is one, requests are refused.
    bool selecting() const { return m_areaSelection != nullptr; }
    const AreaSelectionSession* areaSelection() const { return m_areaSelection.get(); }
    // Ends the open area selection as cancelled; nothing without one.
    void cancelSelection();

private:
    struct Run;
    // Where a capture and paste goes once the lookup of its field has
    // ended: the field, or the sentence why there is none.
    struct PasteDestination {
        std::shared_ptr<PasteBackTarget> target;
        std::optional<QString> fallback;
    };
    QCoro::Task<CaptureOutcome> run(std::shared_ptr<Run> run);

    // Our windows as the policy looks at them, kept when the application in
    // front is the one with frontmostProcessID.
    CaptureWindowPolicy windowPolicy(std::optional<qint32> frontmostProcessID) const;
    // The steps of capture, in their order.
    // The paste's target, or the sentence why there is none, into the
    // run once its lookup has ended.
    static QCoro::Task<> takePasteTarget(Run& run);
    // Opens the capture's timed analytics and its timing line, and takes the
    // displays' layout.
    void startRun(Run& run);
    std::optional<CaptureOutcome> resolveWindow(Run& run, const std::optional<RunningApplication>& target);
    bool needsSettle(const Run& run, const QList<QWidget*>& ownWindows) const;
    // Closes the feedback and hides our windows unless the capture keeps them.
    void clearScreen(Run& run, const QList<QWidget*>& ownWindows);

    // The steps of an area selection.
    QCoro::Task<CaptureOutcome> selectArea(std::shared_ptr<Run> run, std::vector<QImage> images);
    // The line over each display that names where the paste goes, once the
    // lookup of the target has ended.
    static void showPasteDestination(AreaSelectionSession& session, const std::shared_ptr<PasteLookup>& lookup);
    void recordSelected(const Run& run, const QImage& crop, double selectionStart);
    CaptureOutcome fail(const Run& run, const std::exception& error);
    QCoro::Task<> settle(const QList<quint32>& hidden);
    void hideOwnWindows();
    // Hides the editor a capture took off the screen and did not bring back.
    void hideWithdrawnEditor();

    // deliver with the destination of a capture and paste.
    QCoro::Task<CaptureOutcome> deliver(CapturedImage captured, PasteDestination paste);
    // The steps of deliver, in their order.
    struct Delivery;
    // Refuses an image over the budget and a capture whose operation ended.
    std::optional<CaptureOutcome> admitDelivery(const CapturedImage& captured);
    std::optional<CaptureOutcome> makeDocument(Delivery& delivery);
    void startEncoding(Delivery& delivery);
    // Gives the canvas the document and closes the capture's timed analytics.
    void handOverDocument(Delivery& delivery);
    // False when the operation ended while the PNG was encoded.
    QCoro::Task<bool> copyToClipboard(Delivery& delivery);
    // Waits for an eager reader of the clipboard, then writes the clipboard's
    // analytics and timing line.
    QCoro::Task<> letClipboardBeRead(Delivery& delivery);
    QCoro::Task<> saveToFolder(Delivery& delivery);
    // The editor or not, and the copy-failure banner.
    void showDelivery(const Delivery& delivery);
    // The status line and the acknowledgement or the save's failure.
    CaptureOutcome acknowledgeDelivery(const Delivery& delivery);
    QCoro::Task<> pasteBack(const Delivery& delivery, CaptureOutcome& outcome);
    CaptureOutcome dropDelivery(const Delivery& delivery);

    // A capture refused by the gate while the operation holding it saves
    // says so.
    void explainRefusal(QScreen* screen);

    // The folder a delivery is saving into, while it is, and its operation.
    struct Saving {
        QUuid token;
        QString folder;
    };

    CaptureServices m_services;
    Parts m_parts;
    std::unique_ptr<AreaSelectionSession> m_areaSelection;
    std::optional<Saving> m_saving;
};
