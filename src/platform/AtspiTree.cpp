/*
 * Reads another application's accessibility tree over D-Bus, sending an element's role, extents,
 * children and state questions together and taking each reply only when a getter needs it.
 * children() records which list an element came from, and ask() uses that record to question the
 * siblings after it in the same batch. answers() keeps the sent questions per element, so role,
 * frame and visibility are asked once in a tree's life. isMinimised, headerFrame, rowCount and
 * columnCount send new questions at each call and wait for them there.
 */
#include "platform/AtspiTree.h"

#include "platform/AccessibilityThread.h"
#include "platform/AtspiAccessibility.h"
#include "platform/AtspiMessages.h"

#include <atspi/atspi.h>

namespace {

using namespace AtspiMessages;

// Elements asked about together: few enough that the application answers
// all of them well within one element's time-out.
constexpr int batchSize = 16;

// Neither a valid bus name nor a valid object path holds a newline, so two different elements
// cannot run together into one key.
QString keyOf(const AccessibleElement& element) { return element.busName + QLatin1Char('\n') + element.path; }

// The tree is read on the accessibility thread itself, the process's one:
// handing that thread to the reader would only carry it here.
DBusConnection* bus() { return AccessibilityThread::shared().bus(); }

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
    // The name is a new string that the caller owns; fromUtf8 copies it, so it can be freed before
    // returning.
    gchar* name = atspi_role_get_name(AtspiRole(role));
    const QString text = name ? QString::fromUtf8(name) : QStringLiteral("unknown");
    g_free(name);
    return text;
}

} // namespace

// The questions asked about one element at once.
struct AtspiTree::Requests {
    Question role;
    Question extents;
    Question children;
    Question states;
};

struct AtspiTree::Answers {
    // On the heap because a Question can be neither copied nor moved.
    std::unique_ptr<Requests> requests;
    // The outer optional is empty until the children's reply is first read; the inner one is empty
    // when that reply held no list.
    std::optional<std::optional<QList<AccessibleElement>>> children;
    // Whether no answer came in time to the last question about the children.
    bool childrenUnanswered = false;
};

AtspiTree::AtspiTree(qint32 processID, ScreenSpace space) : m_processID(processID), m_space(std::move(space)) {}

AtspiTree::~AtspiTree() = default;

bool AtspiTree::isTrusted() { return AtspiAccessibility::isTrusted(); }

// Sends the questions for the element and for later siblings not yet asked about, up to batchSize
// elements. From place 3 of 40 children, none asked before, that is places 3 to 18. An element
// from no recorded list goes alone.
void AtspiTree::ask(const AccessibleElement& element) {
    QList<AccessibleElement> batch{element};
    if (const auto place = m_siblings.constFind(keyOf(element)); place != m_siblings.cend()) {
        const QList<AccessibleElement>& siblings = *place->first;
        for (qsizetype i = place->second + 1; i < siblings.size() && batch.size() < batchSize; ++i)
            if (!m_answers.contains(keyOf(siblings[i]))) batch.append(siblings[i]);
    }
    DBusConnection* const connection = bus();
    for (const AccessibleElement& asked : std::as_const(batch)) {
        auto answers = std::make_shared<Answers>();
        // Each Question is built in place from its braces, in the order Requests declares them,
        // and is on its way before the next is made. No reply is awaited in this loop.
        answers->requests.reset(new Requests{
            {connection, call(asked, accessibleInterface, "GetRole"), m_timeout},
            {connection,
             withInt(call(asked, componentInterface, "GetExtents"), ATSPI_COORD_TYPE_SCREEN, DBUS_TYPE_UINT32),
             m_timeout},
            {connection, call(asked, accessibleInterface, "GetChildren"), m_timeout},
            {connection, call(asked, accessibleInterface, "GetState"), m_timeout}});
        m_answers.insert(keyOf(asked), answers);
    }
}

AtspiTree::Answers& AtspiTree::answers(const AccessibleElement& element) {
    auto found = m_answers.constFind(keyOf(element));
    if (found == m_answers.cend()) {
        ask(element);
        // ask() stores an entry for the element whether or not its questions could be sent, so
        // this second lookup finds one.
        found = m_answers.constFind(keyOf(element));
    }
    // This refers to the Answers on the heap, not to a slot in the hash, so it outlasts a rehash
    // by later insertions.
    return **found;
}

// The children of the application's root. An empty list also stands for no bus, no registered root
// or no answer.
QList<AccessibleElement> AtspiTree::windows() {
    if (!bus()) return {};
    const std::optional<AccessibleElement> root = applicationRoot(bus(), m_processID, m_timeout);
    if (!root) return {};
    const std::optional<int> count = childCount(*root);
    if (!count) return {};
    return children(*root, *count).value_or(QList<AccessibleElement>());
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
    // An empty optional equals no role, so a missing reply gives an empty subrole.
    return role == dbus_uint32_t(ATSPI_ROLE_FRAME) ? QStringLiteral("AXStandardWindow") : QString();
}

// The scale is applied when the reply is read, while the time-out was fixed when the question was
// sent.
std::optional<QRectF> AtspiTree::frame(const AccessibleElement& element) {
    return inPoints(rectangle(answers(element).requests->extents.reply()), m_scale, m_space);
}

// A scaled Qt keeps each display's top left in pixels and divides the rest
// by its scale; a scaled GTK divides everything. The two agree on a display
// at the origin.
std::optional<QRectF> AtspiTree::inPoints(const std::optional<QRect>& units, double scale, const ScreenSpace& space) {
    if (!units) return std::nullopt;
    QRect pixels = *units;
    if (scale != 1) {
        QPointF origin;
        for (const LaidOutDisplay& display : space.displays()) {
            // The display in the application's units: its corner stays in pixels and only its size
            // is divided. If no display holds the element's centre, origin stays 0, 0 and
            // everything is multiplied.
            const QRectF own(display.pixels.topLeft(), QSizeF(display.pixels.size()) / scale);
            if (own.contains(QRectF(*units).center())) origin = display.pixels.topLeft();
        }
        // At scale 2, on a display whose corner is at pixel 1920, 0, units 2020, 100 sized 200 ×
        // 50 become pixels 2120, 200 sized 400 × 100.
        const QRectF scaled(origin + (QRectF(*units).topLeft() - origin) * scale, QSizeF(units->size()) * scale);
        // Toolkits mark an element without a place by the smallest
        // coordinate (G_MININT), which scaled leaves the range of pixels.
        // Its corners are asked, since a rectangle of no size contains
        // nothing, and a 0 × 0 element is a place all the same.
        constexpr double farthest = 1 << 29;
        // The bound also keeps toRect within int: at scale 2, G_MININT becomes about -4.3 billion
        // and is turned away here.
        const QRectF range(-farthest, -farthest, 2 * farthest, 2 * farthest);
        if (!range.contains(scaled.topLeft()) || !range.contains(scaled.bottomRight())) return std::nullopt;
        pixels = scaled.toRect();
    }
    return space.fromModel(space.fromPixels(pixels));
}

// Asks for the extents alone and waits, storing nothing; headerFrame uses it for headers, which
// need none of the other three questions.
std::optional<QRectF> AtspiTree::extents(const AccessibleElement& element) {
    Question question(
        bus(), withInt(call(element, componentInterface, "GetExtents"), ATSPI_COORD_TYPE_SCREEN, DBUS_TYPE_UINT32),
        m_timeout);
    return inPoints(rectangle(question.reply()), m_scale, m_space);
}

std::optional<bool> AtspiTree::isMinimised(const AccessibleElement& element) {
    Question question(bus(), call(element, accessibleInterface, "GetState"), m_timeout);
    const std::optional<quint64> set = states(question.reply());
    if (!set) return std::nullopt;
    // The state's number is its bit position; the shift binds tighter than the mask.
    return bool(*set >> ATSPI_STATE_ICONIFIED & 1);
}

std::optional<AccessibilityTree::Visibility> AtspiTree::visibility(const AccessibleElement& element) {
    const std::optional<quint64> set = states(answers(element).requests->states.reply());
    if (!set) return std::nullopt;
    return Visibility{bool(*set >> ATSPI_STATE_VISIBLE & 1), bool(*set >> ATSPI_STATE_SHOWING & 1)};
}

std::optional<QRectF> AtspiTree::headerFrame(const AccessibleElement& element) {
    const std::optional<int> columns = columnCount(element);
    // Without a column, the last header's index would be -1.
    if (!columns || *columns < 1) return std::nullopt;
    // The headers stand in one row: the first and the last give all of it.
    DBusConnection* const connection = bus();
    // Both questions are out before either reply is awaited. With one column both ask for column
    // 0, and the union is that header's frame.
    Question first(connection, withInt(call(element, tableInterface, "GetColumnHeader"), 0), m_timeout);
    Question last(connection, withInt(call(element, tableInterface, "GetColumnHeader"), *columns - 1), m_timeout);
    std::optional<QRectF> united;
    for (Question* question : {&first, &last}) {
        std::optional<DBusMessageIter> iter = firstValue(question->reply(), DBUS_TYPE_STRUCT);
        const std::optional<AccessibleElement> header = iter ? reference(&*iter) : std::nullopt;
        const std::optional<QRectF> frame = header ? extents(*header) : std::nullopt;
        // A header without a frame is left out, so one usable header still gives a result.
        if (frame) united = united ? united->united(*frame) : *frame;
    }
    return united;
}

std::optional<int> AtspiTree::rowCount(const AccessibleElement& element) {
    Question question(bus(), property(element, tableInterface, "NRows"), m_timeout);
    return basicValue<dbus_int32_t>(question.reply(), DBUS_TYPE_INT32);
}

std::optional<int> AtspiTree::columnCount(const AccessibleElement& element) {
    Question question(bus(), property(element, tableInterface, "NColumns"), m_timeout);
    return basicValue<dbus_int32_t>(question.reply(), DBUS_TYPE_INT32);
}

// Reads the batched reply once and keeps the list for children(). An error is kept as no list, but
// after silence each later call asks again until something answers.
std::optional<int> AtspiTree::childCount(const AccessibleElement& element) {
    Answers& known = answers(element);
    if (!known.children) {
        known.children = references(known.requests->children.reply());
        known.childrenUnanswered = known.requests->children.unanswered();
    } else if (known.childrenUnanswered) {
        Question again(bus(), call(element, accessibleInterface, "GetChildren"), m_timeout);
        known.children = references(again.reply());
        known.childrenUnanswered = again.unanswered();
    }
    if (!*known.children) return std::nullopt;
    return int((*known.children)->size());
}

std::optional<QList<AccessibleElement>> AtspiTree::children(const AccessibleElement& element, int count) {
    // Beyond the check, this call fills the stored list, so value() below cannot throw.
    if (!childCount(element)) return std::nullopt;
    // A count beyond the end is cut to the list's size: 50 asked of 12 children gives 12.
    const auto list = std::make_shared<const QList<AccessibleElement>>(answers(element).children->value().first(
        std::min<qsizetype>(count, answers(element).children->value().size())));
    // The shortened list is what gets recorded, so ask() does not run ahead to children past
    // count. An element listed again takes its newest list and place.
    for (qsizetype i = 0; i < list->size(); ++i)
        m_siblings.insert(keyOf(list->at(i)), {list, int(i)});
    return *list;
}
