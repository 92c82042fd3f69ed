"""A real desktop for the timer's desktop tests, one concern a module.

    session   the X session (Xvfb, openbox, trayer, xcompmgr, D-Bus, sound, accessibility bus)
    wayland   what the Wayland sessions share: their unprivileged user, the XWayland
              connection, the base of the headless compositors' sessions
    sway      sway nested in the X session, with waybar's tray
    mutter    mutter headless, with its remote input and its screen cast
    kwin      KWin on its virtual backend, with its fake input and its screenshots
    gnome_shell  GNOME Shell headless on mutter, with its AppIndicator extension
    plasma    Plasma's shell and its panel's tray on KWin
    xfce      the Xfce panel and its tray on the X session
    status_notifier  a session bus's StatusNotifier tray, read as a host reads it
    app       the running program: its window, geometry, state, digits on screen, tray icon
    input     real input: XTEST on an X server, mutter's RemoteDesktop, KWin's fake input
    screen    screenshots as images, colours, reference digits painted by render_digits
    menus     the program's context menu: opening it and picking entries as a user does
    wait      waiting on what can be observed, and holding still where nothing may happen
    processes every process a session starts, ended by its PID whatever happens

Tests import what they use from the module by name:

    from rig.session import Session
    from rig.menus import CUSTOM, choose

    with Session(compositor=True) as s:
        app = s.launch()
        x, y, w, h = app.geometry()
        s.click(x + 10, y + 10, button=3)
"""
