# Starting and stopping a gaugesim process from a script (sourced by tools/demo.sh and
# tools/kit-check.sh):
#   start_gaugesim FOLDER COMMAND... --gauge SPEC...   starts COMMAND (gaugesim, or a command that
#       runs it, such as setpriv ... gaugesim) in the background with its output in FOLDER, waits
#       until it serves every gauge and sets gaugesim_socket; fails when it does not start
#   stop_gaugesim                                       stops it, if it runs
gaugesim_pid=
gaugesim_socket=

start_gaugesim() {
    local folder=$1 last
    shift
    # gaugesim prints its socket and then one line per gauge once it serves them all.
    last="gauge $(($(printf '%s\n' "$@" | grep -c '^--gauge$') - 1)):"
    "$@" >"$folder/gaugesim.out" 2>"$folder/gaugesim.err" &
    gaugesim_pid=$!
    for _ in $(seq 200); do
        grep -q "^$last" "$folder/gaugesim.out" && break
        if ! kill -0 "$gaugesim_pid" 2>/dev/null; then
            cat "$folder/gaugesim.err" >&2
            gaugesim_pid=
            return 1
        fi
        sleep 0.05
    done
    gaugesim_socket=$(sed -n 's/^listening on //p' "$folder/gaugesim.out")
    if [ -z "$gaugesim_socket" ] || ! grep -q "^$last" "$folder/gaugesim.out"; then
        echo "gaugesim did not start" >&2
        return 1
    fi
}

stop_gaugesim() {
    if [ -n "$gaugesim_pid" ]; then
        kill -TERM "$gaugesim_pid" 2>/dev/null || true
        wait "$gaugesim_pid" 2>/dev/null || true
        gaugesim_pid=
    fi
}
