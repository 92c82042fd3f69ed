/*
 * Answers D-Bus calls on a QMenu as a flat menu: a root with id 0 and one level of entries below
 * it. DBusMenu::call picks the reply by member name and appends its values to the output list,
 * while the stream operators give the custom structures their wire form. Nothing is cached between
 * calls: each lookup reads the menu's present actions, so an id is a position in that list and
 * shifts when entries are added or removed. The types must be registered before a reply that holds
 * them is sent.
 */
#include "platform/linux/dbus_menu.h"

#include <QAction>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QMenu>
#include <QMetaObject>

#include "platform/linux/status_notifier_bus.h"

namespace {

constexpr int menu_version = 3;

// A menu entry and, for the root, the entries beneath it.
struct MenuNode {
    int id = 0;
    QVariantMap properties;
    // Filled only for the root; a node made for a single entry leaves it empty.
    QList<MenuNode> children;
};

// An entry's id with its properties, as GetGroupProperties answers.
struct MenuProperties {
    int id = 0;
    QVariantMap properties;
};

}  // namespace

// The macro specialises a Qt template and has to stand at global scope, so the unnamed namespace
// is closed around it. It must also precede the first QVariant::fromValue of these types.
Q_DECLARE_METATYPE(MenuNode)
Q_DECLARE_METATYPE(MenuProperties)

namespace {

// The order of the writes is the wire signature, (ia{sv}av), which has to match the layout
// argument of GetLayout in menu_xml. The reader below takes the fields in the same order.
QDBusArgument& operator<<(QDBusArgument& a, const MenuNode& n) {
    a.beginStructure();
    a << n.id << n.properties;
    // The children are variants, each holding a node of its own.
    a.beginArray(qMetaTypeId<QDBusVariant>());
    // A D-Bus signature cannot describe a type that contains itself, so each child travels as a
    // variant. Marshalling that variant comes back to this operator for the child.
    for (const MenuNode& child : n.children) a << QDBusVariant(QVariant::fromValue(child));
    a.endArray();
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, MenuNode& n) {
    a.beginStructure();
    a >> n.id >> n.properties;
    // The target may already hold children, and the loop below only appends.
    n.children.clear();
    a.beginArray();
    while (!a.atEnd()) {
        QDBusVariant child;
        a >> child;
        // The variant holds a still packed structure; the cast unpacks it through this same
        // operator, one level deeper.
        n.children.append(qdbus_cast<MenuNode>(child.variant()));
    }
    a.endArray();
    a.endStructure();
    return a;
}

// Written as (ia{sv}), the element type of the array that GetGroupProperties returns.
QDBusArgument& operator<<(QDBusArgument& a, const MenuProperties& p) {
    a.beginStructure();
    a << p.id << p.properties;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, MenuProperties& p) {
    a.beginStructure();
    a >> p.id >> p.properties;
    a.endStructure();
    return a;
}

// The interface that a D-Bus introspection of the menu reports.
constexpr const char* menu_xml = R"xml(<interface name="com.canonical.dbusmenu">
<property name="Version" type="u" access="read"/>
<property name="TextDirection" type="s" access="read"/>
<property name="Status" type="s" access="read"/>
<property name="IconThemePath" type="as" access="read"/>
<method name="GetLayout"><arg type="i" name="parentId" direction="in"/><arg type="i" name="recursionDepth" direction="in"/><arg type="as" name="propertyNames" direction="in"/><arg type="u" name="revision" direction="out"/><arg type="(ia{sv}av)" name="layout" direction="out"/></method>
<method name="GetGroupProperties"><arg type="ai" name="ids" direction="in"/><arg type="as" name="propertyNames" direction="in"/><arg type="a(ia{sv})" name="properties" direction="out"/></method>
<method name="GetProperty"><arg type="i" name="id" direction="in"/><arg type="s" name="name" direction="in"/><arg type="v" name="value" direction="out"/></method>
<method name="Event"><arg type="i" name="id" direction="in"/><arg type="s" name="eventId" direction="in"/><arg type="v" name="data" direction="in"/><arg type="u" name="timestamp" direction="in"/></method>
<method name="EventGroup"><arg type="a(isvu)" name="events" direction="in"/><arg type="ai" name="idErrors" direction="out"/></method>
<method name="AboutToShow"><arg type="i" name="id" direction="in"/><arg type="b" name="needUpdate" direction="out"/></method>
<method name="AboutToShowGroup"><arg type="ai" name="ids" direction="in"/><arg type="ai" name="updatesNeeded" direction="out"/><arg type="ai" name="idErrors" direction="out"/></method>
<signal name="ItemsPropertiesUpdated"><arg type="a(ia{sv})" name="updatedProps"/><arg type="a(ia{sas})" name="removedProps"/></signal>
<signal name="LayoutUpdated"><arg type="u" name="revision"/><arg type="i" name="parent"/></signal>
<signal name="ItemActivationRequested"><arg type="i" name="id"/><arg type="u" name="timestamp"/></signal>
</interface>
)xml";

// A separator carries its type alone, with no label or state. For other entries the values are
// read from the action at the time of the call.
QVariantMap entry_properties(const QAction* action) {
    if (action->isSeparator()) return {{"type", QStringLiteral("separator")}};
    return {{"label", action->text()},
            {"enabled", action->isEnabled()},
            {"visible", action->isVisible()}};
}

// The root gets id 0 and the entry at index i gets id i + 1, so three actions become ids 1, 2 and
// 3. properties_of and clicked undo this by subtracting 1, and the two sides must stay in step.
MenuNode layout_of(const std::vector<QAction*>& entries) {
    MenuNode root{0, {{"children-display", QStringLiteral("submenu")}}, {}};
    for (std::size_t i = 0; i < entries.size(); ++i)
        root.children.append({int(i + 1), entry_properties(entries[i]), {}});
    return root;
}

}  // namespace

namespace platform::status_notifier {

void DBusMenu::register_types() {
    // A static local is initialised once, so repeated calls register nothing again.
    static const bool done = [] {
        qDBusRegisterMetaType<MenuNode>();
        qDBusRegisterMetaType<MenuProperties>();
        // QtDBus needs the list registered as well as its element, because GetGroupProperties
        // sends the whole list as one value.
        qDBusRegisterMetaType<QList<MenuProperties>>();
        return true;
    }();
    (void)done;
}

QString DBusMenu::introspect() {
    return QString::fromLatin1(menu_xml);
}

QVariantMap DBusMenu::properties() {
    // The cast matters: the interface declares Version as unsigned, and a plain int would go out
    // with another D-Bus type.
    return {{"Version", uint(menu_version)},
            {"TextDirection", QStringLiteral("ltr")},
            {"Status", QStringLiteral("normal")},
            {"IconThemePath", QStringList()}};
}

// Entries are numbered from 1 in the menu's order; 0 is the menu itself.
std::vector<QAction*> DBusMenu::actions() const {
    // The menu is held by a QPointer, which turns null when the menu is destroyed. The list is
    // then empty, and every id but 0 counts as unknown.
    std::vector<QAction*> found;
    if (menu_)
        for (QAction* a : menu_->actions()) found.push_back(a);
    return found;
}

// Id 0 gives the root's own properties and an unknown id an empty map. With three entries, id 3
// reads index 2 and id 4 finds nothing.
QVariantMap DBusMenu::properties_of(int id) const {
    const auto entries = actions();
    if (id == 0) return layout_of(entries).properties;
    if (id < 1 || std::size_t(id) > entries.size()) return {};
    return entry_properties(entries[std::size_t(id) - 1]);
}

// A click on an entry runs it from the event loop: it may release this very item.
bool DBusMenu::clicked(int id, const QString& event) const {
    // The result tells whether the id exists, not whether anything ran: other events on a known
    // entry are accepted and ignored.
    const auto entries = actions();
    if (id < 1 || std::size_t(id) > entries.size()) return false;
    if (event == QLatin1String("clicked")) {
        // The queued call keeps a guarded pointer, since the action may be deleted before the
        // event loop reaches it.
        QPointer<QAction> action = entries[std::size_t(id) - 1];
        QMetaObject::invokeMethod(
            action.data(),
            [action] {
                if (action) action->trigger();
            },
            Qt::QueuedConnection);
    }
    return true;
}

// Values must be appended in the order and with the types that menu_xml declares for the member's
// outputs. A missing argument reads as an invalid QVariant, hence as 0 or an empty string. For an
// unknown member `out` stays untouched.
bool DBusMenu::call(const QDBusMessage& message, QList<QVariant>& out) const {
    const QString member = message.member();
    const auto args = message.arguments();
    if (member == QLatin1String("GetLayout")) {
        const int parent = args.value(0).toInt();
        MenuNode node = layout_of(actions());
        if (parent != 0) {
            // An entry has no children of its own, so its node is just its id and properties; an
            // unknown id yields a node with an empty map.
            node = {parent, properties_of(parent), {}};
        }
        out << uint(revision_) << QVariant::fromValue(node);
    } else if (member == QLatin1String("GetGroupProperties")) {
        QList<MenuProperties> found;
        // Each requested id gets an element in the reply, an unknown one with an empty map.
        for (int id : qdbus_cast<QList<int>>(args.value(0))) found.append({id, properties_of(id)});
        out << QVariant::fromValue(found);
    } else if (member == QLatin1String("GetProperty")) {
        out << variant_of(properties_of(args.value(0).toInt()).value(args.value(1).toString()));
    } else if (member == QLatin1String("Event")) {
        // Event has no output argument, so the result is dropped and an unknown id goes
        // unreported.
        clicked(args.value(0).toInt(), args.value(1).toString());
    } else if (member == QLatin1String("EventGroup")) {
        QList<int> errors;
        // Being const selects the reading overloads of beginStructure and endStructure; on a
        // non-const argument the writing ones would be chosen.
        const QDBusArgument events = args.value(0).value<QDBusArgument>();
        events.beginArray();
        while (!events.atEnd()) {
            int id = 0;
            QString event;
            QDBusVariant data;
            uint timestamp = 0;
            events.beginStructure();
            // All four fields of (isvu) are read, though only the id and event are used, because a
            // structure is unpacked strictly in order.
            events >> id >> event >> data >> timestamp;
            events.endStructure();
            // An unknown id does not stop the batch: with three entries, events for ids 2 and 9
            // handle 2 and return 9 as the error.
            if (!clicked(id, event)) errors.append(id);
        }
        events.endArray();
        out << QVariant::fromValue(errors);
    } else if (member == QLatin1String("AboutToShow")) {
        out << false;
    } else if (member == QLatin1String("AboutToShowGroup")) {
        // Two lists, in the declared order: updatesNeeded, then idErrors.
        out << QVariant::fromValue(QList<int>()) << QVariant::fromValue(QList<int>());
    } else {
        return false;
    }
    return true;
}

}  // namespace platform::status_notifier
