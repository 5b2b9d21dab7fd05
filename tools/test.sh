#!/usr/bin/env bash
# The test command: installs what is missing, builds, starts the test servers, runs every test
# and stops the servers again (also on failure). Safe to run twice.
set -euo pipefail
# shellcheck source=tools/common.sh
source "$(dirname "$0")/common.sh"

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
