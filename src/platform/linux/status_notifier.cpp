#include "platform/status_notifier.h"

#include <QAction>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMenu>
#include <QPointer>
#include <QtEndian>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "platform/linux/dbus_menu.h"
#include "platform/linux/status_notifier_bus.h"

namespace {

using namespace platform::status_notifier;

constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* item_interface = "org.kde.StatusNotifierItem";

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

}  // namespace

Q_DECLARE_METATYPE(Pixmap)
Q_DECLARE_METATYPE(ToolTip)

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

void register_types() {
    static const bool done = [] {
        qDBusRegisterMetaType<Pixmap>();
        qDBusRegisterMetaType<QList<Pixmap>>();
        qDBusRegisterMetaType<ToolTip>();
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

// The interface that a D-Bus introspection of the item reports.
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

// Both objects of one item: the item itself, and its menu, which DBusMenu answers; by hand, so
// that nothing here needs generated code.
class Item final : public QDBusVirtualObject {
    Q_OBJECT
  public:
    Item(const QString& name, const QImage& image, const QString& title, QMenu* menu)
        : name_(name), title_(title), pixmap_(pixmap_of(image)), menu_(menu) {}

    // Called whenever someone reads the item's properties, as a host does to show it.
    std::function<void()> on_read;

    QString introspect(const QString& path) const override {
        return path == QLatin1String(menu_path) ? DBusMenu::introspect()
                                                : QString::fromLatin1(item_xml);
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
        const QString interface = message.interface();
        const QString member = message.member();
        const bool on_menu = message.path() == QLatin1String(menu_path);
        QList<QVariant> out;
        if (interface == QLatin1String(properties_interface)) {
            const QVariantMap all = on_menu ? DBusMenu::properties() : item_properties();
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
            if (!menu_.call(message, out)) return false;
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

    static bool reply_error(const QDBusMessage& message, const QDBusConnection& bus,
                            const char* name) {
        bus.send(message.createErrorReply(QString::fromLatin1(name), message.member()));
        return true;
    }

    QString name_;
    QString title_;
    Pixmap pixmap_;
    DBusMenu menu_;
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
        DBusMenu::register_types();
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

std::unique_ptr<TrayIcon> make_status_notifier_icon(const QString& name, const QImage& image,
                                                    const QString& title,
                                                    std::unique_ptr<QMenu> menu) {
    return std::make_unique<StatusNotifierIcon>(name, image, title, std::move(menu));
}

}  // namespace platform

#include "status_notifier.moc"
