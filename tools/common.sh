# Shared by the two README commands (sourced, not run): installs what is missing, builds, and
# starts a throwaway PostgreSQL with the sample databases that stops when the caller ends.
# Sets $root and $work (a private folder removed at the end).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash tools/install-deps.sh
BUILD_DIR="$root/build" bash tools/build.sh

work=$(mktemp -d /tmp/wkalvo.XXXXXX)
cleanup() {
    bash "$root/tools/testdb.sh" stop "$work/pg" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

bash tools/testdb.sh start "$work/pg" >/dev/null
# shellcheck disable=SC1091
source "$work/pg/env"
export WKALVO_DB_VYR_PASSWORD="$WKALVO_DB_PASSWORD"
