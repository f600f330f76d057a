# Sourced by the fuzz runners: runs a libFuzzer binary for a number of
# seconds over its work folder's corpus and seeds (and any further corpus
# folders). Any finding fails the run and is left in the work folder's
# artifacts, to be kept under tests/regressions named by what it breaks.
#   fuzz_for SECONDS LABEL WORK DICT MAX_LEN FUZZER [CORPUS...]
# The work folders are under build/fuzz, or under CE2BP_FUZZ_WORK when it is
# set: make bench runs each target there from its seeds alone, without the
# corpus the developers' runs have gathered.
work_root=${CE2BP_FUZZ_WORK:-$root/build/fuzz}
fuzz_for() {
  local seconds=$1 label=$2 work=$3 dict=$4 max_len=$5 fuzzer=$6
  shift 6
  "$fuzzer" -max_total_time="$seconds" -dict="$dict" -max_len="$max_len" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
    "$work/corpus" "$work/seeds" "$@" 2>"$work/fuzz.log" || { tail -40 "$work/fuzz.log"; exit 1; }
  grep -E '^stat::number_of_executed_units|^Done' "$work/fuzz.log" || true
  echo "$label: no findings in ${seconds}s"
}
