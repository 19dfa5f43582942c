# Sourced by the whole-process row scripts: one row runs ours and the peer alternately in one
# hyperfine run, after a run of each under /usr/bin/time for its peak memory, and prints
#   row  what  ours  peer  ratio  our peak  peer peak
# Needs $build (the build folder), $work (a scratch folder) and $runs (hyperfine's runs a
# command) set by the caller; a caller that defines `wanted NAME` runs only the rows it accepts,
# and one whose commands may fail (a peer refusing a crafted file) sets may_fail=1.

# A scratch folder ($work, removed at exit) with the home, temporary folder and settings the rows
# run tabrix with.
make_work() { # name
  work=$(mktemp -d "${TMPDIR:-/tmp}/tbx-$1-bench-XXXXXX")
  trap 'rm -rf "$work"' EXIT
  export TBX_ROOT_VOLUME_NAME="Macintosh HD" HOME="$work/home" TMPDIR="$work/tmp" LC_ALL=C.UTF-8
  mkdir -p "$HOME" "$TMPDIR"
}

# The command line of tabrix evaluating one calculation with the built plug-ins.
ours() { printf '%q --plugins %q eval %q' "$build/bin/tabrix" "$build/plugins" "$1"; }

# The peak resident size, in KiB, of a command line run through the shell.
peak() { /usr/bin/time -f %M sh -c "$1" 2>&1 >/dev/null | tail -1 || [ "${may_fail:-0}" = 1 ]; }

# The header of the table the rows print.
row_header() {
  printf '%-30s %-10s  %12s %12s %7s  %9s %9s\n' row what ours peer ratio "our peak" "peer peak"
}

row() { # name what ours-command peer-command [prepare]
  local name=$1 what=$2 mine=$3 peer=$4 prepare=${5:-true}
  if declare -F wanted >/dev/null && ! wanted "$name"; then return 0; fi
  eval "$prepare"; local our_peak; our_peak=$(peak "$mine")
  eval "$prepare"; local peer_peak; peer_peak=$(peak "$peer")
  local unchecked=(); if [ "${may_fail:-0}" = 1 ]; then unchecked=(--ignore-failure); fi
  hyperfine -N "${unchecked[@]}" --style none --runs "$runs" --prepare "$prepare" \
    --export-json "$work/row.json" -n ours "$mine" -n peer "$peer" >/dev/null 2>&1 ||
    hyperfine "${unchecked[@]}" --style none --runs "$runs" --prepare "$prepare" \
      --export-json "$work/row.json" -n ours "$mine" -n peer "$peer" >/dev/null
  python3 - "$work/row.json" "$name" "$what" "$our_peak" "$peer_peak" <<'PY'
import json, sys
rows = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
name, what, ours_kb, peer_kb = sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
print(f"{name:<30} {what:<10}  {rows['ours']*1000:9.1f} ms {rows['peer']*1000:9.1f} ms "
      f"{rows['ours']/rows['peer']:6.2f}x  {int(ours_kb)//1024:5d} MiB {int(peer_kb)//1024:5d} MiB")
PY
}

check_equal() { # what ours peer
  if [ "$2" != "$3" ]; then echo "outputs differ: $1" >&2; exit 1; fi
}

# The HFS path of a POSIX path on the boot volume, as the rows name files to tabrix.
hfs() { printf 'Macintosh HD%s' "$(printf '%s' "$1" | tr '/' ':')"; }
