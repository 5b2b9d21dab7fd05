#!/usr/bin/env bash
# Installs the Debian packages listed in tools/packages.txt; quick when all are present.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t pkgs < <(grep -v '^\s*#' "$here/packages.txt" | grep -v '^\s*$')
missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing ${#missing[@]} packages (this takes a few minutes): ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    # apt's and dpkg's progress goes to a log, shown only when something fails.
    log=$(mktemp /tmp/wkalvo-install.XXXXXX)
    if ! { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"; } \
        >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "installing failed; apt's whole output is in $log" >&2
        exit 1
    fi
    rm -f "$log"
fi
