#include "smartcapture/DrawnControls.h"

#include "TestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A light theme's header bar, a button's fill and outline on it, and the
// label's ink: the colours GTK 4's default theme draws.
const QColor header(0xdd, 0xda, 0xd6);
const QColor fill(0xfa, 0xf9, 0xf8);
const QColor line(0xd5, 0xd0, 0xcc);
const QColor ink(0x92, 0x95, 0x95);

// The label's frame, as GTK 4 reports a button's.
const QRect label(117, 85, 25, 24);

// A button drawn as box: its fill, with an outline of one pixel when outlined.
void button(QPainter& painter, const QRect& box, bool outlined) {
    painter.fillRect(box, outlined ? line : fill);
    if (outlined) painter.fillRect(box.adjusted(1, 1, -1, -1), fill);
}

struct DrawnRow {
    std::string name;
    QString role;
    // Pixels per point: the drawing, the label and the proposal grow with it.
    int scale;
    std::function<void(QPainter&)> draw;
    // Where the label is proposed, in points; nothing: at its own frame.
    std::optional<QRect> proposed;
};

CropRect inPixels(const QRect& points, int scale) {
    return CropRect::fromQRectF(QRectF(points.topLeft() * scale, points.size() * scale));
}

class DrawnControlsTest : public testing::TestWithParam<DrawnRow> {};

TEST_P(DrawnControlsTest, ProposeTheDrawnWidgetAroundTheLabel) {
    const DrawnRow& row = GetParam();
    QImage image = TestSupport::solidImage(300 * row.scale, 200 * row.scale, header);
    {
        QPainter painter(&image);
        painter.scale(row.scale, row.scale);
        row.draw(painter);
        // The label's glyphs, which lie within its frame.
        painter.setPen(ink);
        painter.drawText(label, Qt::AlignCenter, QStringLiteral("Run"));
    }
    const CropCandidate other{QStringLiteral("7"), QStringLiteral("label"), QStringLiteral("Accessibility"),
                              inPixels(label, row.scale), 3};
    CropCandidate control = other;
    control.id = QStringLiteral("8");
    control.role = row.role;
    const QList<CropCandidate> result = DrawnControls::grown({other, control}, image, row.scale);
    ASSERT_EQ(result.size(), 2);
    EXPECT_EQ(result[0], other) << "not a control, yet grown";
    CropCandidate expected = control;
    expected.rect = inPixels(row.proposed.value_or(label), row.scale);
    EXPECT_EQ(result[1].rect.toQRectF(), expected.rect.toQRectF());
    EXPECT_EQ(result[1], expected);
}

const QString pushButton = QStringLiteral("push button");
const QRect drawn(100, 80, 59, 34);

INSTANTIATE_TEST_SUITE_P(
    Rows, DrawnControlsTest,
    testing::Values(
        DrawnRow{"outlineTightAround", pushButton, 1, [](QPainter& p) { button(p, drawn, true); }, drawn},
        // The shade under GTK 4's buttons is no part of the button.
        DrawnRow{"outlineWithAShadeBelow", pushButton, 1,
                 [](QPainter& p) {
                     p.fillRect(drawn.translated(0, 1), QColor(0xcc, 0xc9, 0xc5));
                     button(p, drawn, true);
                 },
                 drawn},
        DrawnRow{"fillWithoutOutline", pushButton, 1, [](QPainter& p) { button(p, drawn, false); }, drawn},
        DrawnRow{"tabOutlined", QStringLiteral("page tab"), 1, [](QPainter& p) { button(p, drawn, true); }, drawn},
        DrawnRow{"noBorder", pushButton, 1, [](QPainter&) {}, std::nullopt},
        DrawnRow{"borderFarAway", pushButton, 1, [](QPainter& p) { button(p, label.adjusted(-30, -30, 30, 30), true); },
                 std::nullopt},
        // 34 pixels beside the label, but 17 points.
        DrawnRow{"outlineTightAroundAtScale2", pushButton, 2, [](QPainter& p) { button(p, drawn, true); }, drawn},
        DrawnRow{"moreThanFourTimesTheLabel", pushButton, 1,
                 [](QPainter& p) { button(p, label.adjusted(-20, -20, 20, 20), true); }, std::nullopt},
        // A selected tab's underline is no rectangle around it.
        DrawnRow{"underlineOnly", QStringLiteral("page tab"), 1,
                 [](QPainter& p) { p.fillRect(label.left() - 8, label.bottom() + 4, 41, 3, QColor(0x35, 0x84, 0xe4)); },
                 std::nullopt}),
    TestSupport::RowName());

} // namespace
