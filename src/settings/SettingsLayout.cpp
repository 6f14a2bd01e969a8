/*
 * Builds the widgets a settings page is made of, with their fonts, gaps and colours fixed here. A
 * page starts as a titled stack from makePage; section adds a heading and a rounded box to it and
 * hands back the stack inside the box, which addRow and addNote then fill. addRowProblem extends a
 * row that addRow has already made, finding its text column by object name. Text colours come from
 * palette roles, except the failure colour, which setFailureColour puts on and takes off.
 */
#include "settings/SettingsLayout.h"

#include "settings/SettingsStack.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The rounded box of a section, filled with the control background.
class SectionBox final : public QWidget {
public:
    // The corners outside the rounded path are never painted, so the parent's background has to
    // show through them.
    SectionBox() { setAttribute(Qt::WA_OpaquePaintEvent, false); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 10, 10);
        // On a dark window a box lighter than it, so the controls' own dark
        // fields stand out from it; on a light one the control background.
        const QColor window = palette().color(QPalette::Window);
        // A grey window of value 40 counts as dark and gives a box of 52, since lighter(130)
        // multiplies the value by 1.3.
        painter.fillPath(box, window.lightness() < 128 ? window.lighter(130) : palette().color(QPalette::Base));
    }
};

// A hairline in a faint tint of the text colour, which follows the palette.
class Separator final : public QWidget {
public:
    Separator() {
        setObjectName(QStringLiteral("separator"));
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(0.12f);
        QPainter(this).fillRect(rect(), line);
    }
};

} // namespace

namespace SettingsLayout {

const QColor failureColour(0xff, 0x3b, 0x30);

QFont font(int pixelSize, int weight) {
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

QLabel* secondaryLabel(const QString& text, int pixelSize, bool wrapping) {
    auto* label = new QLabel(text);
    label->setFont(font(pixelSize, QFont::Normal));
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(wrapping);
    // Without this, QLabel would guess the format and could take text containing tags for rich
    // text.
    label->setTextFormat(Qt::PlainText);
    if (wrapping) {
        // Gives way to the controls beside it; keeps its height-for-width.
        QSizePolicy policy = label->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        label->setSizePolicy(policy);
    }
    return label;
}

QLabel* pageTitle(const QString& text) {
    auto* title = new QLabel(text);
    title->setFont(font(22, QFont::Bold));
    title->setTextFormat(Qt::PlainText);
    return title;
}

SettingsStack* makePage(const QString& title, const QString& subtitle) {
    auto* page = new SettingsStack(12);
    page->addView(pageTitle(title));
    addNote(subtitle, page);
    // Must follow addNote, which sets the gap after the subtitle itself.
    page->setCustomSpacingAfterLast(20);
    return page;
}

// Returns the inner stack, not the box: rows belong inside the margins. Its spacing is 0 because
// addRow sets rows apart by their minimum height and a separator.
SettingsStack* section(const QString& title, SettingsStack* page) {
    QLabel* heading = secondaryLabel(title, 12, false);
    heading->setFont(font(12, QFont::DemiBold));
    page->addView(heading);
    auto* box = new SectionBox;
    auto* inner = new SettingsStack(0);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->addWidget(inner);
    page->addView(box);
    return inner;
}

QWidget* addRow(const QString& label, QWidget* control, SettingsStack* section, const QString& detail) {
    auto* texts = new QWidget;
    texts->setObjectName(QStringLiteral("texts"));
    auto* textLayout = new QVBoxLayout(texts);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(3);
    auto* title = new QLabel(label);
    title->setFont(font(13, QFont::Normal));
    title->setTextFormat(Qt::PlainText);
    textLayout->addWidget(title);
    if (!detail.isEmpty()) textLayout->addWidget(secondaryLabel(detail, 12, true));
    // The texts' own width hint is ignored, so a long label cannot widen the row; they get what
    // the control, fixed at its hint below, leaves over.
    texts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("row"));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(16);
    rowLayout->addWidget(texts, 1, Qt::AlignVCenter);
    rowLayout->addWidget(control, 0, Qt::AlignVCenter);
    control->setSizePolicy(QSizePolicy::Fixed, control->sizePolicy().verticalPolicy());
    row->setMinimumHeight(detail.isEmpty() ? 40 : 58);

    // The line goes above each new row rather than below it, so the first view has none over it
    // and the last none under it.
    if (section->viewCount() > 0) section->addView(new Separator);
    section->addView(row);
    return row;
}

// Takes only a row made by addRow, as the lookup of "texts" is not checked for null. The label
// starts empty and hidden, taking no space until the caller shows it.
QLabel* addRowProblem(QWidget* row) {
    QLabel* problem = secondaryLabel(QString(), 12, true);
    problem->setObjectName(QStringLiteral("problem"));
    setFailureColour(problem, true);
    problem->hide();
    row->findChild<QWidget*>(QStringLiteral("texts"), Qt::FindDirectChildrenOnly)->layout()->addWidget(problem);
    return problem;
}

void setFailureColour(QLabel* label, bool failure) {
    if (!failure) {
        // An empty palette drops the red set below, so the label inherits its colours again and
        // follows theme changes.
        label->setPalette(QPalette());
        label->setForegroundRole(QPalette::PlaceholderText);
        return;
    }
    QPalette red;
    red.setColor(QPalette::WindowText, failureColour);
    label->setPalette(red);
    label->setForegroundRole(QPalette::WindowText);
}

// Keeps a note 8 pixels below what it follows. After it comes the larger of 8 and the stack's
// spacing: 12 on a page, 8 in a section.
QLabel* addNote(const QString& text, SettingsStack* stack) {
    if (stack->viewCount() > 0) stack->setCustomSpacingAfterLast(8);
    QLabel* note = secondaryLabel(text, 12, true);
    note->setObjectName(QStringLiteral("note"));
    stack->addView(note);
    // A row after a note keeps the note's distance, not a section's none.
    stack->setCustomSpacingAfterLast(std::max(stack->spacing(), 8));
    return note;
}

} // namespace SettingsLayout
