#pragma once

#include "app/editing/EditorTransferServices.h"
#include "document/RenderSnapshot.h"
#include "editor/ColourSampling.h"
#include "editor/SampledColour.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QUuid>

#include <QCoro/QCoroTask>

class EditorSession;
class ImageClipboard;

// The colour tool's copy: the rendered document's pixel under a click,
// sampled on a worker while the operation gate is held, copied as its hex
// code and described in the status line.
class EditorSampling : public QObject {
public:
    EditorSampling(EditorSession& session, const EditorTransferServices& services);

    // Copies the colour of the rendered document's pixel at imagePoint.
    void sampleColour(QPointF imagePoint);
    ColourSampling* colourSampling() const { return m_colourSampling; }

private:
    struct SampleRequest {
        QUuid token;
        RenderSnapshot snapshot;
        ColourSampleKey key;
        qint64 changeCount;
        QImage image;
        QPointF point;
    };
    static QCoro::Task<> runSample(EditorSampling* self, SampleRequest request);
    void copySampledColour(const SampledColour& colour, const SampleRequest& request);

    EditorSession& m_session;
    Analytics& m_analytics;
    OperationGate& m_gate;
    OperationErrors& m_errors;
    ImageClipboard& m_clipboard;
    QPointer<ColourSampling> m_colourSampling;
};
