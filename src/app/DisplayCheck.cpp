#include "app/DisplayCheck.h"

#include <QByteArray>

#include <xcb/xcb.h>

namespace {

// The value of an option given as "-name value" or "--name value".
std::optional<QString> option(const QStringList& arguments, const QString& name) {
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == u'-' + name || arguments[i] == QStringLiteral("--") + name) return arguments[i + 1];
    }
    return std::nullopt;
}

// A platform list ("xcb", "offscreen:configfile=…", "wayland;xcb") names only
// X11 when each of its entries does.
bool onlyX11(const QString& platforms) {
    for (const QString& entry : platforms.split(u';', Qt::SkipEmptyParts)) {
        if (entry.section(u':', 0, 0) != u"xcb") return false;
    }
    return true;
}

} // namespace

std::optional<QString> missingDisplay(const QStringList& arguments) {
    const QString platform =
        option(arguments, QStringLiteral("platform")).value_or(qEnvironmentVariable("QT_QPA_PLATFORM"));
    if (!onlyX11(platform)) return std::nullopt;
    const QString display = option(arguments, QStringLiteral("display")).value_or(qEnvironmentVariable("DISPLAY"));
    if (display.isEmpty()) return QStringLiteral("Vantrel needs an X display, but DISPLAY is not set.");
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (failed) return QStringLiteral("Vantrel cannot connect to the X display “%1”.").arg(display);
    return std::nullopt;
}
