/*
 * Builds a splitter with a list of page names on the left and a stack of pages on the right, tied
 * together by index alone: row n shows page n. The lists from names() and symbols() and the pages
 * handed to the constructor run in parallel, so a page added, removed or moved in one must be
 * changed in the others too. A new current row reaches the stack through currentRowChanged. The
 * row icons hold fixed colours, so a palette change has them drawn again.
 */
#include "settings/SettingsNavigationController.h"

#include "settings/SettingsLayout.h"
#include "settings/SidebarSymbol.h"

#include <QEvent>
#include <QListWidget>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int symbolSide = 18;

} // namespace

const QStringList& SettingsNavigationController::names() {
    static const QStringList names{QStringLiteral("General"), QStringLiteral("Shortcuts"), QStringLiteral("Reporting"),
                                   QStringLiteral("Privacy")};
    return names;
}

// One symbol for each entry of names(), at the same index; drawSymbols() looks them up by row. A
// name that SidebarSymbol::icon does not know leaves its row without an icon.
const QStringList& SettingsNavigationController::symbols() {
    static const QStringList symbols{QStringLiteral("gearshape"), QStringLiteral("keyboard"),
                                     QStringLiteral("bubble.left"), QStringLiteral("hand.raised")};
    return symbols;
}

SettingsNavigationController::SettingsNavigationController(const QList<QWidget*>& pages, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent), m_pages(new QStackedWidget), m_table(new QListWidget) {
    for (QWidget* page : pages)
        m_pages->addWidget(page);

    m_table->setObjectName(QStringLiteral("navigation"));
    m_table->setAccessibleName(QStringLiteral("Settings sections"));
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setIconSize(QSize(symbolSide, symbolSide));
    m_table->setSpacing(2);
    m_table->setFont(SettingsLayout::font(13, QFont::Medium));
    m_table->viewport()->setAutoFillBackground(false);
    m_table->setAutoFillBackground(false);
    for (const QString& name : names()) {
        auto* item = new QListWidgetItem(name, m_table);
        item->setSizeHint(QSize(0, 36));
    }
    drawSymbols();

    auto* sidebar = new QWidget;
    sidebar->setMinimumWidth(172);
    sidebar->setMaximumWidth(210);
    auto* sidebarLayout = new QVBoxLayout(sidebar);
    sidebarLayout->setContentsMargins(8, 12, 8, 12);
    sidebarLayout->addWidget(m_table);

    setHandleWidth(1);
    addWidget(sidebar);
    addWidget(m_pages);
    setCollapsible(0, false);
    setCollapsible(1, false);
    setStretchFactor(0, 0);
    setStretchFactor(1, 1);
    // 172 is already the sidebar's minimum, so in a window narrower than the two sizes together it
    // is the pages that give way, and the sidebar starts at its narrowest.
    setSizes({172, 10000});

    connect(m_table, &QListWidget::currentRowChanged, this, [this](int row) {
        // The list reports row -1 when it has no current row; the page shown then stays.
        if (row >= 0) m_pages->setCurrentIndex(row);
    });
    // The stack made its first page current as it was added, so this selects row 0.
    m_table->setCurrentRow(m_pages->currentIndex());
}

// The index must be that of an existing page. With the stack moved first, the list's signal finds
// the page already current and changes nothing.
void SettingsNavigationController::selectPage(int index) {
    m_pages->setCurrentIndex(index);
    m_table->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

int SettingsNavigationController::selectedPage() const { return m_pages->currentIndex(); }

void SettingsNavigationController::changeEvent(QEvent* event) {
    // The base class handles every event first; the redraw is an addition to its work, not a
    // replacement.
    QSplitter::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) drawSymbols();
}

void SettingsNavigationController::drawSymbols() {
    const QPalette colours = palette();
    for (int row = 0; row < m_table->count(); ++row) {
        m_table->item(row)->setIcon(SidebarSymbol::icon(symbols().at(row), symbolSide,
                                                        colours.color(QPalette::WindowText),
                                                        colours.color(QPalette::HighlightedText)));
    }
}
