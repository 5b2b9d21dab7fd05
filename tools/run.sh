#!/usr/bin/env bash
# The run command: installs what is missing, builds, starts a local PostgreSQL with the sample
# company database and stand-ins for the report service, the EDI provider and the mail server,
# and starts wKalvo on them with the sample's own home folder (build/sample/home). The server
# and the stand-ins stop when the application ends.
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

# What a trial leaves: PDFs and the remembered login in home/, mails in mail/, EDI uploads in
# edi/. Nothing goes to the operator's own home folder.
sample=$root/build/sample
mkdir -p "$sample/home"

# Qt keeps its runtime files in XDG_RUNTIME_DIR, which only a login session provides (not a
# root shell, a chroot or xvfb-run started from one): give it a private one.
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ] || [ ! -O "$XDG_RUNTIME_DIR" ] ||
    [ "$(stat -c %a "$XDG_RUNTIME_DIR")" != 700 ]; then
    mkdir -m 0700 "$work/runtime"
    export XDG_RUNTIME_DIR=$work/runtime
fi

stop_sample() {
    bash "$root/tools/standins.sh" stop "$work/standins" >/dev/null 2>&1 || true
    cleanup
}
trap stop_sample EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
bash tools/standins.sh start "$work/standins" "$sample"
# shellcheck disable=SC1091
source "$work/standins/env"

export HOME=$sample/home

# The sample deployment: the start-up copy seeds the home folder from StartUp beside the
# executable. The sound files are never played; empty ones spare the sound server.
mkdir -p "$root/build/StartUp"
for f in beepERR.mp3 beepOK.mp3 beepGata.mp3; do
    [ -e "$root/build/StartUp/$f" ] || : >"$root/build/StartUp/$f"
done

# The operators work with Romanian regional formats (dd.MM.yyyy); keep any the machine sets.
time_locale=${LC_ALL:-${LC_TIME:-ro_RO.UTF-8}}

rel=${sample#"$PWD"/}
cat <<EOF_INFO
wKalvo on the sample company, with stand-ins for the report service, the EDI provider and the
mail server on 127.0.0.1. What it makes lands in $rel:
  home/                     PDFs, remembered login, sound files (the sample's home folder)
  mail/                     each mail as an .eml file
  edi/uploads.log           each EDI upload, and the accepted XML files beside it
Sign in with company "DEMO DISTRIBUTIE SRL", operator "ion", password "demo123".
EOF_INFO
env LC_TIME="$time_locale" "$root/build/wKalvo" "$@"
