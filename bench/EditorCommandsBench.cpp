// Two editor commands the user waits on. Open Image…: from the file chosen in
// the open panel to the canvas's first drawn frame of the new 3840x2160
// document. Copy: from the command to the PNG of a 3840x2160 document with 50
// annotations on the clipboard, and on to another process (xclip) having
// read it all.
//
// Run on an X display (QT_QPA_PLATFORM=xcb and DISPLAY), with a window
// manager, as the application runs.

#include "CodecBenchImages.h"

#include "analytics/Analytics.h"
#include "app/AppDelegate.h"
#include "canvas/CanvasView.h"
#include "document/CaptureDocument.h"
#include "document/PngEncoder.h"
#include "editor/EditorWindow.h"
#include "platform/DefaultsStore.h"
#include "platform/EmptyDesktop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include "BenchAwait.h"
#include "BenchFailure.h"
#include "OwnedProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

namespace {

// A delegate over a settings suite of its own, with the editor window shown.
class ShownEditor {
public:
    ShownEditor()
        : m_suite(QStringLiteral("local.vantrel.bench.") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
          m_defaults(DefaultsStore::suite(m_suite)),
          m_analytics(
              m_defaults, [] { return 0.0; }, [](const QString&, const QVariantMap&) {}),
          delegate({std::make_unique<EmptyDesktop>(), m_defaults, false, &m_analytics}) {
        delegate.shell().buildMenus();
        delegate.session().buildEditorWindow();
        delegate.session().canvas()->setDocument(
            std::make_shared<CaptureDocument>(QImage(QSize(400, 300), QImage::Format_RGB32)));
        delegate.session().showEditorWindow();
        waitUntil([this] { return delegate.session().editor()->isActiveWindow(); },
                  QStringLiteral("the editor window to become active"));
    }
    ~ShownEditor() { DefaultsStore::removeSuite(m_suite); }

    // Polls without a pause, so a timed wait ends the moment its state holds;
    // longer than 30 s is hung, not slow.
    static void waitUntil(const std::function<bool()>& done, const QString& what) {
        BenchAwait::waitUntil(done, std::chrono::seconds(30), what, QEventLoop::AllEvents);
    }

private:
    QString m_suite;
    std::shared_ptr<DefaultsStore> m_defaults;
    Analytics m_analytics;

public:
    AppDelegate delegate;
};

double median(QList<double> values) {
    if (values.isEmpty()) return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void openImageToFirstFrame(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("desktop.png"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(PngEncoder::encode(CodecBenchImages::interfaceDesktop())) < 0)
            state.SkipWithError("could not write the PNG");
    }
    ShownEditor shown;
    AppDelegate& delegate = shown.delegate;
    CanvasView& canvas = *delegate.session().canvas();
    QList<double> times;
    for (auto _ : state) {
        const auto before = canvas.document();
        QElapsedTimer timer;
        bool shownNew = false;
        // Old frames (the canvas under the closing panel) draw too; only the
        // new document's first one counts, once the window has it.
        std::function<void()> armed = [&] {
            if (canvas.document() == before) {
                canvas.onFirstDraw = armed;
                return;
            }
            QTimer::singleShot(0, [&] {
                times << double(timer.nsecsElapsed()) / 1e6;
                state.SetIterationTime(times.last() / 1e3);
                shownNew = true;
            });
        };
        canvas.onFirstDraw = armed;
        delegate.session().hooks.willShowPanel = [&](QFileDialog* panel) {
            panel->selectFile(path);
            timer.start();
            static_cast<QDialog*>(panel)->accept();
        };
        delegate.commands.perform(Command::openImageFile);
        ShownEditor::waitUntil([&] { return shownNew && !delegate.isBusy(); },
                               QStringLiteral("the opened image's first frame"));
        if (canvas.document()->pixelSize() != QSizeF(3840, 2160)) state.SkipWithError("the PNG did not open");
    }
    state.counters["median_ms"] = median(times);
}
BENCHMARK(openImageToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Fifty annotations of every kind spread over the image.
std::shared_ptr<CaptureDocument> annotated(const QImage& image) {
    auto document = std::make_shared<CaptureDocument>(image);
    for (int i = 0; i < 10; ++i) {
        const QPointF at(200 + i * 340, 150 + (i % 4) * 450);
        document->addArrow(Arrow(at, at + QPointF(220, 160), ArrowColour::red, 6));
        document->addShape(ShapeAnnotation(QUuid::createUuid(), ShapeAnnotation::Kind::rectangle, at + QPointF(0, 300),
                                           at + QPointF(260, 420), ArrowColour::green, 5, false, 1, 12, true));
        document->addCounter(
            CounterAnnotation(QUuid::createUuid(), at + QPointF(-60, -60), i + 1, 48, ArrowColour::purple));
        document->addText(TextAnnotation(QUuid::createUuid(), at + QPointF(0, 200), QStringLiteral("Look here, please"),
                                         28, ArrowColour::blue, 300));
        document->addMarkup(MarkupAnnotation(MarkupAnnotation::Kind::highlight,
                                             {at + QPointF(0, 480), at + QPointF(280, 510)}, ArrowColour::yellow));
    }
    return document;
}

void copyToClipboard(benchmark::State& state) {
    ShownEditor shown;
    AppDelegate& delegate = shown.delegate;
    const QImage image = CodecBenchImages::interfaceDesktop();
    QList<double> owned, read;
    for (auto _ : state) {
        // A new document each time, so no encoded PNG is kept from the last copy.
        const auto document = annotated(image);
        if (document->arrows().size() + document->shapes().size() + document->counters().size() +
                document->texts().size() + document->markups().size() !=
            50)
            state.SkipWithError("the document does not hold 50 annotations");
        delegate.session().canvas()->setDocument(document);
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        delegate.commands.perform(Command::copyCanvasImage);
        ShownEditor::waitUntil([&] { return !delegate.isBusy(); }, QStringLiteral("the copy to the clipboard"));
        owned << double(timer.nsecsElapsed()) / 1e6;
        OwnedProcess reader;
        reader.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", "image/png", "-o"});
        ShownEditor::waitUntil([&] { return reader.state() == QProcess::NotRunning; },
                               QStringLiteral("xclip's read of the clipboard"));
        read << double(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(read.last() / 1e3);
        if (QImage::fromData(reader.readAllStandardOutput(), "PNG").size() != QSize(3840, 2160))
            state.SkipWithError("xclip did not read the PNG");
    }
    state.counters["owned_median_ms"] = median(owned);
    state.counters["read_median_ms"] = median(read);
}
BENCHMARK(copyToClipboard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    return benchMain("editor_commands_bench", [&] {
        QTemporaryDir settings;
        qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
        QApplication application(argc, argv);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
    });
}
