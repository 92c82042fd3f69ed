/*
 * Builds D-Bus calls to the watcher, sends them without blocking and unpacks the replies. A caller
 * makes a message with watcher_call or watcher_property, passes it to ask, and reads the reply in
 * its callback with answer_of. Error replies reach the callback too; answer_of makes them an
 * invalid QVariant, which reads as false or an empty string.
 */
#include "platform/linux/status_notifier_bus.h"

#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QObject>

namespace platform::status_notifier {

QDBusMessage watcher_call(const char* member) {
    return QDBusMessage::createMethodCall(watcher_service, watcher_path, watcher_interface, member);
}

QDBusMessage watcher_property(const char* name) {
    QDBusMessage get =
        QDBusMessage::createMethodCall(watcher_service, watcher_path, properties_interface, "Get");
    get << QString::fromLatin1(watcher_interface) << QString::fromLatin1(name);
    return get;
}

void ask(QDBusConnection& bus, const QDBusMessage& call, QObject* owner,
         std::function<void(const QDBusMessage&)> done) {
    // As parent and as connection context, owner bounds the call: once it is deleted, done never
    // runs.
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
    // Get wraps its value in a variant, other methods may return theirs bare; both come out plain.
    if (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
    return value;
}

QVariant variant_of(const QVariant& value) {
    return QVariant::fromValue(QDBusVariant(value));
}

}  // namespace platform::status_notifier
