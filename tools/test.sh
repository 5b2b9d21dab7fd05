#!/usr/bin/env bash
# The test command: installs what is missing, builds, starts the test servers, runs every test
# and stops the servers again (also on failure). Safe to run twice.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash tools/install-deps.sh
BUILD_DIR="$root/build" bash tools/build.sh

work=$(mktemp -d /tmp/wkalvo-test.XXXXXX)
cleanup() {
    bash "$root/tools/testdb.sh" stop "$work/pg" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

bash tools/testdb.sh start "$work/pg"
# shellcheck disable=SC1091
source "$work/pg/env"
export WKALVO_DB_VYR_PASSWORD="$WKALVO_DB_PASSWORD"

# Tests never touch the real home folder or a real display.
mkdir -p "$work/home" "$work/xdg"
chmod 0700 "$work/xdg"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen

log="$work/ctest.log"
set +e
# One test at a time: the tests share the test databases and reset them.
ctest --test-dir "$root/build" --output-on-failure --timeout 300 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
set -e
if grep -q -E '\*\*\*Skipped|Not Run' "$log"; then
    echo "Some tests were skipped or not run: that counts as a failure." >&2
    rc=1
fi
exit "$rc"
