// Which StatusNotifier hosts the session bus has, followed from its signals without waiting on it.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "platform/linux/status_notifier_bus.h"
#include "platform/status_notifier.h"

namespace {

using namespace platform::status_notifier;

constexpr const char* host_prefix = "org.kde.StatusNotifierHost-";
constexpr const char* kded_service = "org.kde.kded5";
constexpr const char* bus_service = "org.freedesktop.DBus";
constexpr const char* bus_path = "/org/freedesktop/DBus";
constexpr const char* bus_interface = "org.freedesktop.DBus";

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

}  // namespace

namespace platform {

std::unique_ptr<StatusNotifierHosts> follow_status_notifier_hosts() {
    return std::make_unique<Hosts>();
}

}  // namespace platform

#include "status_notifier_hosts.moc"
