#!/usr/bin/env bash
# Whole-process rows of pictor-scene, libPictor's example client: the scene rendered and written
# as a PNG at 1920 x 1080, 3840 x 2160 and 8192 x 8192 beside PIL saving the same pixels as a PNG
# (read from a raw RGBA file made beforehand), alternating in pairs after a warm-up; peak memory of
# each side. The pixels both write are checked equal first. What ours does beyond PIL is building
# and drawing the scene; what PIL does beyond ours is reading the raw file.
# Usage: bench/views/pictor_scene_rows.sh BUILD_DIR [RUNS]   (RUNS default 7; 3 at 8192 x 8192)
set -euo pipefail
build=$(cd "$1" && pwd)
default_runs=${2:-7}
source "$(dirname "${BASH_SOURCE[0]}")/../support/process_rows.sh"
make_work scene

cat > "$work/save.py" <<'PY'
import sys
from PIL import Image
raw, width, height, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
with open(raw, "rb") as source:
    Image.frombuffer("RGBA", (width, height), source.read(), "raw", "RGBA", 0, 1).save(out)
PY
cat > "$work/pixels.py" <<'PY'
import sys
from PIL import Image
# The RGBA pixels of a PNG written to a raw file, or compared with another PNG's.
image = Image.open(sys.argv[1]).convert("RGBA")
if sys.argv[2].endswith(".png"):
    sys.exit(0 if image.tobytes() == Image.open(sys.argv[2]).convert("RGBA").tobytes() else 1)
with open(sys.argv[2], "wb") as raw:
    raw.write(image.tobytes())
PY

row_header
for size in 1920x1080 3840x2160 8192x8192; do
  width=${size%x*} height=${size#*x}
  runs=$default_runs
  if [ "$size" = 8192x8192 ]; then runs=$(( default_runs < 3 ? default_runs : 3 )); fi
  scene="$build/bin/pictor-scene --width $width --height $height $work/ours.png"
  peer="/usr/bin/python3 $work/save.py $work/scene.rgba $width $height $work/pil.png"
  eval "$scene"
  /usr/bin/python3 "$work/pixels.py" "$work/ours.png" "$work/scene.rgba"
  eval "$peer"
  /usr/bin/python3 "$work/pixels.py" "$work/ours.png" "$work/pil.png" ||
    { echo "outputs differ: scene $size" >&2; exit 1; }
  row "pictor-scene vs PIL PNG" "$size" "$scene" "$peer"
  rm -f "$work/scene.rgba"
done
