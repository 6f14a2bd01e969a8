// A screen reader's ears for the announcement tests: a client of the
// accessibility bus (libatspi) that listens for announcements, for objects
// that show and for the keyboard focus, and writes one line of JSON per
// event heard with what a screen reader reads of its source:
//
//   {"type":"object:announcement","detail1":1,"text":"…","role":"alert","name":"…"}
//
// "text" is the event's string data (an announcement's text), "detail1" its
// first detail (an announcement's politeness, 1 when something shows or
// takes the focus).
// Writes "ready" once its listeners are registered; runs until killed.

#include <atspi/atspi.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <memory>

namespace {

QString taken(gchar* text) {
    const std::unique_ptr<gchar, decltype(&g_free)> owned(text, &g_free);
    return QString::fromUtf8(text ? text : "");
}

void heard(AtspiEvent* event, void*) {
    GError* error = nullptr;
    const QString role = taken(atspi_accessible_get_role_name(event->source, &error));
    g_clear_error(&error);
    const QString name = taken(atspi_accessible_get_name(event->source, &error));
    g_clear_error(&error);
    const QJsonObject line{
        {QStringLiteral("type"), QString::fromUtf8(event->type)},
        {QStringLiteral("detail1"), event->detail1},
        {QStringLiteral("text"),
         QString::fromUtf8(G_VALUE_HOLDS_STRING(&event->any_data) ? g_value_get_string(&event->any_data) : "")},
        {QStringLiteral("role"), role},
        {QStringLiteral("name"), name},
    };
    std::puts(QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

} // namespace

int main() {
    if (atspi_init() != 0) {
        std::fputs("no accessibility bus\n", stderr);
        return 1;
    }
    AtspiEventListener* listener = atspi_event_listener_new(heard, nullptr, nullptr);
    for (const char* type : {"object:announcement", "object:state-changed:showing", "object:state-changed:focused"}) {
        GError* error = nullptr;
        if (!atspi_event_listener_register(listener, type, &error)) {
            std::fprintf(stderr, "cannot listen for %s: %s\n", type, error ? error->message : "");
            return 1;
        }
    }
    std::puts("ready");
    std::fflush(stdout);
    atspi_event_main();
    return 0;
}
