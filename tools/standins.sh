#!/usr/bin/env bash
# The sample's stand-ins for the three outside services (report service, EDI provider, mail
# server), on 127.0.0.1 beside the sample database; the run command and its test start them
# with this script.
#
#   tools/standins.sh start DIR [FILES]
#       starts build/tools/standins/wkalvo-standins in the background (its output goes to
#       DIR/standins.log), points the sample company's report address (eu.jas_ip) and its EDI
#       provider row (firma_servicii_web, ExpertSupp_standard) at them, and writes DIR/env with
#       the settings that point the application at them (source it). Mails land in FILES/mail
#       as .eml files, EDI uploads in FILES/edi (uploads.log and each accepted file); FILES is
#       DIR when not given.
#   tools/standins.sh stop DIR
#
# Needs a build and the sample database's environment (the env file of tools/testdb.sh). The
# stand-ins also end by themselves once the process that ran "start" has ended.
set -Eeuo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
PGBIN=${WKALVO_PGBIN:-/usr/lib/postgresql/15/bin}
bin=${BUILD_DIR:-$root/build}/tools/standins/wkalvo-standins

# The sample's mail account (nothing real: the stand-in accepts it and keeps what it gets).
mail_address=kmtr@demo.test
mail_password=kmtr-demo
mail_contact=Ana

die() {
    echo "standins: $*" >&2
    exit 1
}

usage() {
    echo "usage: $0 start DIR [FILES] | stop DIR" >&2
    exit 2
}

[ $# -ge 2 ] || usage
cmd=$1
dir=$(realpath -m -- "$2")

sample_sql() {
    PGPASSWORD=$WKALVO_DB_PASSWORD "$PGBIN/psql" -X -q -At -v ON_ERROR_STOP=1 \
        "host=$WKALVO_TEST_PGHOST port=$WKALVO_TEST_PGPORT user=vyr sslmode=require
         dbname=${WKALVO_TEST_COMPANY_DB:-vyr_demo} connect_timeout=10" "$@"
}

stop() {
    [ -f "$dir/pid" ] || return 0
    local pid
    pid=$(cat "$dir/pid")
    rm -f "$dir/pid"
    kill -TERM "$pid" 2>/dev/null || return 0
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
}

start() {
    local files=${1:-$dir}
    files=$(realpath -m -- "$files")
    [ -x "$bin" ] || die "$bin is missing (bash tools/build.sh builds it)"
    [ -n "${WKALVO_TEST_PGHOST:-}" ] && [ -n "${WKALVO_TEST_PGPORT:-}" ] &&
        [ -n "${WKALVO_DB_PASSWORD:-}" ] ||
        die "the sample database's environment is missing (source the env of tools/testdb.sh)"
    mkdir -p "$dir" "$files"
    stop
    rm -f "$dir/ready" "$dir/env"

    # The provider accepts the key that the sample company holds for it.
    local key
    key=$(sample_sql -c "SELECT user_pass FROM firma_servicii_web WHERE firma = 'ExpertSupp_standard'") ||
        die "cannot read the EDI provider's row of the sample database"

    WKALVO_MAIL_KALVO_PASSWORD=$mail_password "$bin" --files "$files" --ready "$dir/ready" \
        --edi-key "$key" --mail-address "$mail_address" --watch-pid "$PPID" \
        </dev/null >"$dir/standins.log" 2>&1 &
    local pid=$!
    echo "$pid" >"$dir/pid"
    for _ in $(seq 1 1200); do
        [ -f "$dir/ready" ] && break
        if ! kill -0 "$pid" 2>/dev/null; then
            rm -f "$dir/pid"
            cat "$dir/standins.log" >&2
            die "the stand-ins did not start"
        fi
        sleep 0.1
    done
    [ -f "$dir/ready" ] || { stop; die "the stand-ins did not start within 120 s"; }

    local report edi smtp_port ca_file
    report=$(sed -n 's/^report=//p' "$dir/ready")
    edi=$(sed -n 's/^edi=//p' "$dir/ready")
    smtp_port=$(sed -n 's/^smtp_port=//p' "$dir/ready")
    ca_file=$(sed -n 's/^ca_file=//p' "$dir/ready")

    sample_sql -v report="$report" -v edi="$edi" >/dev/null <<'SQL' ||
UPDATE eu SET jas_ip = :'report';
UPDATE firma_servicii_web SET protocol_transmisie = 'https', adresa_ip = :'edi'
 WHERE firma = 'ExpertSupp_standard';
SQL
        { stop; die "cannot point the sample database at the stand-ins"; }

    (
        umask 077
        cat >"$dir/env" <<ENV
# Written by tools/standins.sh start: the application's settings for the stand-ins.
export WKALVO_TLS_CA_FILE='$ca_file'
export WKALVO_MAIL_KALVO_HOST=127.0.0.1
export WKALVO_MAIL_KALVO_PORT=$smtp_port
export WKALVO_MAIL_KALVO_ADDRESS='$mail_address'
export WKALVO_MAIL_KALVO_PASSWORD='$mail_password'
export WKALVO_MAIL_KALVO_CONTACT='$mail_contact'
ENV
    )
}

case "$cmd" in
start)
    [ $# -le 3 ] || usage
    start "${3:-}"
    ;;
stop)
    [ $# -eq 2 ] || usage
    stop
    ;;
*) usage ;;
esac
