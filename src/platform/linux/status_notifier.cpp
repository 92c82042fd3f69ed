#include "platform/status_notifier.h"

#include <QAction>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMenu>
#include <QPointer>
#include <QtEndian>

#include <vector>

namespace {

constexpr const char* watcher_service = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";
constexpr const char* watcher_interface = "org.kde.StatusNotifierWatcher";
constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* item_interface = "org.kde.StatusNotifierItem";
constexpr const char* menu_path = "/MenuBar";
constexpr const char* menu_interface = "com.canonical.dbusmenu";
constexpr const char* properties_interface = "org.freedesktop.DBus.Properties";
constexpr const char* introspectable_interface = "org.freedesktop.DBus.Introspectable";
constexpr int menu_version = 3;
constexpr int bus_timeout_ms = 1000;

// One image of the icon: ARGB32 in network byte order, as the item's IconPixmap has it.
struct Pixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;
};

struct ToolTip {
    QString icon_name;
    QList<Pixmap> pixmaps;
    QString title;
    QString text;
};

// A menu entry and, for the root, the entries beneath it.
struct MenuNode {
    int id = 0;
    QVariantMap properties;
    QList<MenuNode> children;
};

// An entry's id with its properties, as GetGroupProperties answers.
struct MenuProperties {
    int id = 0;
    QVariantMap properties;
};

}  // namespace

Q_DECLARE_METATYPE(Pixmap)
Q_DECLARE_METATYPE(ToolTip)
Q_DECLARE_METATYPE(MenuNode)
Q_DECLARE_METATYPE(MenuProperties)

namespace {

QDBusArgument& operator<<(QDBusArgument& a, const Pixmap& p) {
    a.beginStructure();
    a << p.width << p.height << p.argb;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, Pixmap& p) {
    a.beginStructure();
    a >> p.width >> p.height >> p.argb;
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const ToolTip& t) {
    a.beginStructure();
    a << t.icon_name << t.pixmaps << t.title << t.text;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, ToolTip& t) {
    a.beginStructure();
    a >> t.icon_name >> t.pixmaps >> t.title >> t.text;
    a.endStructure();
    return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const MenuNode& n) {
    a.beginStructure();
    a << n.id << n.properties;
    // The children are variants, each holding a node of its own.
    a.beginArray(qMetaTypeId<QDBusVariant>());
    for (const MenuNode& child : n.children) a << QDBusVariant(QVariant::fromValue(child));
    a.endArray();
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, MenuNode& n) {
    a.beginStructure();
    a >> n.id >> n.properties;
    n.children.clear();
    a.beginArray();
    while (!a.atEnd()) {
        QDBusVariant child;
        a >> child;
        n.children.append(qdbus_cast<MenuNode>(child.variant()));
    }
    a.endArray();
    a.endStructure();
    return a;
}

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

void register_types() {
    static const bool done = [] {
        qDBusRegisterMetaType<Pixmap>();
        qDBusRegisterMetaType<QList<Pixmap>>();
        qDBusRegisterMetaType<ToolTip>();
        qDBusRegisterMetaType<MenuNode>();
        qDBusRegisterMetaType<MenuProperties>();
        qDBusRegisterMetaType<QList<MenuProperties>>();
        return true;
    }();
    (void)done;
}

Pixmap pixmap_of(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    Pixmap p{argb.width(), argb.height(), {}};
    p.argb.resize(qsizetype(argb.width()) * argb.height() * 4);
    auto* out = reinterpret_cast<quint32*>(p.argb.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) *out++ = qToBigEndian(row[x]);
    }
    return p;
}

QVariant variant_of(const QVariant& value) {
    return QVariant::fromValue(QDBusVariant(value));
}

// The interfaces that a D-Bus introspection of our two objects reports.
constexpr const char* item_xml = R"xml(<interface name="org.kde.StatusNotifierItem">
<property name="Category" type="s" access="read"/>
<property name="Id" type="s" access="read"/>
<property name="Title" type="s" access="read"/>
<property name="Status" type="s" access="read"/>
<property name="WindowId" type="i" access="read"/>
<property name="IconName" type="s" access="read"/>
<property name="IconPixmap" type="a(iiay)" access="read"/>
<property name="OverlayIconName" type="s" access="read"/>
<property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
<property name="AttentionIconName" type="s" access="read"/>
<property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
<property name="AttentionMovieName" type="s" access="read"/>
<property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
<property name="ItemIsMenu" type="b" access="read"/>
<property name="Menu" type="o" access="read"/>
<method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
<method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
<method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
<method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
<signal name="NewTitle"/><signal name="NewIcon"/><signal name="NewAttentionIcon"/>
<signal name="NewOverlayIcon"/><signal name="NewToolTip"/>
<signal name="NewStatus"><arg name="status" type="s"/></signal>
</interface>
)xml";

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

// Both objects of one item: the item itself and its menu, answered by hand so that nothing
// here needs generated code.
class Item final : public QDBusVirtualObject {
    Q_OBJECT
  public:
    Item(const QString& name, const QImage& image, const QString& title, QMenu* menu)
        : name_(name), title_(title), pixmap_(pixmap_of(image)), menu_(menu) {}

    QString introspect(const QString& path) const override {
        return QString::fromLatin1(path == QLatin1String(menu_path) ? menu_xml : item_xml);
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
        const QString interface = message.interface();
        const QString member = message.member();
        const bool on_menu = message.path() == QLatin1String(menu_path);
        QList<QVariant> out;
        if (interface == QLatin1String(properties_interface)) {
            const QVariantMap all = on_menu ? menu_properties() : item_properties();
            const auto args = message.arguments();
            if (member == QLatin1String("GetAll")) {
                out << QVariant::fromValue(all);
            } else if (member == QLatin1String("Get") && args.size() == 2 &&
                       all.contains(args.at(1).toString())) {
                out << variant_of(all.value(args.at(1).toString()));
            } else {
                return reply_error(message, bus, "org.freedesktop.DBus.Error.UnknownProperty");
            }
        } else if (on_menu && (interface.isEmpty() || interface == QLatin1String(menu_interface))) {
            if (!menu_call(message, out)) return false;
        } else if (!on_menu &&
                   (interface.isEmpty() || interface == QLatin1String(item_interface))) {
            // A click on the icon itself: the menu is the item's only action.
            if (member != QLatin1String("Activate") && member != QLatin1String("ContextMenu") &&
                member != QLatin1String("SecondaryActivate") && member != QLatin1String("Scroll"))
                return false;
        } else {
            return false;
        }
        bus.send(message.createReply(out));
        return true;
    }

  private:
    QVariantMap item_properties() const {
        const QList<Pixmap> pixmaps{pixmap_};
        return {
            {"Category", QStringLiteral("ApplicationStatus")},
            {"Id", name_},
            {"Title", title_},
            {"Status", QStringLiteral("Active")},
            {"WindowId", 0},
            {"IconName", QString()},
            {"IconPixmap", QVariant::fromValue(pixmaps)},
            {"OverlayIconName", QString()},
            {"OverlayIconPixmap", QVariant::fromValue(QList<Pixmap>())},
            {"AttentionIconName", QString()},
            {"AttentionIconPixmap", QVariant::fromValue(QList<Pixmap>())},
            {"AttentionMovieName", QString()},
            {"ToolTip", QVariant::fromValue(ToolTip{QString(), pixmaps, title_, QString()})},
            {"ItemIsMenu", false},
            {"Menu", QVariant::fromValue(QDBusObjectPath(menu_path))},
        };
    }

    static QVariantMap menu_properties() {
        return {{"Version", uint(menu_version)},
                {"TextDirection", QStringLiteral("ltr")},
                {"Status", QStringLiteral("normal")},
                {"IconThemePath", QStringList()}};
    }

    // Entries are numbered from 1 in the menu's order; 0 is the menu itself.
    std::vector<QAction*> actions() const {
        std::vector<QAction*> found;
        if (menu_)
            for (QAction* a : menu_->actions()) found.push_back(a);
        return found;
    }

    static QVariantMap entry_properties(const QAction* action) {
        if (action->isSeparator()) return {{"type", QStringLiteral("separator")}};
        return {{"label", action->text()},
                {"enabled", action->isEnabled()},
                {"visible", action->isVisible()}};
    }

    MenuNode layout() const {
        MenuNode root{0, {{"children-display", QStringLiteral("submenu")}}, {}};
        const auto entries = actions();
        for (std::size_t i = 0; i < entries.size(); ++i)
            root.children.append({int(i + 1), entry_properties(entries[i]), {}});
        return root;
    }

    QVariantMap properties_of(int id) const {
        if (id == 0) return layout().properties;
        const auto entries = actions();
        if (id < 1 || std::size_t(id) > entries.size()) return {};
        return entry_properties(entries[std::size_t(id) - 1]);
    }

    // A click on an entry runs it from the event loop: it may release this very item.
    bool clicked(int id, const QString& event) const {
        const auto entries = actions();
        if (id < 1 || std::size_t(id) > entries.size()) return false;
        if (event == QLatin1String("clicked")) {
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

    bool menu_call(const QDBusMessage& message, QList<QVariant>& out) const {
        const QString member = message.member();
        const auto args = message.arguments();
        if (member == QLatin1String("GetLayout")) {
            const int parent = args.value(0).toInt();
            MenuNode node = layout();
            if (parent != 0) {
                node = {parent, properties_of(parent), {}};
            }
            out << uint(revision_) << QVariant::fromValue(node);
        } else if (member == QLatin1String("GetGroupProperties")) {
            QList<MenuProperties> found;
            for (int id : qdbus_cast<QList<int>>(args.value(0)))
                found.append({id, properties_of(id)});
            out << QVariant::fromValue(found);
        } else if (member == QLatin1String("GetProperty")) {
            out << variant_of(properties_of(args.value(0).toInt()).value(args.value(1).toString()));
        } else if (member == QLatin1String("Event")) {
            clicked(args.value(0).toInt(), args.value(1).toString());
        } else if (member == QLatin1String("EventGroup")) {
            QList<int> errors;
            const QDBusArgument events = args.value(0).value<QDBusArgument>();
            events.beginArray();
            while (!events.atEnd()) {
                int id = 0;
                QString event;
                QDBusVariant data;
                uint timestamp = 0;
                events.beginStructure();
                events >> id >> event >> data >> timestamp;
                events.endStructure();
                if (!clicked(id, event)) errors.append(id);
            }
            events.endArray();
            out << QVariant::fromValue(errors);
        } else if (member == QLatin1String("AboutToShow")) {
            out << false;
        } else if (member == QLatin1String("AboutToShowGroup")) {
            out << QVariant::fromValue(QList<int>()) << QVariant::fromValue(QList<int>());
        } else {
            return false;
        }
        return true;
    }

    static bool reply_error(const QDBusMessage& message, const QDBusConnection& bus,
                            const char* name) {
        bus.send(message.createErrorReply(QString::fromLatin1(name), message.member()));
        return true;
    }

    QString name_;
    QString title_;
    Pixmap pixmap_;
    QPointer<QMenu> menu_;
    int revision_ = 1;
};

QDBusMessage watcher_call(const char* member) {
    return QDBusMessage::createMethodCall(watcher_service, watcher_path, watcher_interface, member);
}

class StatusNotifierIcon final : public services::TrayIcon {
  public:
    StatusNotifierIcon(const QString& name, const QImage& image, const QString& title,
                       std::unique_ptr<QMenu> menu)
        : bus_(QDBusConnection::sessionBus()),
          menu_(menu.release()),
          item_(new Item(name, image, title, menu_)),
          watcher_(new QDBusServiceWatcher(watcher_service, bus_,
                                           QDBusServiceWatcher::WatchForRegistration)) {
        register_types();
        static int count = 0;
        service_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                       .arg(QCoreApplication::applicationPid())
                       .arg(++count);
        // A tray host that starts anew brings a watcher of its own, which must hear of us.
        QObject::connect(watcher_, &QDBusServiceWatcher::serviceRegistered, watcher_, [this] {
            if (shown_) announce();
        });
    }

    ~StatusNotifierIcon() override {
        hide();
        delete watcher_;
        delete item_;
        // Deleted later: this may run inside one of the menu's own entries.
        if (menu_) menu_->deleteLater();
    }

    void show() override {
        if (shown_) return;
        bus_.registerVirtualObject(item_path, item_);
        bus_.registerVirtualObject(menu_path, item_);
        bus_.registerService(service_);
        shown_ = true;
        announce();
    }

    void hide() override {
        if (!shown_) return;
        shown_ = false;
        // The watcher drops an item whose name leaves the bus.
        bus_.unregisterService(service_);
        bus_.unregisterObject(item_path);
        bus_.unregisterObject(menu_path);
    }

  private:
    void announce() {
        QDBusMessage call = watcher_call("RegisterStatusNotifierItem");
        call << service_;
        bus_.asyncCall(call, bus_timeout_ms);
    }

    QDBusConnection bus_;
    QPointer<QMenu> menu_;
    Item* item_;
    QDBusServiceWatcher* watcher_;
    QString service_;
    bool shown_ = false;
};

}  // namespace

namespace platform {

bool status_notifier_host() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage get =
        QDBusMessage::createMethodCall(watcher_service, watcher_path, properties_interface, "Get");
    get << QString::fromLatin1(watcher_interface)
        << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, bus_timeout_ms);
    return reply.isValid() && reply.value().variant().toBool();
}

std::unique_ptr<services::TrayIcon> make_status_notifier_icon(const QString& name,
                                                              const QImage& image,
                                                              const QString& title,
                                                              std::unique_ptr<QMenu> menu) {
    return std::make_unique<StatusNotifierIcon>(name, image, title, std::move(menu));
}

}  // namespace platform

#include "status_notifier.moc"
