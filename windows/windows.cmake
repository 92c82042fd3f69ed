# The Windows program as its users get it: one GUI .exe (no console) with the compiler's
# runtime linked in (Windows has no libgcc_s_seh-1.dll or libstdc++-6.dll), stripped, with its
# icon, version information and manifest; and the per-user installer around it.

set_target_properties(floating-timer PROPERTIES WIN32_EXECUTABLE ON)
target_link_options(floating-timer PRIVATE -s)

# The clock face of data/floating-timer.svg at the sizes Windows picks from, 16 to 256 pixels.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ICOTOOL icotool REQUIRED)
set(ft_icon ${CMAKE_CURRENT_BINARY_DIR}/floating-timer.ico)
set(ft_icon_pngs)
foreach(px 16 20 24 32 40 48 64 128 256)
    set(png ${CMAKE_CURRENT_BINARY_DIR}/icon/${px}.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icon
        COMMAND ${RSVG_CONVERT} -w ${px} -h ${px} -o ${png} ${PROJECT_SOURCE_DIR}/data/floating-timer.svg
        DEPENDS ${PROJECT_SOURCE_DIR}/data/floating-timer.svg VERBATIM)
    list(APPEND ft_icon_pngs ${png})
endforeach()
# The largest is stored as PNG, as Windows Vista and later read it; the others as bitmaps.
list(POP_BACK ft_icon_pngs ft_icon_256)
add_custom_command(OUTPUT ${ft_icon}
    COMMAND ${ICOTOOL} -c -o ${ft_icon} ${ft_icon_pngs} -r ${ft_icon_256}
    DEPENDS ${ft_icon_pngs} ${ft_icon_256} VERBATIM)

# The copyright line is the Debian package's.
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/copyright ft_copyright REGEX "^Copyright: "
    LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright: +" "" FT_COPYRIGHT "${ft_copyright}")
set(FT_ICON ${ft_icon})
set(FT_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/floating-timer.manifest)
set(FT_VERSION_QUAD ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
set(FT_VERSION_COMMAS
    ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0)
configure_file(${CMAKE_CURRENT_LIST_DIR}/floating-timer.manifest ${FT_MANIFEST} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/floating-timer.rc.in
    ${CMAKE_CURRENT_BINARY_DIR}/floating-timer.rc @ONLY)
enable_language(RC)
target_sources(floating-timer PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/floating-timer.rc)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/floating-timer.rc PROPERTIES
    OBJECT_DEPENDS "${ft_icon};${FT_MANIFEST}")

# The installer: floating-timer-setup.exe beside the program.
find_program(MAKENSIS makensis REQUIRED)
set(ft_setup ${CMAKE_CURRENT_BINARY_DIR}/floating-timer-setup.exe)
add_custom_command(OUTPUT ${ft_setup}
    COMMAND ${MAKENSIS} -V2 -INPUTCHARSET UTF8 -DVERSION=${PROJECT_VERSION}
        -DVERSION_QUAD=${FT_VERSION_QUAD} "-DCOPYRIGHT=© ${FT_COPYRIGHT}"
        -DEXE=$<TARGET_FILE:floating-timer> -DICON=${ft_icon}
        -DOUT=${ft_setup} ${CMAKE_CURRENT_LIST_DIR}/installer.nsi
    DEPENDS floating-timer ${ft_icon} ${CMAKE_CURRENT_LIST_DIR}/installer.nsi VERBATIM)
add_custom_target(installer ALL DEPENDS ${ft_setup})
