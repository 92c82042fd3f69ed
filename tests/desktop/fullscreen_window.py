"""A plain GTK window of one colour that makes itself fullscreen, as a video player does: on
X through _NET_WM_STATE_FULLSCREEN, natively through xdg_toplevel's set_fullscreen (the
route is GDK_BACKEND's). It runs until it is ended. Usage: fullscreen_window.py RRGGBB"""

import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def main():
    # The colour through the theme's style sheet: GTK's own painting, no cairo binding needed.
    css = Gtk.CssProvider()
    css.load_from_data(b"window { background: #%s; }" % sys.argv[1].encode())
    Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), css,
                                             Gtk.STYLE_PROVIDER_PRIORITY_USER)
    window = Gtk.Window(title="Fullscreen video")
    window.connect("destroy", Gtk.main_quit)
    window.fullscreen()
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
