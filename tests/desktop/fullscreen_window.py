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
    # Fullscreen once shown, as a player goes fullscreen when asked: sway 1.7 drops the
    # fullscreen state that an X window carries into its first map now and then, and leaves
    # the window tiled.
    window.connect("map-event", lambda w, _e: w.fullscreen())
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
