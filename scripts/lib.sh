# Shared by scripts/run and scripts/test. Source it from the repository's top folder.

# Installs the Debian packages of scripts/packages/*.txt (or of the lists given) that are
# missing. Quiet when none is.
ensure_packages() {
    local want missing=() lists=("$@")
    [ ${#lists[@]} -eq 0 ] && lists=(scripts/packages/*.txt)
    want=$(sed -e 's/#.*//' "${lists[@]}" | tr -s ' \t\r' '\n\n\n' | sed '/^$/d' | sort -u)
    for p in $want; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq >/dev/null || true
    $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/tmp/veltconnect-apt.log 2>&1 || {
        cat /tmp/veltconnect-apt.log
        echo "apt-get install failed" >&2
        return 1
    }
}

# PostgreSQL refuses to run as root: tests run as root start their server as this user.
ensure_pguser() {
    [ "$(id -u)" -ne 0 ] && return 0
    id veltpg >/dev/null 2>&1 || useradd -r -M -s /usr/sbin/nologin veltpg
}

# Installs the npm packages of every package.json under tests/ when node_modules is missing or older.
ensure_npm() {
    local pj dir
    for pj in tests/*/package.json; do
        [ -f "$pj" ] || continue
        dir=$(dirname "$pj")
        if [ ! -d "$dir/node_modules" ] || [ "$pj" -nt "$dir/node_modules" ]; then
            (cd "$dir" && npm install --no-audit --no-fund --loglevel=error >/dev/null) || {
                echo "npm install failed in $dir" >&2
                return 1
            }
            touch "$dir/node_modules"
        fi
    done
}

# build <dir> [cmake options...]: configures and builds quietly; shows the output only on failure.
# With VELT_TARGETS set, builds only those targets.
build() {
    local dir=$1
    shift
    mkdir -p "$dir"
    local log="$dir/build.log"
    local targets=()
    [ -n "${VELT_TARGETS:-}" ] && targets=(--target $VELT_TARGETS)
    if ! { cmake -S . -B "$dir" -G "Unix Makefiles" "$@" && cmake --build "$dir" -j "$(nproc)" "${targets[@]}"; } >"$log" 2>&1; then
        grep -E 'error|Error|ERROR' -A3 "$log" | head -n 80
        echo "build failed in $dir (full output: $log)" >&2
        return 1
    fi
    grep -E 'warning:' "$log" | sort -u | head -n 40 || true
}
