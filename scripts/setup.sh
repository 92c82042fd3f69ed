#!/usr/bin/env bash
# Installs what is missing from Debian, builds, and then starts the timer (run), runs every
# test (test), or fuzzes the custom time dialog's field rule (fuzz).
set -euo pipefail

mode=${1:-run}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

build_packages=(cmake g++ pkg-config qt6-base-dev libgl-dev libxcb1-dev libpulse-dev
                libgtest-dev libgmock-dev libbenchmark-dev libxcb-xfixes0-dev)
# Korean, the menu's symbols, and free look-alikes of the Windows digit families.
font_packages=(fonts-nanum fonts-noto-color-emoji fonts-symbola fonts-dejavu-core
               fonts-dejavu-extra fonts-roboto-unhinted fonts-inconsolata fonts-open-sans
               fonts-lato)
test_packages=(xvfb xauth openbox trayer xcompmgr xdotool x11-utils x11-xserver-utils
               g++-mingw-w64-x86-64-win32
               imagemagick python3 python3-xlib desktop-file-utils
               pulseaudio pulseaudio-utils sox dbus-daemon at-spi2-core python3-pyatspi)
# Wayland compositors that the desktop tests start themselves, their screen reader, and a
# StatusNotifier tray with a D-Bus client to read it.
wayland_test_packages=(sway xwayland grim qt6-wayland waybar python3-dbus mutter kwin-wayland)
fuzz_packages=(clang-14 libclang-rt-14-dev)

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

case "$mode" in
    run)
        install_missing "${build_packages[@]}" "${font_packages[@]}"
        build
        exec ./build/release/floating-timer
        ;;
    test)
        install_missing "${build_packages[@]}" "${font_packages[@]}" "${test_packages[@]}" \
            "${wayland_test_packages[@]}"
        build release
        jobs=$(( $(nproc) > 4 ? 4 : $(nproc) ))
        # Unit tests run offscreen; each desktop test starts its own X server and desktop.
        ctest --test-dir build/release --output-on-failure -j "$jobs"
        # Both suites again under AddressSanitizer and UndefinedBehaviorSanitizer: any report
        # ends the program and fails its test.
        build asan
        ctest --preset asan -j "$jobs"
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
        echo "usage: $0 run|test|fuzz [seconds]" >&2
        exit 2
        ;;
esac
