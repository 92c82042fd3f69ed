#include "platform/status_notifier.h"

#include <QAction>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr const char* watcher_service = "org.kde.StatusNotifierWatcher";
constexpr const char* watcher_path = "/StatusNotifierWatcher";
constexpr const char* watcher_interface = "org.kde.StatusNotifierWatcher";
constexpr const char* host_prefix = "org.kde.StatusNotifierHost-";
constexpr const char* kded_service = "org.kde.kded5";
constexpr const char* bus_service = "org.freedesktop.DBus";
constexpr const char* bus_path = "/org/freedesktop/DBus";
constexpr const char* bus_interface = "org.freedesktop.DBus";
constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* item_interface = "org.kde.StatusNotifierItem";
constexpr const char* menu_path = "/MenuBar";
constexpr const char* menu_interface = "com.canonical.dbusmenu";
constexpr const char* properties_interface = "org.freedesktop.DBus.Properties";
constexpr const char* introspectable_interface = "org.freedesktop.DBus.Introspectable";
constexpr int menu_version = 3;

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

    // Called whenever someone reads the item's properties, as a host does to show it.
    std::function<void()> on_read;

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
            if (!on_menu && on_read && args.value(0).toString() == QLatin1String(item_interface))
                on_read();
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

QDBusMessage watcher_property(const char* name) {
    QDBusMessage get =
        QDBusMessage::createMethodCall(watcher_service, watcher_path, properties_interface, "Get");
    get << QString::fromLatin1(watcher_interface) << QString::fromLatin1(name);
    return get;
}

// Sends `call` and hands its answer to `done` on the event loop, unless `owner` is gone by
// then. Never waits: a watcher that answers late or never only delays what it decides.
void ask(QDBusConnection& bus, const QDBusMessage& call, QObject* owner,
         std::function<void(const QDBusMessage&)> done) {
    auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(call), owner);
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, owner,
                     [done = std::move(done)](QDBusPendingCallWatcher* answered) {
                         answered->deleteLater();
                         done(answered->reply());
                     });
}

QVariant answer_of(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    QVariant value = reply.arguments().constFirst();
    if (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
    return value;
}

// The hosts and the watcher as the bus tells of them: the hosts' own names, followed with
// NameOwnerChanged, and the watcher's word with its host signals. KDE's hosts always own a
// host name, and its watcher, a module of kded5, goes on saying that a host is registered
// once Plasma's panel has quit: its word counts for nothing. GNOME's AppIndicator extension
// gives nothing but its word: there the watcher is the host and owns no host name. Any other
// watcher's word lasts until a host leaves.
class Hosts final : public QObject, public platform::StatusNotifierHosts {
    Q_OBJECT
  public:
    Hosts() : bus_(QDBusConnection::sessionBus()) {
        if (!bus_.isConnected()) return;
        bus_.connect(bus_service, bus_path, bus_interface, "NameOwnerChanged", this,
                     SLOT(owner_changed(QString, QString, QString)));
        // From whoever sends them on the watcher's path: asking the bus who owns the
        // watcher's name first would wait on it.
        bus_.connect(QString(), watcher_path, watcher_interface, "StatusNotifierHostRegistered",
                     this, SLOT(host_registered()));
        bus_.connect(QString(), watcher_path, watcher_interface, "StatusNotifierHostUnregistered",
                     this, SLOT(host_unregistered()));
        ask(bus_, bus_call("ListNames"), this, [this](const QDBusMessage& reply) {
            for (const QString& name : answer_of(reply).toStringList())
                if (name.startsWith(QLatin1String(host_prefix)) && !changed_.contains(name))
                    host_names_.insert(name);
        });
        ask_owner(watcher_service, watcher_owner_, [this] { ask_watcher(); });
        ask_owner(kded_service, kded_owner_, [] {});
    }

    bool host() const override {
        return !host_names_.isEmpty() || (watcher_says_host_ && watcher_owner_ != kded_owner_);
    }
    bool watcher() const override { return !watcher_owner_.isEmpty(); }

  private slots:
    void owner_changed(const QString& name, const QString&, const QString& owner) {
        changed_.insert(name);
        if (name.startsWith(QLatin1String(host_prefix))) {
            if (owner.isEmpty()) {
                host_names_.remove(name);
                forget_watchers_word();
            } else {
                host_names_.insert(name);
            }
        } else if (name == QLatin1String(watcher_service)) {
            watcher_owner_ = owner;
            forget_watchers_word();
            if (!owner.isEmpty()) ask_watcher();
        } else if (name == QLatin1String(kded_service)) {
            kded_owner_ = owner;
        }
    }
    void host_registered() { ask_watcher(); }
    void host_unregistered() { forget_watchers_word(); }

  private:
    static QDBusMessage bus_call(const char* member) {
        return QDBusMessage::createMethodCall(bus_service, bus_path, bus_interface, member);
    }

    // The first owner of `name`, unless NameOwnerChanged has told of a later one meanwhile.
    void ask_owner(const char* name, QString& owner, std::function<void()> then) {
        QDBusMessage call = bus_call("GetNameOwner");
        call << QString::fromLatin1(name);
        ask(bus_, call, this, [this, name, &owner, then](const QDBusMessage& reply) {
            if (changed_.contains(QLatin1String(name))) return;
            owner = answer_of(reply).toString();
            if (!owner.isEmpty()) then();
        });
    }

    void ask_watcher() {
        const int asked = ++question_;
        ask(bus_, watcher_property("IsStatusNotifierHostRegistered"), this,
            [this, asked](const QDBusMessage& reply) {
                if (asked == question_) watcher_says_host_ = answer_of(reply).toBool();
            });
    }

    // Also drops any answer still on its way: it was given before the change.
    void forget_watchers_word() {
        ++question_;
        watcher_says_host_ = false;
    }

    QDBusConnection bus_;
    QSet<QString> host_names_;
    QString watcher_owner_;
    QString kded_owner_;
    bool watcher_says_host_ = false;
    int question_ = 0;
    QSet<QString> changed_;  // names whose owner NameOwnerChanged has told of
};

// One icon: its item on a bus connection of its own, registered by its object path. Hosts
// then follow the item by the connection's unique name, which leaves the bus the moment the
// icon is hidden; a well-known name of the item's would make GNOME's extension follow that
// name too, and its first answer can race the extension's own look-up and lose the icon.
// The icon is taken once the watcher lists the item and someone has read it: a watcher lists
// what it is sent, host or no host (kded5 without Plasma's panel), and a host that drops an
// item takes it off the list.
class StatusNotifierIcon final : public QObject, public platform::TrayIcon {
    Q_OBJECT
  public:
    StatusNotifierIcon(const QString& name, const QImage& image, const QString& title,
                       std::unique_ptr<QMenu> menu)
        : menu_(menu.release()), item_(new Item(name, image, title, menu_)) {
        register_types();
        item_->on_read = [this] { read_ = true; };
    }

    ~StatusNotifierIcon() override {
        hide();
        delete item_;
        // Deleted later: this may run inside one of the menu's own entries.
        if (menu_) menu_->deleteLater();
    }

    void show() override {
        if (bus_) return;
        static int count = 0;
        connection_ = QStringLiteral("floating-timer-tray-%1").arg(++count);
        bus_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection_));
        if (!bus_->isConnected()) return;  // never taken, so the window comes back
        unique_name_ = bus_->baseService();
        bus_->registerVirtualObject(item_path, item_);
        bus_->registerVirtualObject(menu_path, item_);
        bus_->connect(QString(), watcher_path, watcher_interface, "StatusNotifierItemRegistered",
                      this, SLOT(item_registered(QString)));
        bus_->connect(QString(), watcher_path, watcher_interface, "StatusNotifierItemUnregistered",
                      this, SLOT(item_unregistered(QString)));
        // A watcher that starts anew (a tray host restarting) must hear of us.
        watcher_ = new QDBusServiceWatcher(watcher_service, *bus_,
                                           QDBusServiceWatcher::WatchForOwnerChange, this);
        QObject::connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                         [this](const QString&, const QString&, const QString& owner) {
                             listed_ = read_ = false;
                             if (!owner.isEmpty()) announce();
                         });
        announce();
    }

    void hide() override {
        if (!bus_) return;
        ++question_;
        listed_ = read_ = false;
        delete watcher_;
        watcher_ = nullptr;
        bus_->unregisterObject(item_path);
        bus_->unregisterObject(menu_path);
        bus_.reset();
        // Our unique name leaves the bus with the connection: every watcher drops the item.
        QDBusConnection::disconnectFromBus(connection_);
    }

    bool taken() const override { return listed_ && read_; }

  private slots:
    void item_registered(const QString& entry) {
        if (ours(entry)) listed_ = true;
    }
    void item_unregistered(const QString& entry) {
        if (ours(entry)) listed_ = false;
    }

  private:
    void announce() {
        QDBusMessage call = watcher_call("RegisterStatusNotifierItem");
        call << QString::fromLatin1(item_path);
        const int asked = ++question_;
        // Once the watcher has said yes, its list says whether it kept the item.
        ask(*bus_, call, this, [this, asked](const QDBusMessage& reply) {
            if (asked != question_ || reply.type() != QDBusMessage::ReplyMessage) return;
            ask(*bus_, watcher_property("RegisteredStatusNotifierItems"), this,
                [this, asked](const QDBusMessage& listed) {
                    if (asked != question_) return;
                    const QStringList items = answer_of(listed).toStringList();
                    listed_ = std::any_of(items.begin(), items.end(),
                                          [this](const QString& entry) { return ours(entry); });
                });
        });
    }

    // Watchers list an item by its bus name and path, as "name/path" (KDE, waybar) or
    // "name@path" (GNOME's extension).
    bool ours(const QString& entry) const {
        if (unique_name_.isEmpty() || !entry.startsWith(unique_name_)) return false;
        const QString rest = entry.mid(unique_name_.size());
        return rest.isEmpty() || rest == QLatin1String(item_path) ||
               rest == QLatin1Char('@') + QLatin1String(item_path);
    }

    QPointer<QMenu> menu_;
    Item* item_;
    QString connection_;
    std::unique_ptr<QDBusConnection> bus_;
    QString unique_name_;
    QDBusServiceWatcher* watcher_ = nullptr;
    int question_ = 0;
    bool listed_ = false;
    bool read_ = false;
};

}  // namespace

namespace platform {

std::unique_ptr<StatusNotifierHosts> follow_status_notifier_hosts() {
    return std::make_unique<Hosts>();
}

std::unique_ptr<TrayIcon> make_status_notifier_icon(const QString& name, const QImage& image,
                                                    const QString& title,
                                                    std::unique_ptr<QMenu> menu) {
    return std::make_unique<StatusNotifierIcon>(name, image, title, std::move(menu));
}

}  // namespace platform

#include "status_notifier.moc"
