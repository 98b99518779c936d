#!/usr/bin/env bash
# Checks that dependencies point one way: every folder includes only the folders
# below it. The plug-in's entry points (the exports and start-up) stand above
# everything they create and may include any part of the plug-in.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root"

allowed_for() {
    case "$1" in
    platform/base) echo "platform/base" ;;
    platform/db*) echo "platform/base platform/db" ;;
    platform/i18n) echo "platform/base platform/db platform/ui platform/i18n" ;;
    platform/ui) echo "platform/base platform/db platform/ui" ;;
    platform/report) echo "platform/base platform/db platform/ui platform/report" ;;
    routines) echo "platform routines" ;;
    custody) echo "platform/base platform/db routines custody" ;;
    framework) echo "platform routines framework" ;;
    errors) echo "platform routines framework errors" ;;
    lookup) echo "platform routines framework lookup" ;;
    screens) echo "platform routines framework errors lookup screens" ;;
    host) echo "platform/base platform/db platform/ui host" ;;
    *) echo "" ;;
    esac
}

# Units that may include anything of the plug-in (never the reference host,
# except its public C header).
entry_points="plugin/OrbexFin.cpp plugin/OrbexFin.h plugin/plugin_exports.cpp"

# Headers that a folder may include although they stand beside it: the bank
# simulator of the reference host writes return files from the custody layout
# tables, the same tables the plug-in reads them with.
shared_headers="contracts/CustodyLayout.h contracts/orbexfin.h"

status=0
while IFS= read -r file; do
    dir=$(dirname "$file")
    case " $entry_points " in *" $file "*) continue ;; esac
    allowed=$(allowed_for "$dir")
    [ -z "$allowed" ] && continue
    while IFS= read -r header; do
        case " $shared_headers " in *" $header "*) continue ;; esac
        inc=$(dirname "$header")
        ok=0
        for a in $allowed; do
            case "$inc" in "$a"/* | "$a") ok=1 ;; esac
        done
        if [ $ok -eq 0 ]; then
            echo "$file includes $inc, which stands above $dir"
            status=1
        fi
    done < <(sed -nE 's/^#include "([a-z0-9_]+\/[A-Za-z0-9_/.]+)"/\1/p' "$file")
done < <(git ls-files '*.h' '*.cpp' | grep -vE '^(tests|bench)/')
[ $status -eq 0 ] && echo "layers: every include points down"
exit $status
