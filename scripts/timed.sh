# Sourced by the build scripts. timed <phase> <command...>: runs the command,
# then prints its wall time on standard error as "<script>: <phase> <seconds>"
# (the phase times of docs/ci.md).
timed() {
  local phase=$1 start=${EPOCHREALTIME/./}
  shift
  "$@"
  local tenths=$(((${EPOCHREALTIME/./} - start) / 100000))
  printf '%s: %s %d.%d s\n' "$(basename "$0" .sh)" "$phase" $((tenths / 10)) $((tenths % 10)) >&2
}
