#!/usr/bin/env bash
# Installs what is missing from Debian, builds, and then starts the timer (run), runs every
# test (test), builds the Debian package (deb), installs, runs and removes that package (deb-test),
# fuzzes the custom time dialog's field rule (fuzz), or builds the Windows program and its
# installer (windows).
set -euo pipefail

mode=${1:-run}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

# One package a line: adding one is a one-line change. A fresh Debian 12 machine has only
# what these lists install (apt-get runs without recommends).
build_packages=(
    make
    cmake
    g++
    pkg-config
    qt6-base-dev
    libgl-dev
    libxcb1-dev
    libpulse-dev
    libxcb-xfixes0-dev
    libxcb-shape0-dev
    librsvg2-bin
)
# Only the tests and the benchmarks link these, so the Debian package does not build with them.
test_build_packages=(
    libgtest-dev
    libgmock-dev
    libbenchmark-dev
)
# Korean, the menu's symbols, and free look-alikes of the Windows digit families.
font_packages=(
    fonts-nanum
    fonts-noto-color-emoji
    fonts-symbola
    fonts-dejavu-core
    fonts-dejavu-extra
    fonts-roboto-unhinted
    fonts-inconsolata
    fonts-open-sans
    fonts-lato
)
# What the desktop tests and the benchmarks run: the X server, the desktop around the program,
# the sound server and its tools, the accessibility bus, python3-xlib for /usr/bin/python3,
# ImageMagick and rsvg-convert for the icon, the validator of the desktop entry, and the
# cross compiler of the Windows tone code.
test_packages=(
    xvfb
    xauth
    openbox
    trayer
    xcompmgr
    xdotool
    x11-utils
    x11-xserver-utils
    g++-mingw-w64-x86-64-win32
    imagemagick
    librsvg2-bin
    python3
    python3-xlib
    desktop-file-utils
    pulseaudio
    pulseaudio-utils
    sox
    dbus-daemon
    at-spi2-core
    python3-pyatspi
)
# Wayland compositors that the desktop tests start themselves, their screen reader, a
# StatusNotifier tray with a D-Bus client to read it, and GTK for a fullscreen window of the
# tests' own on either route.
wayland_test_packages=(
    sway
    xwayland
    grim
    qt6-wayland
    waybar
    python3-dbus
    mutter
    kwin-wayland
    pipewire
    wireplumber
    gstreamer1.0-pipewire
    gstreamer1.0-tools
    gir1.2-gtk-3.0
)
# The tray hosts that GNOME, KDE Plasma and Xfce users have, which the desktop tests start
# themselves, and GLib's main loop for the tests' own slow StatusNotifier watcher.
tray_host_test_packages=(
    gnome-shell
    gnome-shell-extension-appindicator
    plasma-desktop
    qtwayland5
    xfce4-panel
    python3-gi
)
# The Windows program: the cross compiler with posix threads (GCC 12's win32 model has no
# std::thread), Ninja, dpkg-dev to fetch and unpack Qt's Debian source, icoutils and
# rsvg-convert for the icon, NSIS for the installer, googletest's sources for the unit tests,
# Wine to run them and the program, and osslsigncode to sign them (with openssl for the test
# command's throwaway certificate).
windows_packages=(
    g++-mingw-w64-x86-64-posix
    ninja-build
    dpkg-dev
    icoutils
    librsvg2-bin
    nsis
    libgtest-dev
    wine64
    osslsigncode
    openssl
)
fuzz_packages=(
    clang-14
    libclang-rt-14-dev
)
# What dpkg-buildpackage and lintian need besides debian/control's Build-Depends.
deb_packages=(
    build-essential
    debhelper
    lintian
)

install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
        "${missing[@]}"
}

build() {
    local preset=${1:-release}
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$(nproc)"
}

# The static Qt for Windows, from its cache when its key matches (scripts/windows-qt.sh).
windows_qt() {
    local prefix
    prefix=$(./scripts/windows-qt.sh | tail -n 1) || return 1
    [ -d "$prefix" ] || return 1
    export FT_QT_WINDOWS=$prefix
}

# Says whether the Windows build signs (windows/windows.cmake reads the same variables).
say_signing() {
    if [ -n "${FT_SIGN_PKCS12:-}" ]; then
        echo "Windows: signing with $FT_SIGN_PKCS12"
    else
        echo "Windows: unsigned (FT_SIGN_PKCS12 names no certificate; see README, On Windows)"
    fi
}

# A code-signing certificate made on the spot for the test command, in a private folder that
# goes when the script ends: the Windows build signs with it and the tests check the signatures
# against it. Its password is random and lives only in a file there; the key is in the clear
# only until it is packed.
throwaway_certificate() {
    sign_dir=$(mktemp -d)
    trap 'rm -rf "$sign_dir"' EXIT
    (
        umask 077
        openssl rand -hex 32 >"$sign_dir/password"
        openssl req -x509 -newkey rsa:3072 -sha256 -days 2 -subj "/CN=floating-timer test" \
            -addext "extendedKeyUsage=codeSigning" -noenc \
            -keyout "$sign_dir/key.pem" -out "$sign_dir/certificate.pem" 2>/dev/null
        openssl pkcs12 -export -inkey "$sign_dir/key.pem" -in "$sign_dir/certificate.pem" \
            -passout "file:$sign_dir/password" \
            -out "$sign_dir/certificate.p12"
        rm -f "$sign_dir/key.pem"
    )
    export FT_SIGN_PKCS12=$sign_dir/certificate.p12
    export FT_SIGN_PASSWORD_FILE=$sign_dir/password
    export FT_SIGN_CA=$sign_dir/certificate.pem
}

# The package is built with what build_packages installs, so each of them (but make and g++,
# which build-essential brings) belongs in debian/control's Build-Depends as well.
check_build_depends() {
    local field missing=()
    field=$(sed -n '/^Build-Depends:/,/^[^ ]/p' debian/control | tr '\n' ' ')
    for p in "${build_packages[@]}"; do
        case "$p" in make | g++) continue ;; esac
        [[ " $field " =~ [\ ,]"$p"[\ ,\(] ]] || missing+=("$p")
    done
    if [ ${#missing[@]} -ne 0 ]; then
        echo "debian/control: Build-Depends lacks ${missing[*]}" >&2
        return 1
    fi
}

# Runs a step and says how long it took, also when it failed (CI sums these up at the end of
# its output).
timed() {
    local name=$1 began=$SECONDS status=0
    shift
    "$@" || status=$?
    echo "setup.sh: $name took $((SECONDS - began)) s"
    return "$status"
}

deb_dir=build/deb

case "$mode" in
    run)
        install_missing "${build_packages[@]}" "${test_build_packages[@]}" \
            "${font_packages[@]}"
        build
        exec ./build/release/floating-timer
        ;;
    test)
        timed packages install_missing "${build_packages[@]}" "${test_build_packages[@]}" \
            "${font_packages[@]}" "${test_packages[@]}" "${wayland_test_packages[@]}" \
            "${tray_host_test_packages[@]}" "${windows_packages[@]}"
        timed "release build" build release
        jobs=$(( $(nproc) > 4 ? 4 : $(nproc) ))
        # Unit tests run offscreen; each desktop test starts its own X server and desktop.
        timed "release tests" ctest --test-dir build/release --output-on-failure -j "$jobs"
        # Both suites again under AddressSanitizer and UndefinedBehaviorSanitizer: any report
        # ends the program and fails its test.
        timed "asan build" build asan
        timed "asan tests" ctest --preset asan -j "$jobs"
        # The Windows program and its installer, signed with a throwaway certificate, and
        # their tests under Wine, the signatures' among them.
        timed "windows qt" windows_qt
        throwaway_certificate
        say_signing
        timed "windows build" build windows
        timed "windows tests" ctest --preset windows -j "$jobs"
        ;;
    windows)
        install_missing "${build_packages[@]}" "${windows_packages[@]}"
        windows_qt
        say_signing
        build windows
        echo "Windows: $here/build/windows/floating-timer.exe"
        echo "         $here/build/windows/floating-timer-setup.exe"
        ;;
    deb)
        # The Debian package, built the Debian way (no tests inside: the test command runs
        # them), into build/deb, then checked by lintian.
        install_missing "${build_packages[@]}" "${deb_packages[@]}"
        check_build_depends
        version=$(dpkg-parsechangelog -S Version)
        rm -rf "$deb_dir"
        case " ${DEB_BUILD_OPTIONS:-} " in
            *" parallel="*) ;;
            *) export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$(nproc)" ;;
        esac
        dpkg-buildpackage -us -uc -b --post-clean
        mkdir -p "$deb_dir"
        # dpkg-buildpackage leaves its results beside the source folder.
        shopt -s nullglob
        mv ../floating-timer{,-dbgsym}_"$version"_*.{deb,buildinfo,changes} "$deb_dir"/
        shopt -u nullglob
        echo "Package: $(ls "$here/$deb_dir"/floating-timer_"$version"_*.deb)"
        echo "lintian:"
        lintian --info "$deb_dir"/floating-timer_"$version"_*.changes
        echo "lintian: no errors"
        ;;
    deb-test)
        # Installs the package built by "deb" with apt-get, sees the installed program on a
        # desktop, then removes the package again: for a machine of its own (CI's fresh root).
        if dpkg-query -W -f='${Status}' floating-timer 2>/dev/null | grep -q "ok installed"; then
            echo "floating-timer is installed already; this would remove it" >&2
            exit 1
        fi
        install_missing "${build_packages[@]}" "${test_build_packages[@]}" \
            "${font_packages[@]}" "${test_packages[@]}"
        build release
        deb=$(ls "$here/$deb_dir"/floating-timer_*.deb)
        cd tests/desktop
        FT_DEB=$deb FT_BUILD_DIR=$here/build/release \
            RENDER_DIGITS=$here/build/release/render_digits PYTHONDONTWRITEBYTECODE=1 \
            /usr/bin/python3 -m unittest -v package_check
        ;;
    fuzz)
        # The dialog's field rule under libFuzzer, for ${2:-60} seconds; not part of the tests.
        install_missing "${build_packages[@]}" "${fuzz_packages[@]}"
        build fuzz
        mkdir -p build/fuzz/corpus
        exec ./build/fuzz/fuzz/fuzz_conversion -max_total_time="${2:-60}" -max_len=64 \
            build/fuzz/corpus
        ;;
    *)
        echo "usage: $0 run|test|deb|deb-test|fuzz [seconds]|windows" >&2
        exit 2
        ;;
esac
