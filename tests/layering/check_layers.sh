#!/usr/bin/env bash
# Checks that dependencies point one way.
#
# Between folders: every folder includes only itself and the folders below it
# (the floors are listed in allowed_for; a folder not listed may include
# nothing of the project). contracts/ holds what the host, the plug-in and the
# bank agree on and needs nothing of the project, so every layer above the
# platform may include it. plugin/ is the shell that creates everything and
# stands on top.
#
# Inside a folder of the system (everything outside platform/): no circle
# between units (a unit is a header and its source, X.h and X.cpp): when X
# includes Y, Y may not include X, directly or through other units of the
# folder. The platform's toolkit and engine are not held to this here: their
# core units (application, form, component; session, statement) lean on each
# other by design.
#
# Usage: check_layers.sh [ROOT]   (ROOT defaults to this checkout; the files
# are those git knows, outside tests/ and bench/)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root"

allowed_for() {
    case "$1" in
    contracts) echo "contracts" ;;
    platform/base) echo "platform/base" ;;
    platform/db*) echo "platform/base platform/db" ;;
    platform/i18n) echo "platform/base platform/db platform/ui platform/i18n" ;;
    platform/ui) echo "platform/base platform/db platform/ui" ;;
    platform/report) echo "platform/base platform/db platform/ui platform/report" ;;
    routines) echo "contracts platform routines" ;;
    custody) echo "contracts platform/base platform/db routines custody" ;;
    framework) echo "contracts platform routines framework" ;;
    errors) echo "contracts platform routines framework errors" ;;
    lookup) echo "contracts platform routines framework lookup" ;;
    screens) echo "contracts platform routines framework errors lookup screens" ;;
    plugin) echo "contracts platform routines framework errors lookup screens custody plugin" ;;
    host) echo "contracts platform/base platform/db platform/ui host" ;;
    *) echo "" ;;
    esac
}

status=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT

while IFS= read -r file; do
    dir=$(dirname "$file")
    unit=${file%.*}
    allowed=$(allowed_for "$dir")
    while IFS= read -r header; do
        inc=$(dirname "$header")
        ok=0
        for a in $allowed; do
            case "$inc" in "$a"/* | "$a") ok=1 ;; esac
        done
        if [ $ok -eq 0 ]; then
            echo "$file includes $header, which stands above $dir or beside it"
            status=1
        fi
        # Units of one folder, for the circle check (a unit including its own
        # header is no edge).
        if [ "$inc" = "$dir" ] && [ "${header%.*}" != "$unit" ] && [[ "$dir" != platform/* ]]; then
            echo "$unit ${header%.*}" >>"$edges"
        fi
    done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([A-Za-z0-9_]+\/[A-Za-z0-9_/.]+)".*/\1/p' "$file")
done < <(git ls-files '*.h' '*.cpp' | grep -vE '^(tests|bench)/')

# tsort reads "X Y" pairs (X includes Y) and names the units of each loop
# it meets on its standard error.
loops=$(tsort "$edges" 2>&1 >/dev/null || true)
if [ -n "$loops" ]; then
    echo "$loops" | awk '
        /input contains a loop/ { if (c != "") print c; c = ""; next }
        { sub(/^tsort: /, ""); c = (c == "" ? "circle between units of one folder: " $0 : c " -> " $0) }
        END { if (c != "") print c }' | awk '!seen[$0]++'
    status=1
fi

[ $status -eq 0 ] && echo "layers: every include points down, no circle between units"
exit $status
