#!/usr/bin/env bash
# Builds the Debian package tollvane_<version>_<arch>.deb:
#   scripts/make-deb.sh [BUILD_DIR [OUT_DIR]]     (build-deb and build by default)
# BUILD_DIR is configured for /usr with Debian's compiler and linker flags
# (dpkg-buildflags: hardening, fortified functions, RELRO), without the tests
# or the sanitizers, and built. Its install tree, stripped, with compressed
# man pages, the copyright and the changelog, is packed with dpkg-deb; the
# package depends on the shared libraries the programs link, as
# dpkg-shlibdeps finds them. The package's path is printed last.
# TV_JOBS sets the build's parallel jobs (default: the number of cores).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-build-deb}"
OUT="${2:-build}"
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
case "$OUT" in /*) ;; *) OUT="$ROOT/$OUT" ;; esac
JOBS="${TV_JOBS:-$(nproc)}"
# The maintainer: DEBFULLNAME and DEBEMAIL, as Debian's tools take them,
# or else the Maintainer field of debian/control.
if [ -n "${DEBFULLNAME:-}" ] && [ -n "${DEBEMAIL:-}" ]; then
    MAINTAINER="$DEBFULLNAME <$DEBEMAIL>"
else
    MAINTAINER="$(sed -n 's/^Maintainer: *//p' "$ROOT/debian/control")"
fi

for tool in dpkg-deb dpkg-shlibdeps dpkg-buildflags dpkg-architecture cmake; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "make-deb: $tool is missing (apt-get install dpkg-dev cmake)" >&2
        exit 1
    fi
done

cd "$ROOT"
VERSION="$(sed -n 's/^project(Tollvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
if [ -z "$VERSION" ]; then
    echo "make-deb: no version in CMakeLists.txt's project()" >&2
    exit 1
fi
if ! head -1 debian/changelog | grep -qF "tollvane ($VERSION)"; then
    echo "make-deb: debian/changelog does not start with version $VERSION" >&2
    exit 1
fi
ARCH="$(dpkg-architecture -qDEB_HOST_ARCH)"

# A reproducible build: every time stamp is the changelog's date unless
# SOURCE_DATE_EPOCH says otherwise, and no build path reaches the programs.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH="$(date -d "$(sed -n 's/^ -- .*>  //p' debian/changelog | head -1)" +%s)"
fi
export SOURCE_DATE_EPOCH

# Debian's flags, the way a Debian build of a CMake project passes them.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
CXXFLAGS+=" -ffile-prefix-map=$ROOT=. -ffile-prefix-map=$BUILD=."
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
GEN=()
command -v ninja >/dev/null 2>&1 && [ ! -f "$BUILD/Makefile" ] && GEN=(-G Ninja)
cmake -S "$ROOT" -B "$BUILD" "${GEN[@]}" -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_INSTALL_PREFIX=/usr -DTV_TESTS=OFF -DTV_BENCH=OFF -DTV_SANITIZE=OFF -DTV_LINK=runtime \
    -DTV_WERROR=OFF -DTV_SOURCE_SHARE_FALLBACK=OFF "-DCMAKE_CXX_FLAGS=$CXXFLAGS" "-DCMAKE_EXE_LINKER_FLAGS=$LDFLAGS" \
    >/dev/null
cmake --build "$BUILD" -j "$JOBS"

PKG="$BUILD/debian/tollvane"
rm -rf "$PKG"
DESTDIR="$PKG" cmake --install "$BUILD" >/dev/null
# Stripped as Debian's own packages are: no symbols, no compiler notes.
for prog in "$PKG"/usr/bin/*; do
    strip --strip-unneeded --remove-section=.comment --remove-section=.note "$prog"
done

DOC="$PKG/usr/share/doc/tollvane"
mkdir -p "$DOC"
cp debian/copyright "$DOC/copyright"
gzip -9n <debian/changelog >"$DOC/changelog.gz"
# Documentation compressed as Debian's policy asks (the README, the man pages).
gzip -9n "$DOC/README.md"
find "$PKG/usr/share/man" -type f ! -name '*.gz' -exec gzip -9n {} +
# The sysop's examples: the telnet-door scripts, a guest configuration, each
# BBS's entry, the systemd units and the logrotate file.
mkdir -p "$DOC/examples"
cp -r packaging/examples/. "$DOC/examples/"
# The logrotate file for the usual game directory, a configuration file of
# the package's own.
mkdir -p "$PKG/etc/logrotate.d"
cp packaging/examples/logrotate "$PKG/etc/logrotate.d/tollvane"

# Owner root (dpkg-deb --root-owner-group), the usual modes whatever the umask.
find "$PKG" -type d -exec chmod 0755 {} +
find "$PKG" -type f -exec chmod 0644 {} +
chmod 0755 "$PKG"/usr/bin/*

# The shared libraries the programs link, as dpkg-shlibdeps finds them from
# a Debian source layout: debian/control beside the package's tree, whose
# root holds DEBIAN/.
mkdir -p "$PKG/DEBIAN"
chmod 0755 "$PKG/DEBIAN"
printf 'Source: tollvane\n\nPackage: tollvane\nArchitecture: any\n' >"$BUILD/debian/control"
DEPENDS="$(cd "$BUILD" && dpkg-shlibdeps -O debian/tollvane/usr/bin/* |
    sed -n 's/^shlibs:Depends=//p')"
if [ -z "$DEPENDS" ]; then
    echo "make-deb: dpkg-shlibdeps found no dependencies" >&2
    exit 1
fi

# The description is the binary package's in debian/control (the source
# package's too).
DESCRIPTION="$(sed -n '/^Package: tollvane$/,$p' debian/control | sed -n '/^Description:/,$p')"

mkdir -p "$PKG/DEBIAN"
(cd "$PKG" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$PKG/DEBIAN/md5sums"
echo /etc/logrotate.d/tollvane >"$PKG/DEBIAN/conffiles"
chmod 0644 "$PKG/DEBIAN/md5sums" "$PKG/DEBIAN/conffiles"
SIZE="$(du -sk --exclude=DEBIAN "$PKG" | cut -f1)"
cat >"$PKG/DEBIAN/control" <<EOF
Package: tollvane
Version: $VERSION
Architecture: $ARCH
Maintainer: $MAINTAINER
Installed-Size: $SIZE
Depends: $DEPENDS
Section: comm
Priority: optional
$DESCRIPTION
EOF
chmod 0644 "$PKG/DEBIAN/control"

# Every file dated SOURCE_DATE_EPOCH (dpkg-deb dates the archive members
# by it and sorts the names).
find "$PKG" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +

mkdir -p "$OUT"
DEB="$OUT/tollvane_${VERSION}_${ARCH}.deb"
dpkg-deb --root-owner-group -Zxz --build "$PKG" "$DEB" >/dev/null
echo "$DEB"
