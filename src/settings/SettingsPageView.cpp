/*
 * Nests the page in a document widget inside a scroll area that fills this view. The stretch under
 * the page takes the spare height, so a short page stays at the top.
 */
#include "settings/SettingsPageView.h"

#include "settings/SettingsStack.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

SettingsPageView::SettingsPageView(SettingsStack* page, QWidget* parent) : QWidget(parent), m_scroll(new QScrollArea) {
    auto* document = new QWidget;
    auto* documentLayout = new QVBoxLayout(document);
    documentLayout->setContentsMargins(24, 24, 24, 24);
    documentLayout->addWidget(page);
    documentLayout->addStretch(1);

    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(document);
    // Only this view paints the background, so a change of palette repaints it.
    m_scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which turns auto-fill on for the widget it is given; set earlier,
    // the document would cover the background painted below.
    document->setAutoFillBackground(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
}

void SettingsPageView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), palette().color(QPalette::Window)); }
