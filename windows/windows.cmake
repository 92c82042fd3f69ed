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

# The copyright line is the Debian package's, and its holder, the project, is the company that
# the version information and the Apps entry name; in Korean where the user reads it.
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/copyright ft_copyright REGEX "^Copyright: "
    LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright: +" "" FT_COPYRIGHT "${ft_copyright}")
string(REGEX REPLACE "^[0-9, -]+ +" "" FT_COMPANY "${FT_COPYRIGHT}")
string(REGEX REPLACE "^([0-9, -]+) +.*$" "\\1" ft_years "${FT_COPYRIGHT}")
set(FT_NAME_KO "플로팅 타이머")
set(FT_COMPANY_KO "플로팅 타이머 프로젝트")
set(FT_COPYRIGHT_KO "${ft_years} ${FT_COMPANY_KO}")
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

# Signing: the program, the uninstaller and the installer, each as it is written, when
# FT_SIGN_PKCS12 names a PKCS#12 certificate and FT_SIGN_PASSWORD_FILE a file with its
# password (read at configure time; scripts/setup.sh configures on every run). A change of
# either, or of the certificate, links the program again, and so signs everything again.
set(ft_sign_p12 "$ENV{FT_SIGN_PKCS12}")
set(ft_sign_password "$ENV{FT_SIGN_PASSWORD_FILE}")
set(ft_sign_stamp ${CMAKE_CURRENT_BINARY_DIR}/signing.stamp)
set(ft_nsis_sign)
if(ft_sign_p12)
    if(NOT EXISTS "${ft_sign_p12}" OR NOT EXISTS "${ft_sign_password}")
        message(FATAL_ERROR "Signing: FT_SIGN_PKCS12 (${ft_sign_p12}) and "
            "FT_SIGN_PASSWORD_FILE (${ft_sign_password}) must both name readable files")
    endif()
    find_program(OSSLSIGNCODE osslsigncode REQUIRED)
    file(SHA256 "${ft_sign_p12}" ft_sign_hash)
    file(CONFIGURE OUTPUT ${ft_sign_stamp} CONTENT "${ft_sign_p12} ${ft_sign_hash}\n")
    set(ft_sign ${CMAKE_CURRENT_LIST_DIR}/sign.sh "${ft_sign_p12}" "${ft_sign_password}")
    add_custom_command(TARGET floating-timer POST_BUILD
        COMMAND ${ft_sign} $<TARGET_FILE:floating-timer> VERBATIM)
    set(ft_nsis_sign "-DSIGN=\"${CMAKE_CURRENT_LIST_DIR}/sign.sh\" \"${ft_sign_p12}\" \"${ft_sign_password}\" \"%1\"")
    message(STATUS "Signing the program, the uninstaller and the installer with ${ft_sign_p12}")
else()
    file(CONFIGURE OUTPUT ${ft_sign_stamp} CONTENT "unsigned\n")
    message(STATUS "Not signing: FT_SIGN_PKCS12 names no certificate; the program, the "
        "uninstaller and the installer are left unsigned")
endif()
set_property(TARGET floating-timer APPEND PROPERTY LINK_DEPENDS ${ft_sign_stamp})

# The installer: floating-timer-setup.exe beside the program.
find_program(MAKENSIS makensis REQUIRED)
set(ft_setup ${CMAKE_CURRENT_BINARY_DIR}/floating-timer-setup.exe)
add_custom_command(OUTPUT ${ft_setup}
    COMMAND ${MAKENSIS} -V2 -INPUTCHARSET UTF8 -DVERSION=${PROJECT_VERSION}
        -DVERSION_QUAD=${FT_VERSION_QUAD} "-DCOPYRIGHT_KO=© ${FT_COPYRIGHT_KO}"
        "-DCOMPANY_KO=${FT_COMPANY_KO}" ${ft_nsis_sign}
        -DEXE=$<TARGET_FILE:floating-timer> -DICON=${ft_icon}
        -DOUT=${ft_setup} ${CMAKE_CURRENT_LIST_DIR}/installer.nsi
    DEPENDS floating-timer ${ft_icon} ${CMAKE_CURRENT_LIST_DIR}/installer.nsi
        ${CMAKE_CURRENT_LIST_DIR}/sign.sh ${ft_sign_stamp} VERBATIM)
add_custom_target(installer ALL DEPENDS ${ft_setup})
