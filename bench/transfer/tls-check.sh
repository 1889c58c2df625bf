#!/usr/bin/env bash
# What the program's own certificate check costs: small files from nginx with TLS on loopback,
# fetched with HttpTransfer with the check and with it left out, and over plain http.
# Prints the ratio checked / unchecked (target 1.15) and checked / http for comparison.
#   bench/transfer/tls-check.sh [build folder]   (default build/main; tls_check_bench must be built)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build/main}" && pwd)
bench="$build/bench/transfer/tls_check_bench.exe"
trust="$build/tests/signing-ca/install_test_root.exe"
for f in "$bench" "$trust"; do
  [ -f "$f" ] || { echo "build $(basename "$f" .exe) first: cmake --build $build --target $(basename "$f" .exe)" >&2; exit 1; }
done
transfers=${QOR_BENCH_TRANSFERS:-200} rounds=${QOR_BENCH_ROUNDS:-3}

work="$build/bench-tls"
QOR_PORT_BASE=$("$top/scripts/port-base" "$build")
export QOR_PORT_BASE
# Servers of its own (state and www below the bench folder) on the build folder's ports: do not
# run while that build folder's tests run.
export QOR_WWW_DIR="$work/www"
mkdir -p "$QOR_WWW_DIR"
trap 'bash "$top/scripts/test-servers" stop "$work/servers" >/dev/null' EXIT
bash "$top/scripts/test-servers" start "$work/servers" >/dev/null
head -c 4096 /dev/urandom >"$QOR_WWW_DIR/small.bin"

export QOR_WINEPREFIX=${QOR_WINEPREFIX:-$build/wineprefix}
eval "$("$top/scripts/prefix-init" | grep '^DISPLAY=')"
export DISPLAY
"$top/scripts/wine-run" "$trust" "Z:${work//\//\\}\\servers\\tls\\root.der"
out=$("$top/scripts/wine-run" "$bench" "https://127.0.0.1:$((QOR_PORT_BASE + 8))/small.bin" \
  "http://127.0.0.1:$QOR_PORT_BASE/small.bin" "$transfers" "$rounds" | tr -d "\r")
checked=$(awk '/^checked/ {print $2}' <<<"$out")
unchecked=$(awk '/^unchecked/ {print $2}' <<<"$out")
plain=$(awk '/^http/ {print $2}' <<<"$out")
printf 'one 4 KiB transfer over https: checked %.2f ms, unchecked %.2f ms, ratio %.2f (target 1.15)\n' \
  "$(echo "$checked * 1000" | bc -l)" "$(echo "$unchecked * 1000" | bc -l)" "$(echo "$checked / $unchecked" | bc -l)"
printf '  for comparison, over plain http %.2f ms (https checked / http %.2f)\n' \
  "$(echo "$plain * 1000" | bc -l)" "$(echo "$checked / $plain" | bc -l)"
