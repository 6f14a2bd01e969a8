// The synthetic composer: a window with a message field and a password field
// that writes to standard output, one line each, every key it receives and,
// for a paste keystroke, the types the clipboard offers. Its window class is
// the identifier a paste-back rehearsal accepts as destination.
//
//   vantrel-paste-composer [--focus-password] [--follow-accessibility-switch] [--in-tabs]
//
// --in-tabs puts the two fields on the first page of a tab widget, as many
// Qt applications hold their fields.
//
// Lines: "ready", "key press|release <key> <modifiers>" (modifiers joined by
// "+", or "none"), "clipboard <type>,<type>…", "stalling".
//
// A line "stall MILLISECONDS" on standard input blocks its event loop that
// long after writing "stalling", as a busy application would: nothing, its
// accessibility objects included, answers meanwhile.

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QSocketNotifier>
#include <QStringList>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

const QByteArray composerClass = "local.vantrel.paste-test2";

void writeLine(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

QString modifierNames(Qt::KeyboardModifiers modifiers) {
    QStringList names;
    const std::pair<Qt::KeyboardModifier, const char*> known[] = {
        {Qt::ShiftModifier, "Shift"}, {Qt::ControlModifier, "Control"}, {Qt::AltModifier, "Alt"},
        {Qt::MetaModifier, "Meta"},   {Qt::KeypadModifier, "Keypad"},   {Qt::GroupSwitchModifier, "GroupSwitch"},
    };
    for (const auto& [modifier, name] : known)
        if (modifiers & modifier) names.append(QLatin1String(name));
    return names.isEmpty() ? QStringLiteral("none") : names.join(QLatin1Char('+'));
}

class KeyLog : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString name = QKeySequence(key->key()).toString();
        writeLine(QStringLiteral("key %1 %2 %3")
                      .arg(event->type() == QEvent::KeyPress ? QStringLiteral("press") : QStringLiteral("release"),
                           name, modifierNames(key->modifiers())));
        if (event->type() == QEvent::KeyPress && key->matches(QKeySequence::Paste)) {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
            writeLine(QStringLiteral("clipboard ") + (data ? data->formats().join(QLatin1Char(',')) : QString()));
        }
        return false;
    }
};

// Qt makes the class from the application name with its first letter in
// upper case; the identifier is all lower case, so the window says it itself.
void setWindowClass(QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return;
    const QByteArray value = composerClass + '\0' + composerClass + '\0';
    xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, quint32(value.size()), value.constData());
    xcb_flush(x11->connection());
}

} // namespace

int main(int argc, char** argv) {
    // Accessibility on whether or not an assistive technology asked for it,
    // and the accessibility bus started when the session has none running
    // yet; or, as a Qt application has it, on only when the desktop's switch
    // is on as it starts.
    const bool followsSwitch = std::find_if(argv + 1, argv + argc, [](const char* argument) {
                                   return std::strcmp(argument, "--follow-accessibility-switch") == 0;
                               }) != argv + argc;
    if (!followsSwitch) qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(composerClass));
    if (QDBusConnection::sessionBus().isConnected())
        QDBusConnection::sessionBus().interface()->startService(QStringLiteral("org.a11y.Bus"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Synthetic composer"));
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* message = new QLineEdit;
    message->setPlaceholderText(QStringLiteral("Message"));
    message->setAccessibleName(QStringLiteral("Message"));
    auto* password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    password->setPlaceholderText(QStringLiteral("Password"));
    password->setAccessibleName(QStringLiteral("Password"));
    layout->addWidget(message);
    layout->addWidget(password);
    if (QCoreApplication::arguments().contains(QStringLiteral("--in-tabs"))) {
        auto* tabs = new QTabWidget;
        tabs->addTab(content, QStringLiteral("Compose"));
        tabs->addTab(new QWidget, QStringLiteral("Settings"));
        window.setCentralWidget(tabs);
        window.resize(420, 160);
    } else {
        window.setCentralWidget(content);
        window.resize(420, 120);
    }

    KeyLog log;
    message->installEventFilter(&log);
    password->installEventFilter(&log);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buffer[64] = {};
        const ssize_t length = read(STDIN_FILENO, buffer, sizeof buffer - 1);
        if (length <= 0) {
            input.setEnabled(false);
            return;
        }
        const QList<QByteArray> words = QByteArray(buffer, length).trimmed().split(' ');
        if (words.size() == 2 && words[0] == "stall") {
            writeLine(QStringLiteral("stalling"));
            QThread::msleep(words[1].toULong());
        }
    });

    window.winId();
    setWindowClass(window);
    window.show();
    (QCoreApplication::arguments().contains(QStringLiteral("--focus-password")) ? password : message)->setFocus();
    writeLine(QStringLiteral("ready"));
    return application.exec();
}
