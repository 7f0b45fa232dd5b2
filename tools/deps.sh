#!/usr/bin/env bash
# Installs the Debian packages the project needs, and only those that are missing (Chromium,
# poppler-utils and a font: ombrix's HTML reports are checked in a real browser and its PDF; the
# Python module's build and tests; SQLite, libpq, libcrypto and a PostgreSQL server for the
# archive, whose tests start a private cluster of their own; libudev, whose monitor tells ombrix
# watch of gauges):
# nothing happens (and no network is touched) when everything is present.
#   tools/deps.sh            the native build, tests and benchmarks
#   tools/deps.sh windows    + the MinGW-w64 cross toolchain and Wine, groff for the kit's texts
#   tools/deps.sh windows32  + the 32-bit (i686) MinGW-w64 toolchain
#   tools/deps.sh kit        + lintian and dpkg-dev, for the Debian packages
#   tools/deps.sh fuzz       + clang and its sanitizer runtimes
set -euo pipefail

groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(base)

pkgs=(cmake ninja-build ccache g++ pkg-config libpugixml-dev libgtest-dev libgmock-dev libbenchmark-dev
      nlohmann-json3-dev python3 python3-jsonschema
      pybind11-dev python3-pybind11 python3-pytest python3-pandas
      libsqlite3-dev libpq-dev libssl-dev postgresql libudev-dev
      chromium poppler-utils fonts-dejavu-core)
for g in "${groups[@]}"; do
    case "$g" in
        base) ;;
        windows) pkgs+=(g++-mingw-w64-x86-64-posix wine64 dpkg-dev groff-base unzip) ;;
        windows32) pkgs+=(g++-mingw-w64-i686-posix) ;;
        kit) pkgs+=(lintian dpkg-dev) ;;
        fuzz) pkgs+=(clang libclang-rt-14-dev) ;;
        *) echo "deps.sh: unknown group '$g'" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "deps.sh: installing ${missing[*]}" >&2
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
