#!/usr/bin/env bash
# Prints the fault suite's table from the ledger lines the tests wrote (name, tried, survived,
# files lost; tab-separated), one row per test program and the total. Fails when a fault was
# not survived or a file was lost.
ledger=${1:?ledger folder}
shopt -s nullglob
files=("$ledger"/*.txt)
if [ ${#files[@]} -eq 0 ]; then
  echo "fault suite: no faults recorded"
  exit 0
fi
awk -F'\t' '
  { prog = FILENAME; sub(/.*\//, "", prog); sub(/\.exe\.txt$|\.txt$/, "", prog)
    tried[prog] += $2; survived[prog] += $3; lost[prog] += $4
    T += $2; S += $3; L += $4
    if ($3 != 1 || $4 != 0) failed[++nf] = prog ": " $1 " (lost " $4 ")" }
  END {
    printf "%-28s %8s %9s %11s\n", "faults", "tried", "survived", "files lost"
    for (p in tried) printf "%-28s %8d %9d %11d\n", p, tried[p], survived[p], lost[p]
    printf "%-28s %8d %9d %11d\n", "total", T, S, L
    for (i = 1; i <= nf; i++) print "not survived: " failed[i]
    exit (S == T && L == 0) ? 0 : 1
  }' "${files[@]}"
