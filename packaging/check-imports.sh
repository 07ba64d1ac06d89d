#!/usr/bin/env bash
# Checks that the Windows programs named import only Windows' own DLLs, so
# that they run on a bare Windows machine.
#   bash packaging/check-imports.sh EXE...
set -euo pipefail
system='^(kernel32|user32|advapi32|shell32|shlwapi|msvcrt|ws2_32|bcrypt)\.dll$'
status=0
for exe in "$@"; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
  if [[ -z $dlls ]]; then
    echo "$exe: no import list found" >&2
    status=1
  fi
  while IFS= read -r dll; do
    if [[ -n $dll ]] && ! grep -qiE "$system" <<<"$dll"; then
      echo "$exe imports $dll, which is not one of Windows' own DLLs" >&2
      status=1
    fi
  done <<<"$dlls"
done
exit "$status"
