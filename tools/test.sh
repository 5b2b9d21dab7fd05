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

# ctest pads every result line to the longest test name (some are long parameterised names):
# show "  n/N name ... Passed 0.02 sec" instead, without the "Start" lines. Every other line,
# failures and their output included, passes unchanged; the full output stays in the log.
shorten() {
    sed -u -E \
        -e '/^ +Start +[0-9]+: /d' \
        -e '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /{
              s/^( *[0-9]+\/[0-9]+) Test +#[0-9]+: (.*[^ ]) +\.{2,} *(.*)$/\1 \2 ... \3/
              s/  # GetParam\(\) = .* \.\.\. / ... /
              s/([^ ])  +/\1 /g
            }'
}

log="$work/ctest.log"
set +e
# One test at a time: the tests share the test databases and reset them.
(cd "$root/build" && ctest --output-on-failure --timeout 300) 2>&1 | tee "$log" | shorten
rc=${PIPESTATUS[0]}
set -e
if grep -q -E '\*\*\*Skipped|Not Run' "$log"; then
    echo "Some tests were skipped or not run: that counts as a failure." >&2
    rc=1
fi
exit "$rc"
