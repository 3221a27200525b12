#!/usr/bin/env bash
# Runs, in order, every command of the README that starts with "./" (the
# project's own scripts and programs), from the project folder, as a new
# user would after cloning, and stops at the first that fails. The README's
# other commands need what a clone does not have (a folder of sounds, other
# machines, root's /usr/local); ./scripts/test.sh is skipped because CI has
# just run it.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t commands < <(sed -n 's/^    \(\.\/.*\)$/\1/p' README.md)
for command in "${commands[@]}"; do
  case "$command" in
    ./scripts/test.sh*) continue ;;
  esac
  echo "== $command"
  if ! bash -c "$command"; then
    echo "check-readme.sh: the README's command failed: $command" >&2
    exit 1
  fi
done
echo "check-readme.sh: ${#commands[@]} commands of the README ran"
