// The canvas repaints on every pointer move of a drag, every zoom step and
// every edit. A 3840x2160 capture with 200 mixed annotations in a 1600x1000
// viewport: a full repaint after an edit or a scroll, a drag step (only the
// changed part), and a zoom step, at natural size and at the fit zoom.

#include "canvas/CanvasScrollView.h"
#include "canvas/CanvasView.h"
#include "canvas/InlineTextEditing.h"
#include "document/CaptureDocument.h"
#include "document/CaptureGeometry.h"
#include "platform/Pasteboard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QImage capture() {
    QImage image(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator random(7);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 3840, 2160);
    gradient.setColorAt(0, QColor(240, 240, 245));
    gradient.setColorAt(1, QColor(40, 60, 90));
    painter.fillRect(image.rect(), gradient);
    // Windows and text-like detail, so reducing the image has work to do.
    for (int i = 0; i < 3000; ++i) {
        painter.fillRect(
            QRect(random.bounded(3840), random.bounded(2160), random.bounded(4, 300), random.bounded(2, 40)),
            QColor::fromRgb(random.generate()));
    }
    return image;
}

std::shared_ptr<CaptureDocument> document() {
    auto document = std::make_shared<CaptureDocument>(capture());
    QRandomGenerator random(11);
    const auto point = [&random] { return QPointF(40 + random.bounded(3700), 40 + random.bounded(2040)); };
    const auto colour = [&random] { return ArrowColour::allCases()[random.bounded(8)]; };
    ShapeAnnotation::Kind kinds[] = {ShapeAnnotation::Kind::rectangle, ShapeAnnotation::Kind::oval,
                                     ShapeAnnotation::Kind::line};
    for (int i = 0; document->annotations().size() < 199; ++i) {
        const QPointF p = point();
        switch (i % 6) {
        case 0:
            document->addArrow(Arrow(p, p + QPointF(random.bounded(300), random.bounded(200)), colour(), 6));
            break;
        case 1:
            document->addText(TextAnnotation(QUuid::createUuid(), p, QStringLiteral("Step %1: check this part").arg(i),
                                             28, colour(), 320));
            break;
        case 2:
            document->addMarkup(MarkupAnnotation(MarkupAnnotation::Kind::highlight,
                                                 {p, p + QPointF(200 + random.bounded(200), 40)}, ArrowColour::yellow));
            break;
        case 3: {
            QList<QPointF> stroke;
            for (int k = 0; k < 60; ++k)
                stroke.append(p + QPointF(k * 5, 30 * std::sin(k / 6.0)));
            document->addMarkup(MarkupAnnotation(MarkupAnnotation::Kind::freehand, stroke, colour(), 5));
            break;
        }
        case 4:
            document->addCounter(CounterAnnotation(QUuid::createUuid(), p, 1 + i % 99, 48, colour()));
            break;
        default:
            document->addShape(ShapeAnnotation(QUuid::createUuid(), kinds[i % 3], p,
                                               p + QPointF(50 + random.bounded(300), 50 + random.bounded(200)),
                                               colour(), 5, i % 4 == 0, 1, 0, false));
            break;
        }
    }
    document->addShape(ShapeAnnotation(QUuid::createUuid(), ShapeAnnotation::Kind::spotlight, {1200, 700}, {2400, 1400},
                                       ArrowColour::white, 5, false, 0.6, 12, false));
    return document;
}

// Counts the canvas's paints, to check that each step repainted.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

class Editor {
public:
    explicit Editor(bool fit) : canvas(new CanvasView), scroll(canvas) {
        scroll.resize(1600, 1000);
        scroll.show();
        canvas->setDocument(shared);
        const QSize viewport = scroll.viewport()->size();
        canvas->setZoom(fit ? CaptureGeometry::fitZoom(3840, 2160, 1, viewport.width(), viewport.height()) : 1);
        scroll.layoutCanvas();
        canvas->installEventFilter(&counter);
        settle();
    }

    static void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // Runs a change, then delivers the window's next frame at once (what the
    // platform does at its next update), and says whether the canvas painted.
    template <typename Change>
    bool painted(Change change) {
        const int before = counter.paints;
        change();
        QEvent frame(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(scroll.window(), &frame);
        return counter.paints > before;
    }

    std::shared_ptr<CaptureDocument> shared = document();
    CanvasView* canvas;
    CanvasScrollView scroll;
    PaintCounter counter;
};

void label(benchmark::State& state, const Editor& editor) {
    state.SetLabel(QStringLiteral("zoom %1, %2 annotations")
                       .arg(editor.canvas->zoom(), 0, 'f', 3)
                       .arg(editor.shared->annotations().size())
                       .toStdString());
}

// A committed edit changes the document's revision: everything but the
// scaled image is drawn again.
void fullRepaintAfterEdit(benchmark::State& state) {
    Editor editor(state.range(0));
    editor.shared->addArrow(Arrow({100, 100}, {400, 300}));
    label(state, editor);
    for (auto _ : state) {
        const bool ok = editor.painted([&] {
            if (editor.shared->canUndo())
                editor.shared->undo();
            else
                editor.shared->redo();
            editor.canvas->update();
        });
        if (!ok) state.SkipWithError("no paint");
    }
}
BENCHMARK(fullRepaintAfterEdit)->ArgName("fit")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Scrolling shows another part: the image and the annotations are drawn again.
void fullRepaintAfterScroll(benchmark::State& state) {
    Editor editor(false);
    label(state, editor);
    int step = 1;
    for (auto _ : state) {
        QScrollBar* bar = editor.scroll.verticalScrollBar();
        if (!editor.painted([&] { bar->setValue(bar->value() + step); })) state.SkipWithError("no paint");
        step = -step;
    }
}
BENCHMARK(fullRepaintAfterScroll)->Unit(benchmark::kMillisecond);

// Nothing changed: the kept drawing is copied.
void fullRepaintUnchanged(benchmark::State& state) {
    Editor editor(state.range(0));
    label(state, editor);
    for (auto _ : state) {
        if (!editor.painted([&] { editor.canvas->update(); })) state.SkipWithError("no paint");
    }
}
BENCHMARK(fullRepaintUnchanged)->ArgName("fit")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Moving an annotation from the middle of the stack, one point per step.
void dragStepMove(benchmark::State& state) {
    Editor editor(state.range(0));
    label(state, editor);
    // The first arrow from the middle of the stack that shows at this zoom.
    const QList<Annotation>& annotations = editor.shared->annotations();
    const QRectF visible = QRectF(editor.canvas->visibleRect()).translated(-editor.canvas->imageRect().topLeft());
    const double zoom = editor.canvas->zoom();
    const QRectF shown(visible.topLeft() / zoom, visible.size() / zoom);
    std::optional<Arrow> arrow;
    for (qsizetype i = annotations.size() / 2; i < annotations.size() && !arrow; ++i) {
        const auto* candidate = std::get_if<Arrow>(&annotations[i].payload);
        if (candidate && shown.contains(candidate->start) && shown.contains(candidate->end)) arrow = *candidate;
    }
    if (!arrow) {
        state.SkipWithError("no arrow in view");
        return;
    }
    editor.canvas->select<Arrow>(arrow);
    editor.settle();
    int step = 0;
    for (auto _ : state) {
        // One point per step, back and forth, so the arrow stays in view.
        const double dx = (++step % 40) / editor.canvas->zoom();
        if (!editor.painted([&] { editor.canvas->setPending<Arrow>(arrow->moved(dx, dx / 2)); }))
            state.SkipWithError("no paint");
    }
}
BENCHMARK(dragStepMove)->ArgName("fit")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Drawing a new arrow on top of everything.
void dragStepDraw(benchmark::State& state) {
    Editor editor(state.range(0));
    label(state, editor);
    const Arrow start({1000, 600}, {1001, 601});
    int step = 0;
    for (auto _ : state) {
        const double d = (1 + ++step % 200) * 2 / editor.canvas->zoom();
        const Arrow drawn(start.start, start.start + QPointF(d, d / 2), start.colour, 6, start.id);
        if (!editor.painted([&] { editor.canvas->setPending<Arrow>(drawn); })) state.SkipWithError("no paint");
    }
}
BENCHMARK(dragStepDraw)->ArgName("fit")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A freehand stroke of 7,000 points drawn on by 1,000 more pointer events,
// one pixel apart: the stroke reaches 8,000 points. The view shows where the
// stroke goes on, with earlier parts of it.
void dragStepFreehand(benchmark::State& state) {
    Editor editor(state.range(0));
    label(state, editor);
    editor.canvas->setTool(CanvasTool::freehand);
    const auto at = [](int i) { return QPointF(600 + i % 2000, 400 + 200 * (i / 2000) + 50 * std::sin(i / 40.0)); };
    const QPointF middle = editor.canvas->imageRect().topLeft() + at(7500) * editor.canvas->zoom();
    const QSize viewport = editor.scroll.viewport()->size();
    editor.scroll.horizontalScrollBar()->setValue(int(middle.x()) - viewport.width() / 2);
    editor.scroll.verticalScrollBar()->setValue(int(middle.y()) - viewport.height() / 2);
    editor.canvas->beginDrag(at(0));
    for (int i = 1; i < 7000; ++i)
        editor.canvas->updateDrag(false, at(i));
    editor.settle();
    int step = 7000;
    for (auto _ : state) {
        if (!editor.painted([&] { editor.canvas->updateDrag(false, at(step++)); })) state.SkipWithError("no paint");
    }
    state.counters["points"] = double(editor.canvas->pending().markup->points.size());
}
BENCHMARK(dragStepFreehand)->ArgName("fit")->Arg(0)->Arg(1)->Iterations(1000)->Unit(benchmark::kMillisecond);

// A keystroke in an inline text box, typed and then deleted again.
void typingKeystroke(benchmark::State& state) {
    Editor editor(false);
    label(state, editor);
    InlineTextEditing editing(editor.canvas, Pasteboard::general());
    editing.begin(
        TextAnnotation(QUuid::createUuid(), {700, 400}, QStringLiteral("Typed into a box"), 28, ArrowColour::red, 320),
        false);
    editor.settle();
    QWidget* input = editing.editor()->input();
    bool typing = true;
    for (auto _ : state) {
        QKeyEvent key(QEvent::KeyPress, typing ? Qt::Key_A : Qt::Key_Backspace, Qt::NoModifier,
                      typing ? QStringLiteral("a") : QString());
        typing = !typing;
        if (!editor.painted([&] { QCoreApplication::sendEvent(input, &key); })) state.SkipWithError("no paint");
    }
}
BENCHMARK(typingKeystroke)->Unit(benchmark::kMillisecond);

// Moving the spotlight: its dimming moves with it.
void dragStepSpotlight(benchmark::State& state) {
    Editor editor(state.range(0));
    label(state, editor);
    const ShapeAnnotation spotlight = *editor.shared->spotlight();
    int step = 0;
    for (auto _ : state) {
        const double dx = (++step % 40) / editor.canvas->zoom();
        if (!editor.painted([&] { editor.canvas->setPending<ShapeAnnotation>(spotlight.moved(dx, 0)); }))
            state.SkipWithError("no paint");
    }
}
BENCHMARK(dragStepSpotlight)->ArgName("fit")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One zoom command (×1.25, then back) about the viewport's centre, repainted.
void zoomStep(benchmark::State& state) {
    Editor editor(state.range(0));
    label(state, editor);
    const double base = editor.canvas->zoom();
    for (auto _ : state) {
        const double next = editor.canvas->zoom() == base ? base * 1.25 : base;
        if (!editor.painted([&] { editor.scroll.setZoom(next, editor.scroll.zoomAnchor()); }))
            state.SkipWithError("no paint");
    }
}
BENCHMARK(zoomStep)->ArgName("fit")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QPA_OFFSCREEN_NO_GLX", "1");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
