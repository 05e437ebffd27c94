# The one reader of the counts a test run prints, sourced by the test scripts.
#
#   add_counts LOG
#     adds the last count line of LOG to $passed and $failed, and sets $counted_passed and
#     $counted_failed to what it added. A count line is "N passed, N failed" (after an
#     optional "name: ") or ctest's summary ("100% tests passed, F tests failed out of T").
#     Returns 1, adding nothing, when LOG has no count line.
add_counts() {
  local line
  line=$(grep -E '^([A-Za-z-]+: )?[0-9]+ passed, [0-9]+ failed|tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" |
         tail -n 1)
  if [[ $line =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    counted_failed=${BASH_REMATCH[1]}
    counted_passed=$((BASH_REMATCH[2] - counted_failed))
  elif [[ $line =~ ^([A-Za-z-]+: )?([0-9]+)\ passed,\ ([0-9]+)\ failed ]]; then
    counted_passed=${BASH_REMATCH[2]}
    counted_failed=${BASH_REMATCH[3]}
  else
    return 1
  fi
  passed=$((passed + counted_passed))
  failed=$((failed + counted_failed))
}
