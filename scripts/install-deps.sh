#!/usr/bin/env bash
# Installs the Debian 12 packages that one kind of work needs, if any is
# missing:
#   scripts/install-deps.sh build     compile the programs (make build, demo, install)
#   scripts/install-deps.sh bench     build, plus Google Benchmark (make bench)
#   scripts/install-deps.sh package   build, plus the Debian packaging tools (make deb,
#                                     dpkg-buildpackage)
#   scripts/install-deps.sh test      everything the tests use (make test): the
#                                     build and package sets, the test libraries,
#                                     the fuzzer's compiler and the tools the
#                                     end-to-end tests run
# Several sets may be named at once. Run as root it installs them with
# apt-get; otherwise it prints the apt-get line to run and ends with 1.
set -euo pipefail

BUILD=(cmake ninja-build g++ make pkg-config libncurses-dev)
BENCH=(libbenchmark-dev strace faketime)
PACKAGE=(dpkg-dev debhelper man-db lintian)
# chromium: the tests render tlvn-stats' HTML page in it, headless.
TEST=(libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev faketime socat clang strace
      debootstrap debian-archive-keyring python3 chromium)

[ $# -gt 0 ] || set -- build
PKGS=()
# The test set keeps apt's recommended packages (clang's fuzzer and sanitizer
# runtimes come that way); the others take only what they name.
APT_OPTS=(--no-install-recommends)
for set in "$@"; do
    case "$set" in
    build) PKGS+=("${BUILD[@]}") ;;
    bench) PKGS+=("${BUILD[@]}" "${BENCH[@]}") ;;
    package) PKGS+=("${BUILD[@]}" "${PACKAGE[@]}") ;;
    test)
        PKGS+=("${BUILD[@]}" "${PACKAGE[@]}" "${TEST[@]}")
        APT_OPTS=()
        ;;
    *)
        echo "install-deps: unknown set $set (build, bench, package or test)" >&2
        exit 2
        ;;
    esac
done

missing=()
for p in "${PKGS[@]}"; do
    case " ${missing[*]} " in *" $p "*) continue ;; esac
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Run as root:"
    echo "  apt-get install -y ${APT_OPTS[*]}${APT_OPTS[*]:+ }${missing[*]}"
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${APT_OPTS[@]}" "${missing[@]}"
