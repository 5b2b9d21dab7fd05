#!/usr/bin/env bash
# Runs a test program inside the private network namespace that `unshare -n` gave this script:
# loopback up, a throwaway PostgreSQL of its own on it, the program, the server stopped. What the
# program does to this namespace's loopback reaches no other server of the machine.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
if [ "$(readlink /proc/self/ns/net)" = "$(readlink /proc/1/ns/net)" ]; then
    echo "in_namespace.sh: run me through unshare -n, never in the machine's own network" >&2
    exit 1
fi
ip link set lo up
work=$(mktemp -d /tmp/wkalvo-deadlink.XXXXXX)
cleanup() {
    ip link set lo up || true
    bash "$root/tools/testdb.sh" stop "$work/pg" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
bash "$root/tools/testdb.sh" start "$work/pg" >/dev/null
# shellcheck disable=SC1091
source "$work/pg/env"
export WKALVO_DB_VYR_PASSWORD="$WKALVO_DB_PASSWORD"
# A program that hangs (a link that never times out) is stopped here, so the server still goes.
timeout --kill-after=10 180 "$@"
