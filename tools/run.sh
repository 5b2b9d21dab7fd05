#!/usr/bin/env bash
# The run command: installs what is missing, builds, starts a local PostgreSQL with the sample
# company database and starts wKalvo on it. The server stops when the application ends.
set -euo pipefail

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "wKalvo is a desktop application and needs a display (DISPLAY is not set)." >&2
    echo "Run it in a desktop session, or under Xvfb: xvfb-run -a bash tools/run.sh" >&2
    command -v xvfb-run >/dev/null ||
        echo "(xvfb-run is not installed yet: bash tools/install-deps.sh installs it)" >&2
    exit 1
fi

# shellcheck source=tools/common.sh
source "$(dirname "$0")/common.sh"
export WKALVO_DB_DIRECTORY_HOST="$WKALVO_TEST_PGHOST" WKALVO_DB_DIRECTORY_PORT="$WKALVO_TEST_PGPORT"

# The sample deployment: the start-up copy seeds the home folder from StartUp beside the
# executable. The sound files are never played; empty ones spare the sound server.
mkdir -p "$root/build/StartUp"
for f in beepERR.mp3 beepOK.mp3 beepGata.mp3; do
    [ -e "$root/build/StartUp/$f" ] || : > "$root/build/StartUp/$f"
done

# The operators work with Romanian regional formats (dd.MM.yyyy); keep any the machine sets.
time_locale=${LC_ALL:-${LC_TIME:-ro_RO.UTF-8}}

echo "Sign in with company \"DEMO DISTRIBUTIE SRL\", operator \"ion\", password \"demo123\"."
env LC_TIME="$time_locale" "$root/build/wKalvo" "$@"
