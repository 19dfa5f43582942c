# Sourced by the whole-process row scripts: one row runs ours and the peer once each as a warm-up,
# then $runs pairs, ours and the peer alternately (A B A B), each command timed on its own, so
# that a drift of the machine's load falls on both sides alike; then one run of each under
# /usr/bin/time for its peak memory. It prints
#   row  what  ours  peer  ratio  range  our peak  peer peak  load
# where ours and peer are the median times, ratio the median of the pairs' ratios (our time over
# the peer's), range the smallest and largest of those ratios, and load the one-minute load
# average when the row began. Needs $build (the build folder), $work (a scratch folder) and $runs
# (pairs a row runs) set by the caller; a caller that defines `wanted NAME` runs only the rows it
# accepts, and one whose commands may fail (a peer refusing a crafted file) sets may_fail=1.

# A scratch folder ($work, removed at exit) with the home, temporary folder and settings the rows
# run tabrix with.
make_work() { # name
  work=$(mktemp -d "${TMPDIR:-/tmp}/tbx-$1-bench-XXXXXX")
  trap 'rm -rf "$work"' EXIT
  export TBX_ROOT_VOLUME_NAME="Macintosh HD" HOME="$work/home" TMPDIR="$work/tmp" LC_ALL=C.UTF-8
  mkdir -p "$HOME" "$TMPDIR"
}

# The command line of the tabrix of a build folder evaluating one calculation with its plug-ins.
tabrix_of() { printf '%q --plugins %q eval %q' "$1/bin/tabrix" "$1/plugins" "$2"; }
# The same with the build measured.
ours() { tabrix_of "$build" "$1"; }

# The peak resident size, in KiB, of a command line run through the shell.
peak() { /usr/bin/time -f %M sh -c "$1" 2>&1 >/dev/null | tail -1 || [ "${may_fail:-0}" = 1 ]; }

# The header of the table the rows print.
row_header() {
  printf '%-30s %-10s  %12s %12s %7s  %-13s %9s %9s %5s\n' row what ours peer ratio range \
    "our peak" "peer peak" load
}

# Runs a command line through this shell and prints when it started and ended ("start,end" in
# seconds); a failure ends the script unless the row's commands may fail.
timed_run() { # command
  local start=$EPOCHREALTIME status=0
  eval "$1" >/dev/null 2>&1 || status=$?
  local end=$EPOCHREALTIME
  if [ "$status" != 0 ] && [ "${may_fail:-0}" != 1 ]; then
    echo "failed ($status): $1" >&2
    exit 1
  fi
  printf '%s,%s\n' "$start" "$end"
}

row() { # name what ours-command peer-command [prepare]
  local name=$1 what=$2 mine=$3 peer=$4 prepare=${5:-true}
  if declare -F wanted >/dev/null && ! wanted "$name"; then return 0; fi
  local load; load=$(cut -d' ' -f1 /proc/loadavg)
  eval "$prepare"; timed_run "$mine" >/dev/null
  eval "$prepare"; timed_run "$peer" >/dev/null
  local ours_times=() peer_times=() pair
  for ((pair = 0; pair < runs; pair++)); do
    eval "$prepare"; ours_times+=("$(timed_run "$mine")")
    eval "$prepare"; peer_times+=("$(timed_run "$peer")")
  done
  eval "$prepare"; local our_peak; our_peak=$(peak "$mine")
  eval "$prepare"; local peer_peak; peer_peak=$(peak "$peer")
  /usr/bin/python3 - "$name" "$what" "$our_peak" "$peer_peak" "$load" "${ours_times[*]}" \
    "${peer_times[*]}" <<'PY'
import statistics, sys
name, what, ours_kb, peer_kb, load = sys.argv[1:6]
def durations(runs):
    return [float(end) - float(start) for start, end in (run.split(",") for run in runs.split())]
ours, peer = durations(sys.argv[6]), durations(sys.argv[7])
ratios = [a / b for a, b in zip(ours, peer)]
print(f"{name:<30} {what:<10}  {statistics.median(ours)*1000:9.1f} ms "
      f"{statistics.median(peer)*1000:9.1f} ms {statistics.median(ratios):6.2f}x  "
      f"{min(ratios):5.2f}-{max(ratios):<5.2f}  "
      f"{int(ours_kb)//1024:5d} MiB {int(peer_kb)//1024:5d} MiB {float(load):5.1f}")
PY
}

check_equal() { # what ours peer
  if [ "$2" != "$3" ]; then echo "outputs differ: $1" >&2; exit 1; fi
}

# The HFS path of a POSIX path on the boot volume, as the rows name files to tabrix.
hfs() { printf 'Macintosh HD%s' "$(printf '%s' "$1" | tr '/' ':')"; }
