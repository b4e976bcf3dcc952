# Sourced by the scripts.
# shellcheck shell=bash
#   tarvix_locked DIR COMMAND...
# Runs COMMAND (a program or a function) holding the lock of the build directory
# DIR, so that two builds of one directory (run.sh, test.sh, fuzz.sh, one or
# many at once) take turns instead of writing the same files together. The lock
# is the file DIR/.tarvix-build.lock; it is let go when COMMAND ends.
tarvix_locked() {
  local dir=$1
  shift
  mkdir -p -- "$dir"
  (
    if ! flock -n 9; then
      echo "${0##*/}: waiting for another build in $dir/ to finish" >&2
      flock 9
    fi
    "$@"
  ) 9>"$dir/.tarvix-build.lock"
}
