/*
 * Builds a toolbar from a fixed list of identifiers and keeps each action in a map with its
 * symbol's name, so that it can be found, redrawn and enabled later. A triggered item passes its
 * command to m_perform; the capture item has no command and opens its menu instead. A palette
 * change redraws the icons by itself, but enabled states change only when validateVisibleItems is
 * called.
 */
#include "editor/EditorToolbar.h"

#include "editor/Symbols.h"

#include <QEvent>
#include <QMenu>
#include <QToolButton>

namespace {

constexpr QSize symbolSize{18, 18};

} // namespace

// The two empty strings divide the items into three groups. An identifier added here also needs a
// branch in the constructor, which otherwise passes over it without adding anything.
const QStringList& EditorToolbar::itemIdentifiers() {
    static const QStringList identifiers{QStringLiteral("capture"), QStringLiteral("open"), QString(),
                                         QStringLiteral("undo"),    QStringLiteral("redo"), QString(),
                                         QStringLiteral("report"),  QStringLiteral("copy"), QStringLiteral("save")};
    return identifiers;
}

// captureMenu is not owned here: QAction::setMenu takes no ownership, and m_captureMenu reads null
// once the menu is destroyed. perform is called without a test, so it must not be empty.
EditorToolbar::EditorToolbar(QMenu* captureMenu, std::function<void(Command command)> perform, QWidget* parent)
    : QToolBar(parent), m_perform(std::move(perform)), m_captureMenu(captureMenu) {
    setObjectName(QStringLiteral("Vantrel.Editor"));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setMovable(false);
    setFloatable(false);
    // Keeps a right click from reaching the main window, whose own context menu can hide toolbars.
    setContextMenuPolicy(Qt::PreventContextMenu);
    setIconSize(symbolSize);

    for (const QString& identifier : itemIdentifiers()) {
        if (identifier.isEmpty()) {
            auto* space = new QWidget(this);
            // Both spaces expand and share the spare width, pushing the groups to the leading
            // edge, the middle and the trailing edge.
            space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            addWidget(space);
        } else if (identifier == u"capture") {
            QAction* capture =
                addItem(identifier, QStringLiteral("Capture"), QStringLiteral("viewfinder"), std::nullopt, false);
            capture->setToolTip(QStringLiteral("Capture an area, window or screen"));
            capture->setMenu(captureMenu);
            // The toolbar makes the button when the action is added, so it is looked up
            // afterwards. InstantPopup opens the menu on a press; triggering the action alone
            // would run no command.
            if (auto* button = qobject_cast<QToolButton*>(widgetForAction(capture)))
                button->setPopupMode(QToolButton::InstantPopup);
        } else if (identifier == u"open") {
            addItem(identifier, QStringLiteral("Open Image"), QStringLiteral("photo"), Command::openImageFile, false);
        } else if (identifier == u"undo") {
            addItem(identifier, QStringLiteral("Undo"), QStringLiteral("arrow.uturn.backward"), Command::undoEdit,
                    false);
        } else if (identifier == u"redo") {
            addItem(identifier, QStringLiteral("Redo"), QStringLiteral("arrow.uturn.forward"), Command::redoEdit,
                    false);
        } else if (identifier == u"report") {
            addItem(identifier, QStringLiteral("Report a Problem"), QStringLiteral("bubble.left"),
                    Command::reportProblem, false);
        } else if (identifier == u"copy") {
            addItem(identifier, QStringLiteral("Copy Image"), QStringLiteral("document.on.document"),
                    Command::copyCanvasImage, true);
        } else if (identifier == u"save") {
            addItem(identifier, QStringLiteral("Save Image"), QStringLiteral("square.and.arrow.down"),
                    Command::saveImage, false);
        }
    }
}

// Without a command the item gets no mark and no connection. The action must be in the toolbar
// before widgetForAction can find its button, and in m_items before validation or a palette change
// can reach it.
QAction* EditorToolbar::addItem(const QString& identifier, const QString& label, const QString& symbol,
                                std::optional<Command> command, bool prominent) {
    QAction* item = addAction(label);
    item->setObjectName(identifier);
    item->setToolTip(label);
    if (command) {
        command->mark(*item);
        connect(item, &QAction::triggered, this, [this, command = *command] { m_perform(command); });
    }
    if (QWidget* button = widgetForAction(item)) button->setAccessibleName(label);
    const Item& added = m_items.insert_or_assign(identifier, Item{item, symbol, prominent}).first->second;
    drawSymbol(added);
    return item;
}

// The ink is painted into the icon's pixels, so an icon keeps its old colours until this runs
// again.
void EditorToolbar::drawSymbol(const Item& item) {
    // A prominent item carries the accent colour, as a default button does.
    const QColor ink = palette().color(item.prominent ? QPalette::Highlight : QPalette::ButtonText);
    // The style's own dimming of a light symbol hardly shows on a dark bar.
    const QColor disabled = palette().color(QPalette::Disabled, QPalette::ButtonText);
    item.action->setIcon(Symbols::icon(item.symbol, symbolSize, ink, disabled));
}

void EditorToolbar::changeEvent(QEvent* event) {
    QToolBar::changeEvent(event);
    if (event->type() != QEvent::PaletteChange) return;
    for (const auto& [identifier, item] : m_items)
        drawSymbol(item);
}

QAction* EditorToolbar::item(const QString& identifier) const {
    const auto found = m_items.find(identifier);
    return found == m_items.end() ? nullptr : found->second.action;
}

void EditorToolbar::validateVisibleItems() {
    // Calling an empty std::function would throw; with no validator set, the items keep the state
    // they have.
    if (!validate) return;
    for (const auto& [identifier, item] : m_items)
        item.action->setEnabled(validate(identifier));
}
