#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariant>

#include <functional>

class QObject;

// What the StatusNotifier item, its menu and the hosts' follower share: the watcher's and the
// bus's names, and asking the bus without waiting on it.
namespace platform::status_notifier {

inline constexpr const char* watcher_service = "org.kde.StatusNotifierWatcher";
inline constexpr const char* watcher_path = "/StatusNotifierWatcher";
inline constexpr const char* watcher_interface = "org.kde.StatusNotifierWatcher";
inline constexpr const char* properties_interface = "org.freedesktop.DBus.Properties";

QDBusMessage watcher_call(const char* member);
QDBusMessage watcher_property(const char* name);

// Sends `call` and hands its answer to `done` on the event loop, unless `owner` is gone by
// then. Never waits: a watcher that answers late or never only delays what it decides.
void ask(QDBusConnection& bus, const QDBusMessage& call, QObject* owner,
         std::function<void(const QDBusMessage&)> done);

// The first value of an answer, out of its variant; nothing for an error.
QVariant answer_of(const QDBusMessage& reply);

// `value` as a D-Bus variant, as properties are sent.
QVariant variant_of(const QVariant& value);

}  // namespace platform::status_notifier
