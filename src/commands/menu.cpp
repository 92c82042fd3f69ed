/*
 * Builds the context menu from the label tables and the timer's own lists, and opens it at the
 * pointer. Each entry's handler calls one FloatingTimer method, and the submenu entries carry
 * their value captured at build time. _build_menu must run before _show_menu and after presets and
 * font_list are filled, since later changes to those lists do not reach the menu.
 */
#include <QFont>
#include <QMenu>
#include <QMouseEvent>
#include <QStringList>
#include <QWidget>

#include <iterator>

#include "app/timer.h"
#include "commands/menu_table.h"

namespace {

QMenu* styled_menu(QWidget* parent, const QString& extra = {}) {
    auto* m = new QMenu(parent);
    QFont f;
    f.setFamilies({std::begin(commands::menu_table::font_families),
                   std::end(commands::menu_table::font_families)});
    f.setPointSize(commands::menu_table::font_points);
    m->setFont(f);
    m->setStyleSheet(QString(commands::menu_table::sheet) + extra);
    m->setTearOffEnabled(false);
    return m;
}

QString entry(const QString& text) {
    return commands::menu_table::entry_indent + text;
}

}  // namespace

void FloatingTimer::_build_menu() {
    namespace t = commands::menu_table;
    menu = styled_menu(root, t::top_sheet);

    // addMenu does not take ownership: the parent given here is what deletes the submenu along
    // with the top menu.
    preset_menu = styled_menu(menu);
    // The seconds are copied into the handler, which runs long after the loop variables are gone.
    for (const auto& [label, seconds] : presets)
        preset_menu->addAction(entry(label), [this, s = seconds] { _start(s); });
    preset_menu->setTitle(t::quick_start);
    menu->addMenu(preset_menu);
    menu->addSeparator();
    menu->addAction(t::custom_input, [this] { _open_custom_input(); });
    menu->addSeparator();
    menu->addAction(t::pause, [this] { _pause(); });
    menu->addAction(t::resume, [this] { _resume(); });
    menu->addAction(t::reset, [this] { _reset(); });
    menu->addSeparator();

    font_menu = styled_menu(menu);
    // The handler keeps the position, not the name, so font_list must keep its order while this
    // menu is in use.
    for (int i = 0; i < font_list.size(); ++i)
        font_menu->addAction(entry(font_list.at(i)), [this, i] { _set_font(i); });
    font_menu->setTitle(t::font);
    menu->addMenu(font_menu);

    outline_menu = styled_menu(menu);
    for (const auto& option : t::outline_options)
        outline_menu->addAction(entry(option.text), [this, w = option.width] { _set_outline(w); });
    outline_menu->setTitle(t::outline);
    menu->addMenu(outline_menu);

    color_menu = styled_menu(menu);
    for (const auto& option : t::colors)
        color_menu->addAction(entry(option.text),
                              [this, c = QString(option.color)] { _set_color(c); });
    color_menu->setTitle(t::color);
    menu->addMenu(color_menu);

    alpha_menu = styled_menu(menu);
    for (int percent : t::opacities)
        alpha_menu->addAction(entry(QString::number(percent) + "%"),
                              [this, percent] { _set_opacity(percent); });
    alpha_menu->setTitle(t::opacity);
    menu->addMenu(alpha_menu);
    menu->addSeparator();

    menu->addAction(t::hide_to_tray, [this] { _hide_to_tray(); });
    menu->addAction(t::quit, [this] { _quit(); });
}

void FloatingTimer::_show_menu(QMouseEvent* event) {
    // popup takes screen coordinates and returns at once; the chosen handler runs later, from the
    // event loop.
    menu->popup(event->globalPosition().toPoint());
}
