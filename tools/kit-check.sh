#!/usr/bin/env bash
# The kit as an integrator meets it, on the default build (tools/test.sh builds it):
#   1. cpack: the Debian packages and their -dbgsym packages, in build/default/packages/;
#   2. lintian on every package (.deb and .ddeb): no error; warnings are printed (there are none
#      today, and a new one wants mending or a word in the packaging's comments on why it stays);
#   3. an install into a prefix inside the build tree, as a user without root rights (as root:
#      the user nobody, who may not write the build folder: the install still ends with status 0),
#      then a C program built with pkg-config and a CMake project built with
#      find_package(Ombrix CONFIG) against that prefix, both run against gaugesim.
# Each step prints its duration.
#   tools/kit-check.sh [packages|lintian|consumers]...   (default: all three)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/default
steps=("$@")
[ ${#steps[@]} -eq 0 ] && steps=(packages lintian consumers)

packages() {
    rm -rf "$build/packages"
    (cd "$build" && cpack -G DEB -B "$build/packages" >/dev/null)
    rm -rf "$build/packages/_CPack_Packages"
    ls -1 "$build/packages"
    for deb in "$build"/packages/*.deb; do
        echo "== $(basename "$deb")"
        dpkg-deb --field "$deb" Package Version Depends Section | sed 's/^/   /'
        dpkg-deb --contents "$deb" | awk '{ print "   " $1 " " $6 $7 $8 }'
    done
}

run_lintian() {
    local out=$build/packages/lintian.txt status=0
    lintian --fail-on error --display-level '>=warning' --info \
        "$build"/packages/*.deb "$build"/packages/*.ddeb >"$out" 2>&1 || status=$?
    # As root (CI) lintian adds a line that it would rather not be.
    sed -i '/^running with root privileges is not recommended!$/d' "$out"
    if [ -s "$out" ]; then cat "$out"; else echo "lintian: no errors, no warnings"; fi
    echo "lintian: $(grep -c '^E: ' "$out" || true) error(s), $(grep -c '^W: ' "$out" || true) warning(s)"
    return "$status"
}

# The unprivileged side: the user nobody when we are root (as CI is), otherwise ourselves.
# A command prefix rather than a function, so that what runs in the background is the program
# itself and can be stopped by its process ID.
area=$build/kit-user
as_user=(env HOME="$area/home" TMPDIR="$area/tmp" XDG_RUNTIME_DIR="$area/run")
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups -- "${as_user[@]}")
fi

source tools/gaugesim.sh

consumers() {
    rm -rf "$area"
    mkdir -p "$area"/{home,tmp,run,out}
    chmod 0700 "$area/run"
    if [ "$(id -u)" -eq 0 ]; then
        chown -R nobody:nogroup "$area"
        if ! "${as_user[@]}" test -r "$build/cmake_install.cmake" ||
            ! "${as_user[@]}" test -r "$root/tests/dist/consumer/consumer.c"; then
            # A clone in a folder that only root may enter (such as /root): the same steps as
            # root, still confined to the prefix, and said so.
            echo "kit-check.sh: the user nobody cannot read $root: installing as root instead" >&2
            as_user=("${as_user[@]:5}")
            chown -R "$(id -u):$(id -g)" "$area"
        fi
    fi
    local prefix=$area/prefix manifest=$build/install_manifest.txt
    rm -f "$manifest"
    echo "== install as $("${as_user[@]}" id -un) into ${prefix#"$root"/}"
    "${as_user[@]}" cmake --install "$build" --prefix "$prefix" >/dev/null
    # A user who may not write the build folder (nobody, in root's tree) installs all the same,
    # the list of installed files kept in the prefix instead.
    if ! "${as_user[@]}" test -w "$build"; then
        if [ -e "$manifest" ] || ! grep -qx "$prefix/share/ombrix/install_manifest.txt" \
            "$prefix/share/ombrix/install_manifest.txt"; then
            echo "kit-check.sh: the install's manifest is not where a user who cannot write" \
                "$build keeps it" >&2
            return 1
        fi
    fi
    (cd "$prefix" && find . -type f -o -type l | sort | sed 's/^\.\//   /')

    local libdir
    libdir=$(cd "$prefix" && dirname "$(find . -name ombrix.pc)" | sed 's|^\./||; s|/pkgconfig$||')
    echo "== a C program with pkg-config: cc consumer.c \$(pkg-config --cflags --libs ombrix)"
    # A library outside the loader's own folders is found through the program's RUNPATH.
    "${as_user[@]}" env PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" sh -c '
        cc -std=c11 -Wall -Wextra -Werror -o "$1/consumer" "$2" $(pkg-config --cflags --libs ombrix) \
           -Wl,-rpath,"$(pkg-config --variable=libdir ombrix)"' sh "$area/out" \
        "$root/tests/dist/consumer/consumer.c"
    echo "== a CMake project with find_package(Ombrix CONFIG)"
    "${as_user[@]}" cmake -S "$root/tests/dist/consumer/cmake" -B "$area/out/cmake" -G Ninja \
        -DCMAKE_PREFIX_PATH="$prefix" | grep -E '^-- Ombrix'
    "${as_user[@]}" cmake --build "$area/out/cmake" >/dev/null

    echo "== both against gaugesim"
    local samples=$root/samples socket vendor
    trap stop_gaugesim EXIT
    start_gaugesim "$area" "${as_user[@]}" "$build/bin/gaugesim" \
        --gauge "memory=$samples/adhesion_PX-A.px.dat" \
        --gauge "pid=17,sn=1001,handshake=yes,memory=$samples/thickness_download.xml"
    socket=$gaugesim_socket
    vendor=$(sed -n "s/^GAUGE_VENDOR_ID:STRING=//p" "$build/CMakeCache.txt")
    "${as_user[@]}" env OMBRIX_SIMULATOR="$socket" "$area/out/consumer" 812 "$area/out/tester.px.dat"
    "${as_user[@]}" env OMBRIX_SIMULATOR="$socket" "$area/out/cmake/thickness_consumer" "$vendor" 1001 \
        "$area/out/thickness.xml"
    stop_gaugesim
    rm -f "$manifest"
}

for step in "${steps[@]}"; do
    start=$SECONDS
    case "$step" in
        packages) echo "== cpack: Debian packages"; packages ;;
        lintian) echo "== lintian"; run_lintian ;;
        consumers) echo "== non-root install and consumers"; consumers ;;
        *) echo "kit-check.sh: unknown step '$step'" >&2; exit 2 ;;
    esac
    echo "== kit step $step: $((SECONDS - start)) s"
done
