# The Windows build's tests, run under Wine (wine64) from tests/CMakeLists.txt. Each runs in a
# fresh copy of one prefix that the first test boots under the build tree; the last test ends
# every wineserver of those prefixes, also after a failure.

find_program(PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT PYTHON3)
    find_program(PYTHON3 NAMES python3 REQUIRED)
endif()
set(ft_wine_dir ${CMAKE_BINARY_DIR}/wine)
set(ft_wine_template ${ft_wine_dir}/template)
set(ft_rig ${PROJECT_SOURCE_DIR}/tests/desktop)
set(ft_wine ${PYTHON3} -m rig.wine)

add_test(NAME windows.wine_prefix COMMAND ${ft_wine} boot ${ft_wine_template}
    WORKING_DIRECTORY ${ft_rig})
set_tests_properties(windows.wine_prefix PROPERTIES FIXTURES_SETUP wine TIMEOUT 600)
add_test(NAME windows.wine_end COMMAND ${ft_wine} end ${ft_wine_dir} WORKING_DIRECTORY ${ft_rig})
set_tests_properties(windows.wine_end PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 120)

# The unit tests in one process each time (Wine takes a second or more to start a program):
# offscreen, as on Linux; and on Qt's windows platform, with its GDI fonts and native windows,
# on an X desktop of their own (Wine's display driver without one closes no window). Wine passes
# no QT_* variable to a Windows program, so the platform is an argument.
add_test(NAME windows.unit_tests
    COMMAND ${ft_wine} run ${ft_wine_template} ${ft_wine_dir}/unit -- $<TARGET_FILE:unit_tests>
    WORKING_DIRECTORY ${ft_rig})
add_test(NAME windows.unit_tests_windows_platform
    COMMAND ${ft_wine} run-on-x ${ft_wine_template} ${ft_wine_dir}/unit-windows --
        $<TARGET_FILE:unit_tests> -platform windows
    WORKING_DIRECTORY ${ft_rig})
set_tests_properties(windows.unit_tests windows.unit_tests_windows_platform PROPERTIES
    LABELS unit FIXTURES_REQUIRED wine TIMEOUT 600 ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")

# Read a program's version information, and the windows and their texts, as Windows has them,
# for windows_installer.
add_executable(version_info_probe ${ft_rig}/win32/version_info.cpp)
target_link_options(version_info_probe PRIVATE -municode)
target_link_libraries(version_info_probe PRIVATE version)
add_executable(window_texts_probe ${ft_rig}/win32/window_texts.cpp)

# The program on a real X desktop (Xvfb, openbox, xcompmgr, trayer) with real X input, and the
# installer: each a Python test of tests/desktop with a prefix of its own.
foreach(test_name windows_desktop windows_installer)
    add_test(NAME windows.${test_name}
        COMMAND ${PYTHON3} -m unittest -v ${test_name}
        WORKING_DIRECTORY ${ft_rig})
    set_tests_properties(windows.${test_name} PROPERTIES
        LABELS desktop FIXTURES_REQUIRED wine TIMEOUT 600
        ENVIRONMENT "FT_WINE_TEMPLATE=${ft_wine_template};FT_WINE_DIR=${ft_wine_dir};FLOATING_TIMER_EXE=$<TARGET_FILE:floating-timer>;RENDER_DIGITS_EXE=$<TARGET_FILE:render_digits>;FT_SETUP_EXE=${ft_setup};FT_VERSION_PROBE=$<TARGET_FILE:version_info_probe>;FT_WINDOW_TEXTS_PROBE=$<TARGET_FILE:window_texts_probe>;FT_VERSION=${PROJECT_VERSION};FT_NSIS_SCRIPT=${CMAKE_CURRENT_LIST_DIR}/installer.nsi;FT_ICON=${ft_icon};FT_SIGN_CA=$ENV{FT_SIGN_CA};PYTHONDONTWRITEBYTECODE=1")
endforeach()

# The signatures of a signed build, against the certificate that signed it (the test command's
# throwaway one, FT_SIGN_CA); the uninstaller's is checked once installed (windows_installer).
if(DEFINED ENV{FT_SIGN_CA} AND NOT "$ENV{FT_SIGN_CA}" STREQUAL "")
    find_program(OSSLSIGNCODE osslsigncode REQUIRED)
    foreach(signed floating-timer floating-timer-setup)
        add_test(NAME windows.signature.${signed}
            COMMAND ${OSSLSIGNCODE} verify -CAfile $ENV{FT_SIGN_CA}
                -in ${CMAKE_BINARY_DIR}/${signed}.exe)
        set_tests_properties(windows.signature.${signed} PROPERTIES TIMEOUT 60)
    endforeach()
endif()

# What Windows itself knows of the program's windows (their styles, the foreground window),
# which windows_desktop.py reads in the program's own prefix.
enable_language(C)
add_executable(window_probe ${PROJECT_SOURCE_DIR}/windows/probe/window_probe.c)
target_compile_options(window_probe PRIVATE -Wall -Wextra -Werror)
target_link_options(window_probe PRIVATE -municode)
set_property(TEST windows.windows_desktop APPEND PROPERTY ENVIRONMENT
    "FT_WINDOW_PROBE_EXE=$<TARGET_FILE:window_probe>")
