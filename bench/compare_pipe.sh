#!/usr/bin/env bash
# kivo-preview against what a user would otherwise script: the command-line JPEG encoder
# piped into its decoder (cjpeg | djpeg), as whole processes on photo-like images of 1, 6
# and 24 megapixels at schemes 10, 21 and 20. Both write their preview as a bitmap file;
# kivo-preview also measures the PSNR and the SSIM, as it always does. The two alternate,
# RUNS times each (default 5); the script prints medians and the ratios kivo-preview / pipe of wall
# time, of processor time (user + system; what the work costs, however loaded the machine)
# and of peak memory (the pipe's two processes added, as they run side by side), and
# kivo-preview's peak against the raw image. First come the costs that do not grow with the
# image (start-up, the peak on a tiny one) and a batch of small files in one run against the
# pipe once a file. A missed goal is reported, not failed:
# timings vary by machine.
#   bench/compare_pipe.sh BUILD_DIR [SIZE...]     SIZE as WIDTHxHEIGHT
set -euo pipefail

build=$(cd "$1" && pwd)
shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000x1000 3000x2000 6000x4000)
runs=${RUNS:-5}
tool=$build/bin/kivo-preview
for command in cjpeg djpeg "$tool" "$build/bin/make_photo_bmp"; do
  command -v "$command" >/dev/null || { echo "compare_pipe: $command is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config # the user's settings stay out of it

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs "$@" and appends its wall seconds to $work/$tag.time.
timed() {
  local tag=$1
  shift
  local start=$EPOCHREALTIME
  "$@"
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f\n", b - a }' >>"$work/$tag.time"
}

# Peak resident KiB and processor seconds of one process, appended to $work/$tag.use
# through GNU time.
usage() {
  local tag=$1
  shift
  /usr/bin/time -f "%M %U %S" -a -o "$work/$tag.use" "$@"
}

run_tool() {
  usage tool "$tool" "$image" --scheme "$scheme" --qfactor "$qfactor" --colorres 24 \
    --out "$work/tool.bmp" --jpeg "$work/tool.jpg" >/dev/null
}

run_pipe() {
  usage cjpeg cjpeg -quality "$quality" -optimize $sampling "$image" |
    usage djpeg djpeg -bmp -outfile "$work/pipe.bmp"
}

# What every run costs whatever the image, which weighs most on small ones: starting the
# programs (their --version) and the peak memory on a 16x16 image.
image=$work/tiny.bmp
"$build/bin/make_photo_bmp" 16 16 "$image"
sampling="-sample 2x2" qfactor=128 quality=51 scheme=21
for ((i = 0; i < runs; i++)); do
  timed start_tool "$tool" --version >/dev/null
  timed start_cjpeg cjpeg -version 2>/dev/null
  timed start_djpeg djpeg -version 2>/dev/null
  run_tool
  run_pipe
done
awk '{ print $1 }' "$work/tool.use" | median >"$work/tiny_tool"
paste "$work/cjpeg.use" "$work/djpeg.use" | awk '{ print $1 + $4 }' | median >"$work/tiny_pipe"
awk -v t="$(median <"$work/start_tool.time")" -v c="$(median <"$work/start_cjpeg.time")" \
  -v d="$(median <"$work/start_djpeg.time")" -v tk="$(cat "$work/tiny_tool")" -v pk="$(cat "$work/tiny_pipe")" 'BEGIN {
    printf "fixed costs: start-up kivo-preview %.1f ms, cjpeg %.1f ms, djpeg %.1f ms; peak on 16x16 kivo-preview %.1f MiB, pipe %.1f MiB\n",
           t * 1000, c * 1000, d * 1000, tk / 1024, pk / 1024
  }'

# Where many small files are scripted, one kivo-preview run takes them all and starts once;
# the pipe runs once a file, as many at a time as there are cores. Neither writes previews.
"$build/bin/make_photo_bmp" 1000 1000 "$work/batch.bmp"
batch=()
for ((i = 0; i < 20; i++)); do
  cp "$work/batch.bmp" "$work/batch$i.bmp"
  batch+=("$work/batch$i.bmp")
done
pipe_each() {
  printf '%s\0' "${batch[@]}" | xargs -0 -n 1 -P "$(nproc)" \
    bash -c 'cjpeg -quality 51 -optimize -sample 1x1 "$1" | djpeg -bmp >/dev/null' pipe
}
for ((i = 0; i < runs; i++)); do
  timed batch_tool "$tool" --scheme 10 --qfactor 128 --colorres 24 "${batch[@]}" >/dev/null
  timed batch_pipe pipe_each
done
awk -v t="$(median <"$work/batch_tool.time")" -v p="$(median <"$work/batch_pipe.time")" -v n="${#batch[@]}" 'BEGIN {
    printf "%d files of 1000x1000 at scheme 10: kivo-preview %.3f s, pipe per file %.3f s, ratio %.2f\n\n", n, t, p, t / p
  }'
rm -f "$work"/*.time "$work"/*.use "$work"/batch*.bmp

printf '%-10s %-6s %8s %8s %6s  %8s %8s %6s  %8s %8s %6s %6s  %s\n' image scheme "tool s" "pipe s" ratio \
  "cpu s" "pipe cpu" ratio "tool MiB" "pipe MiB" ratio "x raw" "same output"
for size in "${sizes[@]}"; do
  width=${size%x*}
  height=${size#*x}
  image=$work/photo.bmp
  "$build/bin/make_photo_bmp" "$width" "$height" "$image"
  raw=$((width * height * 3))
  for scheme in 10 21 20; do
    case $scheme in
      10) sampling="-sample 1x1" qfactor=128 ;;
      21) sampling="-sample 2x2" qfactor=128 ;;
      20) sampling="-sample 2x2 -progressive" qfactor=50 ;;
    esac
    # The tool's quality factor 128 (50 for scheme 20) is JPEG quality 51.
    quality=51
    rm -f "$work"/*.time "$work"/*.use
    for ((i = 0; i < runs; i++)); do
      timed tool run_tool
      timed pipe run_pipe
    done
    tool_s=$(median <"$work/tool.time")
    pipe_s=$(median <"$work/pipe.time")
    tool_kib=$(awk '{ print $1 }' "$work/tool.use" | median)
    pipe_kib=$(paste "$work/cjpeg.use" "$work/djpeg.use" | awk '{ print $1 + $4 }' | median)
    tool_cpu=$(awk '{ print $2 + $3 }' "$work/tool.use" | median)
    pipe_cpu=$(paste "$work/cjpeg.use" "$work/djpeg.use" | awk '{ print $2 + $3 + $5 + $6 }' | median)
    # Same stream length and the same pixels (both files have 54-byte headers).
    same=no
    if [ "$(stat -c %s "$work/tool.jpg")" = "$(cjpeg -quality $quality -optimize $sampling "$image" | wc -c)" ] &&
      cmp -s <(tail -c +55 "$work/tool.bmp") <(tail -c +55 "$work/pipe.bmp"); then
      same=yes
    fi
    awk -v img="$size" -v sch="$scheme" -v ts="$tool_s" -v ps="$pipe_s" -v tc="$tool_cpu" -v pc="$pipe_cpu" -v tk="$tool_kib" -v pk="$pipe_kib" \
      -v raw="$raw" -v same="$same" 'BEGIN {
        tr = ts / ps; mr = tk / pk; xr = tk * 1024 / raw
        goals = (tr <= 0.9 ? "" : " time>0.9") (mr <= 1 ? "" : " mem>pipe") (sch == 10 && xr > 3.5 ? " mem>3.5x" : "")
        printf "%-10s %-6s %8.3f %8.3f %6.2f  %8.2f %8.2f %6.2f  %8.1f %8.1f %6.2f %6.2f  %s%s\n", img, sch,
               ts, ps, tr, tc, pc, (pc > 0 ? tc / pc : 0), tk / 1024, pk / 1024, mr, xr, same,
               goals == "" ? "" : "   missed:" goals
      }'
  done
done
