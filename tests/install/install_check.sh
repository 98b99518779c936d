#!/usr/bin/env bash
# The installed tree works on its own: installs the build into a scratch root
# (DESTDIR, prefix /usr), checks the layout, then runs the installed host from
# there: --help, init of a fresh database and check. The host must find the
# plug-in, the platform libraries and the database scripts relative to its own
# location (no build folder, no source folder, no LD_LIBRARY_PATH).
# With a .deb given as second argument, the package's content is checked the
# same way after dpkg -x.
#   install_check.sh BUILD_DIR [PACKAGE.deb]
set -euo pipefail
build=$1
deb=${2:-}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orbex-install.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "install_check: $*" >&2
    exit 1
}

root=$scratch/root
if [ -n "$deb" ]; then
    dpkg -x "$deb" "$root"
else
    DESTDIR=$root cmake --install "$build" --prefix /usr >"$scratch/install.log" || {
        cat "$scratch/install.log" >&2
        fail "cmake --install failed"
    }
fi

usr=$root/usr
host=$usr/bin/orbex-host
[ -x "$host" ] || fail "no $host"
plugin=$(find "$usr/lib" -name liborbexfin.so | head -n1)
[ -n "$plugin" ] || fail "no plug-in under $usr/lib"
for lib in liborbexdb.so liborbexui.so liborbexreport.so; do
    [ -f "$(dirname "$plugin")/$lib" ] || fail "no $lib beside the plug-in"
done
[ -f "$usr/include/orbexfin.h" ] || fail "no public header"
for f in sqlite/schema.sql sqlite/demo.sql postgres/schema.sql postgres/runtime.sql; do
    [ -f "$usr/share/orbex/db/$f" ] || fail "no share/orbex/db/$f"
done
if [ -z "$deb" ]; then
    for f in orbexfin_es.qm orbexfin_en.qm; do
        [ -f "$usr/share/orbex/translations/$f" ] || fail "no translation $f"
    done
fi
man=$(find "$usr/share/man/man1" -name 'orbex-host.1*' | head -n1)
[ -n "$man" ] || fail "no manual page"
# Relative run paths only: nothing points back into the build.
if command -v readelf >/dev/null; then
    for f in "$host" "$plugin"; do
        rpath=$(readelf -d "$f" | sed -n 's/.*R\(UN\)\?PATH.*\[\(.*\)\]/\2/p')
        case "$rpath" in
        '$ORIGIN'*) ;;
        *) fail "$f has run path '$rpath'" ;;
        esac
    done
fi

# Run from a folder of its own, with nothing of the build in sight.
cd "$scratch"
env -u ORBEX_SOURCE_DIR -u ORBEX_BUILD_DIR -u LD_LIBRARY_PATH "$host" --help >help.txt || fail "--help failed"
grep -q "retorno" help.txt || fail "--help does not list retorno"
env -u ORBEX_SOURCE_DIR -u ORBEX_BUILD_DIR -u LD_LIBRARY_PATH "$host" retorno --help >rhelp.txt ||
    fail "retorno --help failed"
grep -q -- "--dry-run" rhelp.txt || fail "retorno --help does not tell --dry-run"
env -u ORBEX_SOURCE_DIR -u ORBEX_BUILD_DIR -u LD_LIBRARY_PATH "$host" init "$scratch/db" --demo ||
    fail "init from the installed tree failed"
env -u ORBEX_SOURCE_DIR -u ORBEX_BUILD_DIR -u LD_LIBRARY_PATH "$host" check "$scratch/db" >check.txt 2>&1 || {
    cat check.txt >&2
    fail "check from the installed tree failed"
}
echo "install_check: the installed host works from $usr"
