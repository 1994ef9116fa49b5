#!/usr/bin/env bash
# Starts or stops the Firebird server the tests use, bound to 127.0.0.1 only, with a
# password this script sets itself. Source it, then: fbserver_start / fbserver_stop.
# fbserver_start exports HRN_TEST_FB_PASSWORD and HRN_TEST_FB_PID. A test may stop the server
# and start it again (fbserver_halt, fbserver_launch: same password, new pid); the pid of the
# running server is kept in HRN_TEST_FB_PIDFILE so that fbserver_stop stops whichever runs.

: "${HRN_TEST_FB_PIDFILE:=/tmp/hrn-firebird.pid}"
export HRN_TEST_FB_PIDFILE

# The pid of the running test server: the pid file's when that server lives, else ours.
fbserver_pid() {
    local pid
    pid=$(cat "$HRN_TEST_FB_PIDFILE" 2>/dev/null)
    if [ -n "$pid" ] && fbserver_alive "$pid"; then
        echo "$pid"
    elif [ -n "${HRN_TEST_FB_PID:-}" ] && fbserver_alive "$HRN_TEST_FB_PID"; then
        echo "$HRN_TEST_FB_PID"
    fi
}

# A server whose parent has gone stays a zombie until it is reaped: that counts as gone.
fbserver_alive() {
    [ -r "/proc/$1/stat" ] && ! grep -q '^[^)]*) Z' "/proc/$1/stat" 2>/dev/null
}

# Starts the server binary on the security database as it is, and waits for its port.
fbserver_launch() {
    setpriv --reuid=firebird --regid=firebird --init-groups /usr/sbin/firebird \
        </dev/null >>/tmp/hrn-firebird.log 2>&1 &
    HRN_TEST_FB_PID=$!
    echo "$HRN_TEST_FB_PID" >"$HRN_TEST_FB_PIDFILE"
    export HRN_TEST_FB_PID
    local i
    for i in $(seq 1 200); do
        if (exec 3<>/dev/tcp/127.0.0.1/3050) 2>/dev/null; then
            return 0
        fi
        sleep 0.1
    done
    echo "fbserver: the server did not start" >&2
    cat /tmp/hrn-firebird.log >&2
    return 1
}

# Stops the running server and waits until it is gone.
fbserver_halt() {
    local pid i
    pid=$(fbserver_pid)
    [ -n "$pid" ] || return 0
    kill -TERM "$pid" 2>/dev/null || true
    for i in $(seq 1 200); do
        fbserver_alive "$pid" || break
        sleep 0.05
    done
    # A server busy shutting attachments down may not finish: it must not outlive the run.
    if fbserver_alive "$pid"; then
        kill -KILL "$pid" 2>/dev/null || true
        for i in $(seq 1 100); do
            fbserver_alive "$pid" || break
            sleep 0.05
        done
    fi
    wait "$pid" 2>/dev/null || true
    rm -f "$HRN_TEST_FB_PIDFILE"
    echo "fbserver: stopped (pid $pid)"
}

fbserver_start() {
    local security=/var/lib/firebird/3.0/system/security3.fdb
    if [ -n "${HRN_TEST_FB_PID:-}" ] && kill -0 "$HRN_TEST_FB_PID" 2>/dev/null; then
        return 0
    fi
    # The package's own service holds the port and the security database on a desktop
    # machine: pause it while the tests run, and bring it back afterwards.
    HRN_TEST_FB_PAUSED_SERVICE=
    if command -v systemctl >/dev/null && systemctl is-active --quiet firebird3.0 2>/dev/null; then
        systemctl stop firebird3.0 && HRN_TEST_FB_PAUSED_SERVICE=firebird3.0
    fi
    if pgrep -x firebird >/dev/null; then
        echo "fbserver: another Firebird server is running; stop it first" >&2
        return 1
    fi
    # A fresh password per run; it never leaves this process tree.
    HRN_TEST_FB_PASSWORD=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
    echo "create or alter user SYSDBA password '$HRN_TEST_FB_PASSWORD';" |
        isql-fb -q -user SYSDBA "$security" >/dev/null
    chown firebird:firebird "$security"
    # Loopback only, whatever the installed configuration says.
    grep -q '^RemoteBindAddress *= *localhost' /etc/firebird/3.0/firebird.conf ||
        echo 'RemoteBindAddress = localhost' >>/etc/firebird/3.0/firebird.conf
    : >/tmp/hrn-firebird.log
    fbserver_launch || return 1
    export HRN_TEST_FB_PASSWORD HRN_TEST_FB_PID
    export HRN_TEST_FB_HOST=127.0.0.1 HRN_TEST_FB_PORT=3050
    echo "fbserver: started (pid $HRN_TEST_FB_PID) on 127.0.0.1:3050"
}

fbserver_stop() {
    if [ -n "${HRN_TEST_FB_PID:-}" ]; then
        fbserver_halt
        unset HRN_TEST_FB_PID HRN_TEST_FB_PASSWORD
    fi
    # Give SYSDBA back the password the installation keeps on record, so nothing else on the
    # machine is locked out by the test password.
    local record=/etc/firebird/3.0/SYSDBA.password
    if [ -r "$record" ]; then
        local saved
        saved=$(sed -n 's/^ISC_PASSWORD=//p' "$record" | tr -d '"')
        if [ -n "$saved" ]; then
            printf "create or alter user SYSDBA password '%s';\n" "$saved" |
                isql-fb -q -user SYSDBA /var/lib/firebird/3.0/system/security3.fdb >/dev/null 2>&1 || true
            chown firebird:firebird /var/lib/firebird/3.0/system/security3.fdb 2>/dev/null || true
        fi
    fi
    if [ -n "${HRN_TEST_FB_PAUSED_SERVICE:-}" ]; then
        systemctl start "$HRN_TEST_FB_PAUSED_SERVICE" || true
        HRN_TEST_FB_PAUSED_SERVICE=
    fi
}
