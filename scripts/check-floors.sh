#!/usr/bin/env bash
# Checks that every library folder of src/ includes headers only of folders
# listed before it in TALLIX_FOLDERS (CMakeLists.txt), so that the arrows
# between libraries point down only. Prints each include that points up.
set -euo pipefail
cd "$(dirname "$0")/.."

folders=$(sed -n '/^set(TALLIX_FOLDERS/,/)/p' CMakeLists.txt | sed 's/set(TALLIX_FOLDERS//; s/)//' | tr -s ' \n' '\n' | sed '/^$/d')
declare -A floor
n=0
for f in $folders; do floor[$f]=$n; n=$((n + 1)); done

status=0
for f in $folders; do
  [ -d "src/$f" ] || continue
  while IFS=: read -r file line target; do
    to=${target%%/*}
    [ -n "${floor[$to]+set}" ] || continue
    if [ "$to" != "$f" ] && [ "${floor[$to]}" -gt "${floor[$f]}" ]; then
      echo "$file:$line: $f includes $target from a folder above it"
      status=1
    fi
  done < <(grep -rnoE --include='*.h' --include='*.cpp' '^#include "[^"]+"' "src/$f" | sed 's/#include "//; s/"$//')
done
for d in src/*/; do
  d=${d#src/}; d=${d%/}
  if [ -z "${floor[$d]+set}" ]; then
    echo "src/$d: folder missing from TALLIX_FOLDERS"
    status=1
  fi
done
exit $status
