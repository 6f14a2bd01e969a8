#pragma once

#include "app/smartcapture/SmartCaptureController.h"
#include "hotkeys/CaptureSource.h"
#include "workflow/CaptureServices.h"
#include "workflow/CaptureWorkflow.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <memory>

class QScreen;

// Smart Capture as the application runs it: the command that the capture
// road admits and that aims at the window in front, the one Smart Capture
// window it then holds, and what becomes of its report: a confirmed crop is
// delivered like any capture (the whole window kept in the editor, the crop
// applied), a cancellation or failure is recorded and the gate freed at
// once. A crop goes straight to the capture road's delivery, which makes its
// one document; the editor is reached through the road's interface. Main
// thread only.
class SmartCaptureCommand : public QObject {
    Q_OBJECT

public:
    // What the command uses besides the shared services.
    struct Shared {
        // The capture road: admission, and the delivery, which returns the
        // token on every path.
        CaptureWorkflow& workflow;
        CaptureWorkflow::Editor& editor;
    };

    static inline const QString restrictedMessage =
        QStringLiteral("Smart Capture cannot inspect this app here. Bring another window to the front and try again.");

    SmartCaptureCommand(CaptureServices services, Shared shared, SmartCaptureController::Services windowServices);
    ~SmartCaptureCommand() override;

    // The Smart Capture command: nothing when the switch is off; otherwise
    // admitted by the capture road (a refusal shows nothing), it aims at the
    // front window and presents Smart Capture on it. command is where the
    // command came from, as analytics records it.
    void start(CaptureSource command);
    // Opens Smart Capture on a window already chosen, once the capture road
    // admits it as it admits every capture (a refusal shows nothing and is
    // recorded); whether it was admitted. The rehearsal and the verification
    // run choose their windows themselves.
    bool startOn(const WindowSource& source, CaptureSource command = CaptureSource::appCommand);
    // The open Smart Capture window's controller, if any.
    SmartCaptureController* controller() const { return m_controller.get(); }
    // Ends an open Smart Capture as a cancellation (the application quits).
    void cancel();
    // What the next Smart Capture window reads and freezes through.
    SmartCaptureController::Services windowServices;

signals:
    // Every Smart Capture command, as it is given and before it is decided.
    void requested(CaptureSource command);

private:
    // Opens Smart Capture on source under the admitted token, which the report hands back.
    void present(const WindowSource& source, QScreen* screen, const QUuid& token, double requestedAt,
                 CaptureSource command);
    // Lets the controller go once the call that reported has returned.
    void release();
    void finished(std::optional<SmartCaptureResult> result, const QUuid& token, QPointer<QScreen> screen,
                  double requestedAt, const CaptureDelivery& delivery);
    void failed(const std::exception& error, const QUuid& token);
    // The display that shows most of bounds, the earlier on a tie; fallback without displays.
    static QScreen* screenFor(const CropRect& bounds, QScreen* fallback);

    CaptureServices m_services;
    Shared m_shared;
    std::unique_ptr<SmartCaptureController> m_controller;
};
