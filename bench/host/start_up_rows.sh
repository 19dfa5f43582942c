#!/usr/bin/env bash
# Whole-process row of the host's start: `tabrix eval 1` with both plug-ins loaded beside the same
# without any plug-in, alternating in pairs after a warm-up; peak memory of each side. What the
# plug-ins add is their own start (registration, the companion bundle, the preferences) and the
# libraries they link; the heavy media libraries are not among them until a call needs one.
# Usage: bench/host/start_up_rows.sh BUILD_DIR [RUNS]   (RUNS default 30)
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-30}
source "$(dirname "${BASH_SOURCE[0]}")/../support/process_rows.sh"
make_work start
mkdir -p "$work/no-plugins"

row_header
check_equal "eval 1" "$("$build/bin/tabrix" --plugins "$build/plugins" eval 1)" \
  "$("$build/bin/tabrix" --plugins "$work/no-plugins" eval 1)"
row "eval 1, plug-ins vs none" "tabrix" "$build/bin/tabrix --plugins $build/plugins eval 1" \
  "$build/bin/tabrix --plugins $work/no-plugins eval 1"
