# Which folder of src/platform/ implements its headers for the system built for. Each header
# src/platform/<name>.h is defined by <folder>/<name>.cpp; none/ is the fallback wherever a
# system has no implementation of its own.
#
# A new platform header src/platform/<name>.h needs:
# - an entry in ft_platform_headers below;
# - a line ${dir}/${ft_<part>}/<name>.cpp in ft_add_platform, with the part that chooses it;
# - a stub none/<name>.cpp, which every system without its own gets and which
#   floating-timer-fallback links;
# - a file <name>.cpp in each folder that the part can choose (x11/, xdg/, linux/, windows/).
# Like everything under src/platform/, these include only Qt, the system and src/platform/
# itself (the test command checks it).

set(ft_platform_headers
    src/platform/activation.h
    src/platform/compositor.h
    src/platform/fonts.h
    src/platform/heap.h
    src/platform/hit_test.h
    src/platform/instance.h
    src/platform/session.h
    src/platform/pointer_stand_in.h
    src/platform/sound_server.h
    src/platform/status_notifier.h
    src/platform/sticky.h
    src/platform/taskbar.h
    src/platform/tone.h
    src/platform/tray_window.h
    src/platform/window_shape.h)

# The desktops of X11 and Wayland: Linux and the BSDs.
if(UNIX AND NOT APPLE)
    set(ft_window_system x11)
    # X11 or Wayland sessions, told apart by the freedesktop (XDG) session's variables.
    set(ft_session xdg)
    pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-xfixes xcb-shape)
else()
    set(ft_window_system none)
    set(ft_session none)
endif()
# PulseAudio's sound server and the freedesktop StatusNotifier tray, as Linux desktops run them.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(ft_desktop linux)
    find_package(Qt6 REQUIRED COMPONENTS DBus)
    # Only libpulse's headers: the alarm loads the library itself when it first plays.
    pkg_check_modules(PULSE_SIMPLE REQUIRED libpulse-simple)
else()
    set(ft_desktop none)
endif()
# Windows: its tone generator, its never activated and tool windows, its layered windows' hit-testing and its fonts.
if(WIN32)
    set(ft_windows windows)
else()
    set(ft_windows none)
endif()

# Adds the platform code to `target`: the folders chosen above, or with FALLBACK every one
# from none/, which shows that a system with nothing of its own still builds.
function(ft_add_platform target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "FALLBACK" "" "")
    if(arg_FALLBACK)
        foreach(part window_system session desktop windows)
            set(ft_${part} none)
        endforeach()
    endif()
    set(dir ${PROJECT_SOURCE_DIR}/src/platform)
    # The taskbar is the window system's business on X11, and Windows' own on Windows.
    set(taskbar ${ft_window_system})
    # The meeting point of one timer per session is Windows' own too: the installer finds it.
    set(instance ${ft_desktop})
    if(ft_windows STREQUAL "windows")
        set(taskbar windows)
        set(instance windows)
    endif()
    # How the timers talk there: the system's own (linux/, windows/), else Qt's local sockets.
    set(meeting ${instance})
    target_sources(${target} PRIVATE
        ${dir}/${ft_window_system}/compositor.cpp
        ${dir}/${ft_window_system}/sticky.cpp
        ${dir}/${taskbar}/taskbar.cpp
        ${dir}/${ft_window_system}/tray_window.cpp
        ${dir}/${ft_window_system}/window_shape.cpp
        ${dir}/${ft_window_system}/pointer_stand_in.cpp
        ${dir}/${ft_session}/session.cpp
        ${dir}/${instance}/instance.cpp
        ${dir}/${meeting}/meeting.cpp
        ${dir}/${ft_desktop}/heap.cpp
        ${dir}/${ft_desktop}/sound_server.cpp
        ${dir}/${ft_desktop}/status_notifier.cpp
        ${dir}/${ft_windows}/activation.cpp
        ${dir}/${ft_windows}/tone.cpp
        ${dir}/${ft_windows}/hit_test.cpp
        ${dir}/${ft_windows}/fonts.cpp)
    if(meeting STREQUAL "windows")
        target_sources(${target} PRIVATE ${dir}/windows/user_sid.h)
    endif()
    list(TRANSFORM ft_platform_headers PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE headers)
    target_sources(${target} PRIVATE ${headers})
    if(ft_window_system STREQUAL "x11")
        target_sources(${target} PRIVATE ${dir}/x11/connection.cpp ${dir}/x11/connection.h)
        target_link_libraries(${target} PRIVATE PkgConfig::XCB)
    endif()
    if(ft_desktop STREQUAL "linux")
        # The StatusNotifier item's menu, the hosts' follower, and what the three share.
        target_sources(${target} PRIVATE
            ${dir}/linux/dbus_menu.cpp
            ${dir}/linux/dbus_menu.h
            ${dir}/linux/status_notifier_bus.cpp
            ${dir}/linux/status_notifier_bus.h
            ${dir}/linux/status_notifier_hosts.cpp)
        target_include_directories(${target} PRIVATE ${PULSE_SIMPLE_INCLUDE_DIRS})
        target_link_libraries(${target} PRIVATE Qt6::DBus ${CMAKE_DL_LIBS})
    endif()
    if(meeting STREQUAL "none")
        # Qt's local sockets, for the meeting point's talk (none/meeting.cpp).
        target_link_libraries(${target} PRIVATE Qt6::Network)
    endif()
endfunction()
