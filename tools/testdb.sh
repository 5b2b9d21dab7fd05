#!/usr/bin/env bash
# Throwaway PostgreSQL 15 cluster for the tests and for trying the application.
#
#   tools/testdb.sh start DIR   new cluster in DIR (an older one there is stopped and wiped),
#                               loopback only, TLS on, databases vyr_mob and vyr_demo loaded
#                               and filled; writes DIR/env to `source`
#   tools/testdb.sh stop DIR    fast shutdown; nothing to do when nothing runs
#
# DIR/env exports WKALVO_TEST_PGHOST, WKALVO_TEST_PGPORT, WKALVO_DB_PASSWORD (password of the
# role vyr), WKALVO_TEST_COMPANY_DB, WKALVO_TEST_DIRECTORY_DB, WKALVO_TEST_PGSOCKET and
# WKALVO_TEST_PGSSLROOTCERT (the server's self-signed certificate, for verify-full).
#
# The server refuses to run as root: when started by root, every server-side step runs as
# the OS user postgres. Needs the packages of tools/install-deps.sh.
set -Eeuo pipefail

PGBIN=${WKALVO_PGBIN:-/usr/lib/postgresql/15/bin}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
fixtures=$root/tests/fixtures

die() {
    echo "testdb: $*" >&2
    exit 1
}

usage() {
    echo "usage: $0 start|stop DIR" >&2
    exit 2
}

[ $# -eq 2 ] || usage
cmd=$1
[ -n "$2" ] || usage
dir=$(realpath -m -- "$2")
[ "$dir" != / ] || die "refusing to use / as the cluster folder"
# The folder lands in postgresql.conf and in socket paths: keep it to plain characters.
[[ "$dir" =~ ^[A-Za-z0-9/._-]+$ ]] || die "cluster folder '$dir' must use only A-Z a-z 0-9 / . _ -"

data=$dir/data
sock=$dir/sock
ssl=$dir/ssl
log=$dir/postgres.log

is_root() { [ "$(id -u)" -eq 0 ]; }

# Runs a command as the server's owner from a folder it can read.
as_pg() {
    if is_root; then
        (cd "$dir" && runuser -u postgres -- "$@")
    else
        (cd "$dir" && "$@")
    fi
}

running() {
    [ -f "$data/PG_VERSION" ] && as_pg "$PGBIN/pg_ctl" -D "$data" status >/dev/null 2>&1
}

stop_cluster() {
    [ -d "$dir" ] || return 0
    if running; then
        as_pg "$PGBIN/pg_ctl" -D "$data" -m fast -w -t 60 stop >/dev/null ||
            die "could not stop the server in $data (see $log)"
    fi
    if running; then
        die "the server in $data still runs"
    fi
}

# The server's owner must be able to pass through every folder above DIR (mktemp -d makes
# its folders 0700): give such temporary folders of ours search permission for others,
# nothing more; anywhere else say so and stop.
make_reachable() {
    is_root || return 0
    local d=$dir parents=()
    while [ "$d" != / ]; do
        d=$(dirname "$d")
        parents=("$d" "${parents[@]}")
    done
    for d in "${parents[@]}"; do
        runuser -u postgres -- test -x "$d" && continue
        case "$d/" in
        /tmp/?*/ | "${TMPDIR:-/tmp}"/?*/) ;;
        *) die "user postgres cannot enter $d: choose a cluster folder it can reach (e.g. under /tmp)" ;;
        esac
        [ "$(stat -c %u "$d")" = "$(id -u)" ] ||
            die "user postgres cannot enter $d, which is not ours to open up"
        chmod o+x "$d"
    done
}

stop_on_failure() {
    local rc=$?
    if [ "$rc" -ne 0 ]; then
        echo "testdb: start failed, stopping the server" >&2
        stop_cluster || true
    fi
}

port_busy() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

start_cluster() {
    [ -x "$PGBIN/initdb" ] || die "PostgreSQL 15 not found in $PGBIN (run tools/install-deps.sh)"
    command -v openssl >/dev/null || die "openssl not found (run tools/install-deps.sh)"
    if is_root; then
        command -v runuser >/dev/null || die "runuser not found"
        id postgres >/dev/null 2>&1 || die "OS user postgres missing (run tools/install-deps.sh)"
    fi

    mkdir -p "$dir"
    make_reachable
    stop_cluster
    rm -rf "$data" "$sock" "$ssl" "$log" "$dir/env"
    if is_root; then
        chown postgres:postgres "$dir"
    fi
    chmod 0755 "$dir"
    as_pg test -w "$dir" ||
        die "user postgres cannot write to $dir (are its parent folders searchable by it?)"
    mkdir -p "$sock" "$ssl"
    touch "$log"
    if is_root; then
        chown postgres:postgres "$sock" "$ssl" "$log"
    fi
    # Socket path = folder + "/.s.PGSQL.NNNNN"; the kernel allows 107 bytes.
    [ $((${#sock} + 17)) -le 107 ] || die "cluster folder path too long for a Unix socket: $dir"

    # A fresh cluster; fsync off since nothing here needs to survive a crash.
    as_pg "$PGBIN/initdb" -D "$data" -E UTF8 --locale=C.UTF-8 -U postgres \
        --auth-local=peer --auth-host=scram-sha-256 >>"$log" 2>&1 ||
        die "initdb failed (see $log)"

    # Self-signed server certificate for 127.0.0.1, made anew at every start.
    openssl req -x509 -newkey rsa:2048 -nodes -days 30 -sha256 -subj "/CN=127.0.0.1" \
        -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
        -keyout "$ssl/server.key" -out "$ssl/server.crt" >>"$log" 2>&1 ||
        die "could not make the TLS certificate (see $log)"
    if is_root; then
        chown postgres:postgres "$ssl/server.key" "$ssl/server.crt"
    fi
    chmod 0600 "$ssl/server.key"
    chmod 0644 "$ssl/server.crt"

    cat >>"$data/postgresql.conf" <<EOF

# --- throwaway test cluster (tools/testdb.sh) ---
listen_addresses = '127.0.0.1'
unix_socket_directories = '$sock'
ssl = on
ssl_cert_file = '$ssl/server.crt'
ssl_key_file = '$ssl/server.key'
password_encryption = 'scram-sha-256'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 200
include_if_exists = 'port.conf'
EOF
    cat >"$data/pg_hba.conf" <<'EOF'
# TYPE  DATABASE  USER      ADDRESS        METHOD
local   all       postgres                 peer
local   all       all                      scram-sha-256
host    all       all       127.0.0.1/32   scram-sha-256
EOF

    # A free port: skip those in use, and try again when another process takes ours first.
    local port="" attempt
    for attempt in $(seq 1 30); do
        local p=$((20000 + (RANDOM * 32768 + RANDOM) % 30000))
        port_busy "$p" && continue
        echo "port = $p" >"$data/port.conf"
        if is_root; then chown postgres:postgres "$data/port.conf"; fi
        : >"$log"
        if as_pg "$PGBIN/pg_ctl" -D "$data" -l "$log" -w -t 60 start >/dev/null 2>&1; then
            port=$p
            break
        fi
        if grep -qiE 'could not bind|address already in use|could not create any TCP/IP sockets|could not create lock file' "$log"; then
            continue
        fi
        tail -n 20 "$log" >&2
        die "the server did not start (see $log)"
    done
    [ -n "$port" ] || die "no free port found after $attempt attempts"

    # From here on a failure stops the server again instead of leaving it behind.
    trap stop_on_failure EXIT

    local pw
    pw=$(openssl rand -hex 16)
    # The password travels on stdin, never on a command line.
    as_pg "$PGBIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$sock" -p "$port" -U postgres -d postgres \
        >/dev/null <<EOF
CREATE ROLE vyr LOGIN PASSWORD '$pw';
CREATE DATABASE vyr_mob OWNER vyr TEMPLATE template0 ENCODING 'UTF8';
CREATE DATABASE vyr_demo OWNER vyr TEMPLATE template0 ENCODING 'UTF8';
EOF

    # Load as vyr over TCP with TLS required: vyr owns every object, and the path the tests
    # take is proven to work before anyone relies on it.
    local conn="host=127.0.0.1 port=$port user=vyr sslmode=require connect_timeout=10"
    PGPASSWORD=$pw "$PGBIN/psql" -X -q -v ON_ERROR_STOP=1 "$conn dbname=vyr_demo" \
        -f - <"$fixtures/company.sql" >/dev/null ||
        die "loading tests/fixtures/company.sql failed"
    PGPASSWORD=$pw "$PGBIN/psql" -X -q -v ON_ERROR_STOP=1 "$conn dbname=vyr_demo" \
        -c 'SELECT sample_reset()' >/dev/null ||
        die "sample_reset() failed"
    PGPASSWORD=$pw "$PGBIN/psql" -X -q -v ON_ERROR_STOP=1 "$conn dbname=vyr_mob" \
        -v company_host=127.0.0.1 -v company_port="$port" -v company_db=vyr_demo \
        -f - <"$fixtures/vyr_mob.sql" >/dev/null ||
        die "loading tests/fixtures/vyr_mob.sql failed"
    local tls
    tls=$(PGPASSWORD=$pw "$PGBIN/psql" -X -At "$conn dbname=vyr_demo" \
        -c 'SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()')
    [ "$tls" = t ] || die "connections over TCP do not use TLS"

    local envfile=$dir/env
    (
        umask 077
        cat >"$envfile" <<EOF
# Written by tools/testdb.sh start; holds the database password: keep it private.
export WKALVO_TEST_PGHOST=127.0.0.1
export WKALVO_TEST_PGPORT=$port
export WKALVO_DB_PASSWORD=$pw
export WKALVO_TEST_COMPANY_DB=vyr_demo
export WKALVO_TEST_DIRECTORY_DB=vyr_mob
export WKALVO_TEST_PGSOCKET=$sock
export WKALVO_TEST_PGSSLROOTCERT=$ssl/server.crt
EOF
    )
    trap - EXIT
    echo "testdb: PostgreSQL on 127.0.0.1:$port (TLS), databases vyr_mob and vyr_demo;" \
        "source $envfile"
}

case "$cmd" in
start) start_cluster ;;
stop) stop_cluster ;;
*) usage ;;
esac
