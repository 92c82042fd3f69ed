#pragma once

#include <QDBusMessage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <vector>

class QAction;
class QMenu;

// A QMenu's entries as a com.canonical.dbusmenu menu, which the StatusNotifier item offers
// hosts at menu_path; answered by hand so that nothing here needs generated code.
namespace platform::status_notifier {

inline constexpr const char* menu_path = "/MenuBar";
inline constexpr const char* menu_interface = "com.canonical.dbusmenu";

class DBusMenu {
  public:
    explicit DBusMenu(QMenu* menu) : menu_(menu) {}

    // Makes the menu's D-Bus types known; before the first call is answered.
    static void register_types();
    // The interface that a D-Bus introspection of the menu reports.
    static QString introspect();
    // The menu's own properties, as org.freedesktop.DBus.Properties reads them.
    static QVariantMap properties();
    // Answers a call of the menu's interface into `out`; false for a member it does not have.
    bool call(const QDBusMessage& message, QList<QVariant>& out) const;

  private:
    std::vector<QAction*> actions() const;
    QVariantMap properties_of(int id) const;
    bool clicked(int id, const QString& event) const;

    QPointer<QMenu> menu_;
    int revision_ = 1;
};

}  // namespace platform::status_notifier
