#!/usr/bin/env bash
# Builds the static Qt that the Windows .exe links, from the source of Debian's own qt6-base
# (the version installed, whose moc, rcc and uic it uses), once per cache key, and prints the
# installed prefix on its last line.
#
# The cache folder is $FT_CACHE_DIR/qt-windows/<key>, FT_CACHE_DIR defaulting to
# ~/.cache/floating-timer. The key is the hash of everything the result depends on: the source
# as Debian's signed index names it, our patches, the configure line, the toolchain file, and the
# versions of the cross compiler and of the host Qt. A folder with that key is complete or
# absent (it is renamed into place last); any other key's folder is removed once a new one is
# built. Needs what `setup.sh windows` installs.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${FT_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/floating-timer}/qt-windows
jobs=${FT_QT_JOBS:-$(($(nproc) > 8 ? 8 : $(nproc)))}
mkdir -p "$cache"

say() { echo "windows-qt: $*" >&2; }

# The host Qt's version is the one to build: Qt's cross build runs the host's tools and needs
# them to be of the same release.
version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)

# A private apt for Debian's source index: the machine's own Debian 12 archives (the ones its
# binary packages come from), as deb-src lines, in lists of our own. The system's sources and
# lists stay as they are; the system's apt settings (a proxy) still hold.
apt_dir=$cache/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
apt-get indextargets --format '$(ORIGIN) $(IDENTIFIER) $(REPO_URI) $(RELEASE) $(COMPONENT)' |
    awk '$1 == "Debian" && $2 == "Packages" && $4 ~ /^bookworm(-updates|-security)?$/ {
             print "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] " \
                   $3 " " $4 " " $5 }' | sort -u >"$apt_dir/sources.list.new"
if [ ! -s "$apt_dir/sources.list.new" ]; then
    say "this machine's apt lists no Debian bookworm archive"
    exit 1
fi
mv "$apt_dir/sources.list.new" "$apt_dir/sources.list"
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
    -o "APT::Get::List-Cleanup=1")
apt-get "${apt_opts[@]}" update -q >&2 </dev/null

# apt prints each file of the source package with its size and SHA-256, from the index that
# the archive's signed Release file vouches for.
uris=$(apt-get "${apt_opts[@]}" source --print-uris -q "qt6-base=$version" </dev/null |
    grep "^'") || {
    say "no source of qt6-base $version in the archive"
    exit 1
}

patches=("$here"/windows/qt-patches/*.patch)
toolchain=$here/windows/toolchain.cmake

# Only what the program uses: Core, Gui and Widgets, with the Windows platform and style and the
# offscreen platform the tests use; and Network, which only the unit tests link, as a client of
# the program's pipe that is not the program's own code.
# - tabletevent: the +dfsg tarball has no src/3rdparty/wintab.
# - directwrite with direct2d: GDI's font database hands a colour font (COLR with its palette,
#   as Segoe UI Emoji is) to DirectWrite, which draws its glyphs in colour; every other face
#   stays with GDI. direct2d here is only the check for d2d1.h; direct2d1_1 would add the
#   Direct2D platform, which the program does not use.
# - directwrite3: DirectWrite's own font database, which is not the default and not needed.
configure_line=(
    -release -static -static-runtime
    -xplatform win32-g++
    -nomake examples -nomake tests
    -no-opengl -no-dbus -no-icu -no-feature-vulkan
    -no-feature-sql -no-feature-testlib -no-feature-printsupport -no-feature-concurrent
    -no-feature-xml
    -feature-directwrite -feature-direct2d -no-feature-direct2d1_1 -no-feature-directwrite3
    -no-feature-tabletevent
    -feature-network -feature-localserver
    -no-feature-ssl -no-openssl -no-feature-networkproxy -no-feature-http
    -no-feature-udpsocket -no-feature-dnslookup
    -no-feature-dtls -no-feature-ocsp
    -no-zstd -qt-zlib -qt-pcre -qt-harfbuzz -qt-libpng -qt-freetype -qt-doubleconversion -no-libjpeg
    -qt-host-path /usr
)

key=$(
    {
        echo "$uris"
        for p in "${patches[@]}"; do sha256sum <"$p"; done
        printf '%s\n' "${configure_line[@]}"
        sha256sum <"$toolchain"
        dpkg-query -W -f='${Package} ${Version}\n' g++-mingw-w64-x86-64-posix \
            mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 qt6-base-dev-tools qt6-base-dev
        x86_64-w64-mingw32-g++-posix --version | head -n 1
    } | sha256sum | cut -c1-16
)
prefix=$cache/$key
if [ -d "$prefix" ]; then
    say "cached: $prefix"
    echo "$prefix"
    exit 0
fi
say "building Qt $version for Windows (key $key) with $jobs jobs"

work=$cache/work-$key
rm -rf "$work"
mkdir -p "$work/src"
cd "$work/src"
# apt checks each file against the index's hash as it downloads; dpkg-source checks them again
# against the .dsc, refuses any that differs, and applies Debian's patch series. (The .dsc's
# own signature is not checked: its keyring is a package of its own, and the index that apt
# took the hashes from is signed.)
apt-get "${apt_opts[@]}" source --download-only -q "qt6-base=$version" >&2 </dev/null
dpkg-source -x ./*.dsc qtbase >&2
cd qtbase
for p in "${patches[@]}"; do
    say "applying $(basename "$p")"
    patch -p1 --forward --quiet <"$p" >&2
done

mkdir "$work/build"
cd "$work/build"
"$work/src/qtbase/configure" -prefix "$prefix" "${configure_line[@]}" -- \
    -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >&2 </dev/null
cmake --build . --parallel "$jobs" >&2 </dev/null
# Installed beside the build first and moved into place last, so that the key's folder is
# complete whenever it exists.
DESTDIR=$work/stage cmake --install . >&2 </dev/null
mv "$work/stage$prefix" "$prefix"
cd "$cache"
rm -rf "$work"
for other in "$cache"/*; do
    name=$(basename "$other")
    case "$name" in "$key" | apt) continue ;; esac
    say "removing the stale $name"
    rm -rf "$other"
done
say "built: $prefix"
echo "$prefix"
