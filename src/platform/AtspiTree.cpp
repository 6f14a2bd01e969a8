#include "platform/AtspiTree.h"

#include "platform/AccessibilityThread.h"

#include <atspi/atspi.h>

#include <QRect>

#include <cstring>

namespace {

constexpr auto accessibleInterface = "org.a11y.atspi.Accessible";
constexpr auto componentInterface = "org.a11y.atspi.Component";
constexpr auto tableInterface = "org.a11y.atspi.Table";
constexpr auto propertiesInterface = "org.freedesktop.DBus.Properties";
constexpr auto rootPath = "/org/a11y/atspi/accessible/root";
// Elements asked about together: few enough that the application answers
// all of them well within one element's time-out.
constexpr int batchSize = 16;

QString keyOf(const AccessibleElement& element) { return element.busName + QLatin1Char('\n') + element.path; }

// One question on the bus, answered when its reply is taken.
class Question {
public:
    Question(DBusConnection* bus, DBusMessage* message, int timeout) {
        if (message && !dbus_connection_send_with_reply(bus, message, &m_call, timeout)) m_call = nullptr;
        if (message) dbus_message_unref(message);
    }
    ~Question() {
        if (m_call) {
            dbus_pending_call_cancel(m_call);
            dbus_pending_call_unref(m_call);
        }
        if (m_reply) dbus_message_unref(m_reply);
    }
    Question(const Question&) = delete;
    Question& operator=(const Question&) = delete;

    // The reply; null for an error, no answer in time or no question.
    DBusMessage* reply() {
        if (m_call) {
            dbus_pending_call_block(m_call);
            m_reply = dbus_pending_call_steal_reply(m_call);
            dbus_pending_call_unref(m_call);
            m_call = nullptr;
            if (m_reply && dbus_message_get_type(m_reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN) {
                dbus_message_unref(m_reply);
                m_reply = nullptr;
            }
        }
        return m_reply;
    }

private:
    DBusPendingCall* m_call = nullptr;
    DBusMessage* m_reply = nullptr;
};

DBusMessage* call(const AccessibleElement& element, const char* interface, const char* method) {
    const QByteArray bus = element.busName.toUtf8();
    const QByteArray path = element.path.toUtf8();
    if (!dbus_validate_bus_name(bus.constData(), nullptr) || !dbus_validate_path(path.constData(), nullptr))
        return nullptr;
    return dbus_message_new_method_call(bus.constData(), path.constData(), interface, method);
}

DBusMessage* withInt(DBusMessage* message, dbus_int32_t value, int type = DBUS_TYPE_INT32) {
    if (message) dbus_message_append_args(message, type, &value, DBUS_TYPE_INVALID);
    return message;
}

DBusMessage* property(const AccessibleElement& element, const char* interface, const char* name) {
    DBusMessage* message = call(element, propertiesInterface, "Get");
    if (message)
        dbus_message_append_args(message, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    return message;
}

// The reply's first value, entering a variant, when it has that type.
std::optional<DBusMessageIter> firstValue(DBusMessage* reply, int type) {
    DBusMessageIter iter;
    if (!reply || !dbus_message_iter_init(reply, &iter)) return std::nullopt;
    if (dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_VARIANT) {
        DBusMessageIter inner;
        dbus_message_iter_recurse(&iter, &inner);
        iter = inner;
    }
    if (dbus_message_iter_get_arg_type(&iter) != type) return std::nullopt;
    return iter;
}

template <typename T>
std::optional<T> basicValue(DBusMessage* reply, int type) {
    std::optional<DBusMessageIter> iter = firstValue(reply, type);
    if (!iter) return std::nullopt;
    T value{};
    dbus_message_iter_get_basic(&*iter, &value);
    return value;
}

// An object reference (so) at iter.
std::optional<AccessibleElement> reference(DBusMessageIter* iter) {
    if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_STRUCT) return std::nullopt;
    DBusMessageIter fields;
    dbus_message_iter_recurse(iter, &fields);
    const char* bus = nullptr;
    const char* path = nullptr;
    if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_STRING) return std::nullopt;
    dbus_message_iter_get_basic(&fields, &bus);
    dbus_message_iter_next(&fields);
    if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_OBJECT_PATH) return std::nullopt;
    dbus_message_iter_get_basic(&fields, &path);
    if (!std::strcmp(path, "/org/a11y/atspi/null")) return std::nullopt;
    return AccessibleElement{QString::fromUtf8(bus), QString::fromUtf8(path), nullptr};
}

std::optional<QList<AccessibleElement>> references(DBusMessage* reply) {
    std::optional<DBusMessageIter> iter = firstValue(reply, DBUS_TYPE_ARRAY);
    if (!iter) return std::nullopt;
    DBusMessageIter items;
    dbus_message_iter_recurse(&*iter, &items);
    QList<AccessibleElement> elements;
    for (; dbus_message_iter_get_arg_type(&items) != DBUS_TYPE_INVALID; dbus_message_iter_next(&items)) {
        const std::optional<AccessibleElement> element = reference(&items);
        if (!element) return std::nullopt;
        elements.append(*element);
    }
    return elements;
}

std::optional<QRect> rectangle(DBusMessage* reply) {
    std::optional<DBusMessageIter> iter = firstValue(reply, DBUS_TYPE_STRUCT);
    if (!iter) return std::nullopt;
    DBusMessageIter fields;
    dbus_message_iter_recurse(&*iter, &fields);
    dbus_int32_t values[4];
    for (dbus_int32_t& value : values) {
        if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_INT32) return std::nullopt;
        dbus_message_iter_get_basic(&fields, &value);
        dbus_message_iter_next(&fields);
    }
    // Toolkits give a negative size to an element that has no place.
    if (values[2] < 0 || values[3] < 0) return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

std::optional<quint64> states(DBusMessage* reply) {
    std::optional<DBusMessageIter> iter = firstValue(reply, DBUS_TYPE_ARRAY);
    if (!iter || dbus_message_iter_get_element_type(&*iter) != DBUS_TYPE_UINT32) return std::nullopt;
    DBusMessageIter items;
    dbus_message_iter_recurse(&*iter, &items);
    const dbus_uint32_t* words = nullptr;
    int count = 0;
    dbus_message_iter_get_fixed_array(&items, &words, &count);
    if (count != 2) return std::nullopt;
    return quint64(words[1]) << 32 | words[0];
}

QString roleName(dbus_uint32_t role) {
    switch (role) {
    case ATSPI_ROLE_TABLE:
        return QStringLiteral("AXTable");
    case ATSPI_ROLE_TREE:
    case ATSPI_ROLE_TREE_TABLE:
        return QStringLiteral("AXOutline");
    case ATSPI_ROLE_SCROLL_PANE:
        return QStringLiteral("AXScrollArea");
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
        return QStringLiteral("AXWindow");
    case ATSPI_ROLE_APPLICATION:
        return QStringLiteral("AXApplication");
    case ATSPI_ROLE_COLUMN_HEADER:
    case ATSPI_ROLE_TABLE_COLUMN_HEADER:
        return QStringLiteral("AXColumn");
    default:
        break;
    }
    gchar* name = atspi_role_get_name(AtspiRole(role));
    const QString text = name ? QString::fromUtf8(name) : QStringLiteral("unknown");
    g_free(name);
    return text;
}

bool isTopLevelRole(dbus_uint32_t role) {
    return role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW || role == ATSPI_ROLE_DIALOG;
}

// The session's accessibility switch; on when it cannot be read, since the
// bus itself answered.
bool accessibilityEnabled() {
    DBusConnection* session = dbus_bus_get_private(DBUS_BUS_SESSION, nullptr);
    if (!session) return true;
    dbus_connection_set_exit_on_disconnect(session, false);
    DBusMessage* message = property({QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), nullptr},
                                    "org.a11y.Status", "IsEnabled");
    std::optional<dbus_bool_t> enabled;
    {
        Question question(session, message, 1000);
        enabled = basicValue<dbus_bool_t>(question.reply(), DBUS_TYPE_BOOLEAN);
    }
    dbus_connection_close(session);
    dbus_connection_unref(session);
    return enabled.value_or(true);
}

} // namespace

// The questions asked about one element at once.
struct AtspiTree::Requests {
    Question role;
    Question extents;
    Question children;
};

struct AtspiTree::Answers {
    std::unique_ptr<Requests> requests;
    std::optional<std::optional<QList<AccessibleElement>>> children;
};

AtspiTree::AtspiTree(qint32 processID, ScreenSpace space) : m_processID(processID), m_space(std::move(space)) {}

AtspiTree::~AtspiTree() = default;

bool AtspiTree::isTrusted() { return AccessibilityThread::shared().connected() && accessibilityEnabled(); }

void AtspiTree::ask(const AccessibleElement& element) {
    QList<AccessibleElement> batch{element};
    if (const auto place = m_siblings.constFind(keyOf(element)); place != m_siblings.cend()) {
        const QList<AccessibleElement>& siblings = *place->first;
        for (qsizetype i = place->second + 1; i < siblings.size() && batch.size() < batchSize; ++i)
            if (!m_answers.contains(keyOf(siblings[i]))) batch.append(siblings[i]);
    }
    DBusConnection* bus = atspi_get_a11y_bus();
    for (const AccessibleElement& asked : std::as_const(batch)) {
        auto answers = std::make_shared<Answers>();
        answers->requests.reset(new Requests{
            {bus, call(asked, accessibleInterface, "GetRole"), m_timeout},
            {bus, withInt(call(asked, componentInterface, "GetExtents"), ATSPI_COORD_TYPE_SCREEN, DBUS_TYPE_UINT32),
             m_timeout},
            {bus, call(asked, accessibleInterface, "GetChildren"), m_timeout}});
        m_answers.insert(keyOf(asked), answers);
    }
}

AtspiTree::Answers& AtspiTree::answers(const AccessibleElement& element) {
    auto found = m_answers.constFind(keyOf(element));
    if (found == m_answers.cend()) {
        ask(element);
        found = m_answers.constFind(keyOf(element));
    }
    return **found;
}

QList<AccessibleElement> AtspiTree::windows() {
    if (!AccessibilityThread::shared().connected()) return {};
    DBusConnection* bus = atspi_get_a11y_bus();
    const AccessibleElement registry{QStringLiteral("org.a11y.atspi.Registry"), QString::fromLatin1(rootPath), nullptr};
    Question listing(bus, call(registry, accessibleInterface, "GetChildren"), m_timeout);
    const std::optional<QList<AccessibleElement>> applications = references(listing.reply());
    if (!applications) return {};

    // Which connection belongs to the process: the bus knows, all asked at once.
    std::vector<std::unique_ptr<Question>> owners;
    for (const AccessibleElement& application : *applications) {
        DBusMessage* message = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                            "org.freedesktop.DBus", "GetConnectionUnixProcessID");
        const QByteArray name = application.busName.toUtf8();
        const char* text = name.constData();
        dbus_message_append_args(message, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
        owners.push_back(std::make_unique<Question>(bus, message, m_timeout));
    }
    for (qsizetype i = 0; i < applications->size(); ++i) {
        if (basicValue<dbus_uint32_t>(owners[i]->reply(), DBUS_TYPE_UINT32) != dbus_uint32_t(m_processID)) continue;
        const AccessibleElement root{applications->at(i).busName, QString::fromLatin1(rootPath), nullptr};
        const std::optional<int> count = childCount(root);
        if (!count) return {};
        QList<AccessibleElement> windows;
        for (const AccessibleElement& child : children(root, *count).value_or(QList<AccessibleElement>())) {
            const std::optional<dbus_uint32_t> role =
                basicValue<dbus_uint32_t>(answers(child).requests->role.reply(), DBUS_TYPE_UINT32);
            if (role && isTopLevelRole(*role)) windows.append(child);
        }
        return windows;
    }
    return {};
}

std::optional<QString> AtspiTree::role(const AccessibleElement& element) {
    const std::optional<dbus_uint32_t> role =
        basicValue<dbus_uint32_t>(answers(element).requests->role.reply(), DBUS_TYPE_UINT32);
    if (!role) return std::nullopt;
    return roleName(*role);
}

QString AtspiTree::subrole(const AccessibleElement& element) {
    // A frame is an application's standard window.
    const std::optional<dbus_uint32_t> role =
        basicValue<dbus_uint32_t>(answers(element).requests->role.reply(), DBUS_TYPE_UINT32);
    return role == dbus_uint32_t(ATSPI_ROLE_FRAME) ? QStringLiteral("AXStandardWindow") : QString();
}

std::optional<QRectF> AtspiTree::frame(const AccessibleElement& element) {
    const std::optional<QRect> pixels = rectangle(answers(element).requests->extents.reply());
    if (!pixels) return std::nullopt;
    return m_space.fromModel(m_space.fromPixels(*pixels));
}

std::optional<QRectF> AtspiTree::extents(const AccessibleElement& element) {
    Question question(
        atspi_get_a11y_bus(),
        withInt(call(element, componentInterface, "GetExtents"), ATSPI_COORD_TYPE_SCREEN, DBUS_TYPE_UINT32), m_timeout);
    const std::optional<QRect> pixels = rectangle(question.reply());
    if (!pixels) return std::nullopt;
    return m_space.fromModel(m_space.fromPixels(*pixels));
}

std::optional<bool> AtspiTree::isMinimised(const AccessibleElement& element) {
    Question question(atspi_get_a11y_bus(), call(element, accessibleInterface, "GetState"), m_timeout);
    const std::optional<quint64> set = states(question.reply());
    if (!set) return std::nullopt;
    return bool(*set >> ATSPI_STATE_ICONIFIED & 1);
}

std::optional<QRectF> AtspiTree::headerFrame(const AccessibleElement& element) {
    const std::optional<int> columns = columnCount(element);
    if (!columns || *columns < 1) return std::nullopt;
    // The headers stand in one row: the first and the last give all of it.
    DBusConnection* bus = atspi_get_a11y_bus();
    Question first(bus, withInt(call(element, tableInterface, "GetColumnHeader"), 0), m_timeout);
    Question last(bus, withInt(call(element, tableInterface, "GetColumnHeader"), *columns - 1), m_timeout);
    std::optional<QRectF> united;
    for (Question* question : {&first, &last}) {
        std::optional<DBusMessageIter> iter = firstValue(question->reply(), DBUS_TYPE_STRUCT);
        const std::optional<AccessibleElement> header = iter ? reference(&*iter) : std::nullopt;
        const std::optional<QRectF> frame = header ? extents(*header) : std::nullopt;
        if (frame) united = united ? united->united(*frame) : *frame;
    }
    return united;
}

std::optional<int> AtspiTree::rowCount(const AccessibleElement& element) {
    Question question(atspi_get_a11y_bus(), property(element, tableInterface, "NRows"), m_timeout);
    return basicValue<dbus_int32_t>(question.reply(), DBUS_TYPE_INT32);
}

std::optional<int> AtspiTree::columnCount(const AccessibleElement& element) {
    Question question(atspi_get_a11y_bus(), property(element, tableInterface, "NColumns"), m_timeout);
    return basicValue<dbus_int32_t>(question.reply(), DBUS_TYPE_INT32);
}

std::optional<int> AtspiTree::childCount(const AccessibleElement& element) {
    Answers& known = answers(element);
    if (!known.children) known.children = references(known.requests->children.reply());
    if (!*known.children) return std::nullopt;
    return int((*known.children)->size());
}

std::optional<QList<AccessibleElement>> AtspiTree::children(const AccessibleElement& element, int count) {
    if (!childCount(element)) return std::nullopt;
    const auto list = std::make_shared<const QList<AccessibleElement>>(answers(element).children->value().first(
        std::min<qsizetype>(count, answers(element).children->value().size())));
    for (qsizetype i = 0; i < list->size(); ++i)
        m_siblings.insert(keyOf(list->at(i)), {list, int(i)});
    return *list;
}
