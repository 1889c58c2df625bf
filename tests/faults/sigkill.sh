#!/usr/bin/env bash
# SIGKILL of the job's Wine process at chosen moments of a large apply, then a check and a
# second run (SigkillSteps.cpp holds the Windows-side steps).
#   sigkill.sh STEPS_EXE [ROUNDS] [SEED]
set -u
exe=${1:?steps program}
rounds=${2:-3}
seed=${3:-1}
top=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(dirname "$exe")
step() { (cd "$dir" && "$top/scripts/wine-run" "$exe" --gtest_color=no --gtest_brief=1 --gtest_filter="SigkillSteps.$1"); }
step Prepare || exit 1
status=0
for ((round = 0; round < rounds; round++)); do
  file="$dir/nks/f$(( (seed * 2654435761 + round * 40503) % 40 )).bin"
  # exec: the background job's pid is the Wine process itself.
  (cd "$dir" && exec "$top/scripts/wine-run" ./faults_job_child.exe nks) &
  pid=$!
  deadline=$((SECONDS + 60))
  while [ "$(head -c 4 "$file" 2>/dev/null)" != "new:" ] && kill -0 "$pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
    :
  done
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  echo "round $round: SIGKILL once $(basename "$file") was new"
  QOR_SIGKILL_ROUND=$round step CheckAndRerun || status=1
done
exit $status
