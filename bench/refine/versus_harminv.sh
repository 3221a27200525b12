#!/usr/bin/env bash
# Times a refinement beside harminv's analysis of the same sound, as each
# program is run: ondrel-refine with its defaults (every core) on the model
# ondrel makes with the preset, harminv with its defaults over 20 Hz to
# 20 kHz on the sound's samples as text. Prints the wall-clock seconds of
# each and the resonances each reports. Needs a build with
# -DONDREL_BUILD_BENCH=ON in build-bench/ (or BUILD) and harminv (Debian's
# harminv package, installed here when missing).
#
#   bench/refine/versus_harminv.sh SOUND [PRESET]
set -euo pipefail
cd "$(dirname "$0")/../.."
sound=${1:?usage: versus_harminv.sh SOUND [PRESET]}
preset=${2:-examples/bell.preset}
build=${BUILD:-build-bench}
command -v harminv >/dev/null || bash scripts/install-missing.sh harminv

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/driver/ondrel" -q -S "$sound" -P "$preset" -O M "$work/model" >/dev/null
model=$(ls "$work"/model.*.max | sort -t. -k2 -n | tail -n 1)
"$build/bench/refine/sound_as_text" "$sound" > "$work/samples.txt"
"$build/refine/ondrel-refine" -q -S "$sound" -M "$model" -O j "$work/refined"
rate=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["sound"]["sample_rate"])' "$work/refined.json")

seconds() { local start end; start=$(date +%s.%N); "$@" > "$work/out.txt"; end=$(date +%s.%N); python3 -c "print(f'{$end - $start:.3f}')"; }
refine_s=$(seconds "$build/refine/ondrel-refine" -q -S "$sound" -M "$model" -O j "$work/refined")
refined=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["resonances"]))' "$work/refined.json")
dt=$(python3 -c "print(1.0 / $rate)")
harminv_s=$(seconds sh -c "harminv -t $dt 20-20000 < '$work/samples.txt'")
found=$(($(wc -l < "$work/out.txt") - 1))
echo "ondrel-refine: $refine_s s, $refined resonances (from $(wc -l < "$model") in ondrel's model)"
echo "harminv:       $harminv_s s, $found modes"
