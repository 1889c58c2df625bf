#!/usr/bin/env bash
# Runs a test program from its own small tmpfs, so its program folder's disk can fill up:
#   disk-full.sh EXE MOUNTPOINT [SIZE]
# Needs root for mount; exits 77 (skipped) when the tmpfs cannot be mounted.
set -u
exe=${1:?test program}
mnt=${2:?mount point}
size=${3:-40m}
top=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$mnt"
umount "$mnt" 2>/dev/null
if ! mount -t tmpfs -o "size=$size" qorfaults "$mnt"; then
  echo "disk-full: cannot mount a tmpfs on $mnt; skipped"
  exit 77
fi
# A Wine process still closing its files keeps the mount busy: detach it then.
cleanup() { umount "$mnt" 2>/dev/null || umount -l "$mnt"; }
trap cleanup EXIT
cp "$exe" "$mnt/"
printf '[qor]\r\nlog=1\r\n' >"$mnt/qorver.dat"
"$top/scripts/wine-run" "$mnt/$(basename "$exe")" --gtest_color=no
exit $?
