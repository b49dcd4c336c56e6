#!/bin/sh
# Measures the collection and similarity benchmarks side by side with the tools a user
# would pick instead, on the same generated pictures and in one session:
#   signatures (one thread) against a PIL script (one process), a build with signatures
#   against as many PIL processes as processors, the digests of a build without signatures
#   against openssl sha1 (one process, and one per processor), all pairs and FindSimilar.
#
#   bench/compare-collections.sh [BUILD_DIR] [PICTURE_DIR]
# BUILD_DIR holds the bench targets (default build/default); PICTURE_DIR receives the 2 000
# pictures and is kept (default a new folder under /tmp). Installs nothing.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/default}
pictures=${2:-$(mktemp -d /tmp/glanoir-compare-XXXXXX)}
count=2000
cores=$(nproc)

for target in signature_bench build_bench findsimilar_bench; do
  if [ ! -x "$build/bench/$target" ]; then
    echo "$build/bench/$target is missing: ninja -C $build $target" >&2
    exit 1
  fi
done
# Debian's python3-pil is for /usr/bin/python3, which a python3 earlier on PATH may hide;
# PYTHON picks another interpreter.
python=
for candidate in ${PYTHON:-} /usr/bin/python3 python3; do
  if "$candidate" -c 'import PIL' 2>/dev/null; then python=$candidate; break; fi
done
if [ -z "$python" ]; then
  echo "no python3 with PIL: apt-get install python3-pil (or set PYTHON)" >&2
  exit 1
fi
command -v openssl >/dev/null || { echo "openssl is missing: apt-get install openssl" >&2; exit 1; }

echo "== $cores processors; pictures in $pictures"
"$build/bench/signature_bench" --pictures=$count --picture_folder="$pictures" \
  --benchmark_filter='^(Signature|AllPairs)' --benchmark_counters_tabular=true

echo "== PIL, 1 process and $cores processes"
"$python" "$here/pil_signatures.py" "$pictures" --processes 1
"$python" "$here/pil_signatures.py" "$pictures" --processes "$cores"

echo "== Build over the same files (workers:0 is one per processor)"
"$build/bench/build_bench" --picture_folder="$pictures" --benchmark_counters_tabular=true

bytes=$(find "$pictures" -name '*.jpg' -printf '%s\n' | awk '{s += $1} END {print s}')
sha1_rate() {
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  awk -v b="$bytes" -v n=$count -v s="$start" -v e="$end" \
    'BEGIN {t = e - s; printf "%.3f s, %.0f MB/s, %.0f files/s\n", t, b / 1e6 / t, n / t}'
}
echo "== openssl sha1 over the same files"
printf 'openssl sha1, 1 process: '
sha1_rate sh -c "find '$pictures' -name '*.jpg' -print0 | xargs -0 openssl sha1 >/dev/null"
printf 'openssl sha1, %s processes: ' "$cores"
sha1_rate sh -c "find '$pictures' -name '*.jpg' -print0 |
  xargs -0 -P $cores -n $((count / cores / 4 + 1)) openssl sha1 >/dev/null"

echo "== FindSimilar on 20 000 signatures"
"$build/bench/findsimilar_bench" --benchmark_counters_tabular=true
