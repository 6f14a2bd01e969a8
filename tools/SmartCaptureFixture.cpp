// The Smart Capture fixture: a window whose accessibility tree the tests
// and benchmarks read over AT-SPI: a text field and buttons, a table with a
// header inside a scroll area, a tree and, on request, a grid of many small
// buttons. Writes one line to standard output once it is shown:
//
//   ready WINDOW PID table X Y W H header X Y W H
//
// with its window's X id, its process id, and the table's and its column
// header's areas in root-window pixels, whatever Qt's scale. --plain makes
// the window a plain widget rather than a main window, as a settings window
// is (its accessibility role is "filler", not "frame").
//
//   vantrel-smart-fixture [--buttons N] [--size WxH] [--plain]

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

namespace {

constexpr int rows = 6;
constexpr int columns = 3;

// On the one display of the tests, whose top left is the root's.
QString area(const QWidget& widget) {
    const double scale = widget.devicePixelRatioF();
    const QRect pixels =
        QRectF(QPointF(widget.mapToGlobal(QPoint(0, 0))) * scale, QSizeF(widget.size()) * scale).toAlignedRect();
    return QStringLiteral("%1 %2 %3 %4").arg(pixels.x()).arg(pixels.y()).arg(pixels.width()).arg(pixels.height());
}

QTableWidget* makeTable() {
    auto* table = new QTableWidget(rows, columns);
    table->setAccessibleName(QStringLiteral("Orders"));
    table->setHorizontalHeaderLabels({QStringLiteral("Item"), QStringLiteral("Amount"), QStringLiteral("Status")});
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            table->setItem(row, column, new QTableWidgetItem(QStringLiteral("%1.%2").arg(row).arg(column)));
    table->verticalHeader()->hide();
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every row shows, so the whole table is on screen.
    table->setFixedHeight(table->horizontalHeader()->sizeHint().height() + rows * table->rowHeight(0) +
                          2 * table->frameWidth());
    return table;
}

QTreeWidget* makeTree() {
    auto* tree = new QTreeWidget;
    tree->setAccessibleName(QStringLiteral("Folders"));
    tree->setHeaderLabels({QStringLiteral("Folder")});
    for (const char* name : {"Inbox", "Archive", "Drafts"}) {
        auto* item = new QTreeWidgetItem(tree, {QString::fromLatin1(name)});
        new QTreeWidgetItem(item, {QStringLiteral("2024")});
        item->setExpanded(true);
    }
    tree->setFixedHeight(160);
    return tree;
}

QWidget* makeButtonGrid(int count) {
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    layout->setSpacing(1);
    layout->setContentsMargins(0, 0, 0, 0);
    const int perRow = 60;
    for (int i = 0; i < count; ++i) {
        auto* button = new QPushButton(QString::number(i));
        button->setFixedSize(20, 14);
        layout->addWidget(button, i / perRow, i % perRow);
    }
    return grid;
}

// Calls its callback at the window's first paint: it is mapped and placed.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(std::function<void()> callback) : m_callback(std::move(callback)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_callback) std::exchange(m_callback, {})();
        return false;
    }

private:
    std::function<void()> m_callback;
};

} // namespace

int main(int argc, char** argv) {
    // Accessibility on whether or not an assistive technology asked for it,
    // and the accessibility bus started when the session has none running yet.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("local.vantrel.smart-fixture"));
    if (QDBusConnection::sessionBus().isConnected())
        QDBusConnection::sessionBus().interface()->startService(QStringLiteral("org.a11y.Bus"));
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype buttonsAt = arguments.indexOf(QStringLiteral("--buttons"));
    const int buttons = buttonsAt >= 0 && buttonsAt + 1 < arguments.size() ? arguments[buttonsAt + 1].toInt() : 0;

    const bool plain = arguments.contains(QStringLiteral("--plain"));
    const std::unique_ptr<QWidget> made = plain ? std::make_unique<QWidget>() : std::make_unique<QMainWindow>();
    QWidget& window = *made;
    window.setWindowTitle(QStringLiteral("Smart Capture fixture"));
    auto* content = plain ? &window : new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* search = new QLineEdit;
    search->setAccessibleName(QStringLiteral("Search"));
    layout->addWidget(search);
    auto* actions = new QHBoxLayout;
    actions->addWidget(new QPushButton(QStringLiteral("Refresh")));
    actions->addWidget(new QPushButton(QStringLiteral("Export")));
    layout->addLayout(actions);

    QTableWidget* table = makeTable();
    auto* scrolled = new QWidget;
    auto* scrolledLayout = new QVBoxLayout(scrolled);
    scrolledLayout->addWidget(table);
    auto* scroll = new QScrollArea;
    scroll->setWidget(scrolled);
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(table->height() + 30);
    layout->addWidget(scroll);
    layout->addWidget(makeTree());
    if (buttons > 0) layout->addWidget(makeButtonGrid(buttons));
    if (!plain) static_cast<QMainWindow&>(window).setCentralWidget(content);
    const qsizetype sizeAt = arguments.indexOf(QStringLiteral("--size"));
    const QStringList size =
        sizeAt >= 0 && sizeAt + 1 < arguments.size() ? arguments[sizeAt + 1].split(QLatin1Char('x')) : QStringList();
    if (size.size() == 2)
        window.resize(size[0].toInt(), size[1].toInt());
    else
        window.resize(buttons > 0 ? 1260 : 640, buttons > 0 ? 980 : 560);
    window.show();

    FirstPaint painted([&] {
        const QString line = QStringLiteral("ready %1 %2 table %3 header %4\n")
                                 .arg(window.winId())
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(area(*table), area(*table->horizontalHeader()));
        std::fputs(qPrintable(line), stdout);
        std::fflush(stdout);
    });
    window.installEventFilter(&painted);
    return application.exec();
}
