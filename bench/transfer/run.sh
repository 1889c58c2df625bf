#!/usr/bin/env bash
# Transfer benchmark: a 64 MiB file from nginx on loopback, fetched with HttpTransfer into a
# CQorWebFile and with the curl tool; ComputeFileCheck against md5sum on the same file.
# Prints both ratios (ours / theirs; targets: download <= 1.2, check <= 1.5).
#   bench/transfer/run.sh [build folder]     (default build/h-transfer; transfer_bench must be built)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$top/build/h-transfer}" && pwd)
bench="$build/bench/transfer/transfer_bench.exe"
[ -f "$bench" ] || { echo "build transfer_bench first: cmake --build $build --target transfer_bench" >&2; exit 1; }
rounds=${QOR_BENCH_ROUNDS:-3}

work="$build/bench-transfer"
QOR_PORT_BASE=$("$top/scripts/port-base" "$build")
export QOR_PORT_BASE
# Servers of its own (state and www below the bench folder) on the build folder's ports: do not
# run while that build folder's tests run.
export QOR_WWW_DIR="$work/www"
mkdir -p "$QOR_WWW_DIR" "$work/out"
trap 'bash "$top/scripts/test-servers" stop "$work/servers" >/dev/null' EXIT
bash "$top/scripts/test-servers" start "$work/servers" >/dev/null

file="$QOR_WWW_DIR/big64.bin"
[ -f "$file" ] && [ "$(stat -c %s "$file")" = 67108864 ] || head -c 67108864 /dev/urandom >"$file"
url="http://127.0.0.1:$QOR_PORT_BASE/big64.bin"
winpath() { echo "Z:${1//\//\\}"; }

export QOR_WINEPREFIX=${QOR_WINEPREFIX:-$build/wineprefix}
eval "$("$top/scripts/prefix-init" | grep '^DISPLAY=')"
export DISPLAY
ours=$("$top/scripts/wine-run" "$bench" "$url" "$(winpath "$work/out/ours.bin")" "$(winpath "$file")" "$rounds" | tr -d "\r")
cmp -s "$file" "$work/out/ours.bin" || { echo "downloaded file differs" >&2; exit 1; }
our_dl=$(awk '/^download/ {print $2}' <<<"$ours")
our_ck=$(awk '/^check/ {print $2}' <<<"$ours")

best() {  # command... : best wall time of $rounds runs, in seconds
  local b=""
  for _ in $(seq "$rounds"); do
    local s e t
    s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N)
    t=$(echo "$e - $s" | bc -l)
    if [ -z "$b" ] || [ "$(echo "$t < $b" | bc -l)" = 1 ]; then b=$t; fi
  done
  echo "$b"
}
curl_dl=$(best curl -s -o "$work/out/curl.bin" "$url")
md5_ck=$(best md5sum "$file")

printf 'download 64 MiB: HttpTransfer %.3f s, curl %.3f s, ratio %.2f (target 1.2)\n' \
  "$our_dl" "$curl_dl" "$(echo "$our_dl / $curl_dl" | bc -l)"
printf '  of which: body dropped %.3f s; with a 256 KiB receive buffer (as the program sets) %.3f s, dropped %.3f s\n' \
  "$(awk '/^discard/ {print $2}' <<<"$ours")" "$(awk '/^large-buffer-download/ {print $2}' <<<"$ours")" \
  "$(awk '/^large-buffer-discard/ {print $2}' <<<"$ours")"
printf 'check 64 MiB:    ComputeFileCheck %.3f s, md5sum %.3f s, ratio %.2f (target 1.5)\n' \
  "$our_ck" "$md5_ck" "$(echo "$our_ck / $md5_ck" | bc -l)"
