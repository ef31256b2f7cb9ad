#!/usr/bin/env bash
# Checks a 32-bit Windows module file with objdump (and windres):
#   - its export directory carries the file's own name and exports exactly
#     EXPORT (mexFunction, or _mexFunction for the older DLL);
#   - it imports the host's calls only from libmx.dll (mx*) and libmex.dll
#     (mex*), the creation call only as mxCreateDoubleMatrix_700, and no DLL
#     besides those two and the system's (no compiler run-time DLL);
#   - with --strings, a US-English string table holding 100 "MATLAB R11
#     native" and 101 "not inlined"; without it, no resources at all;
#   - with --imports NAME, that NAME is among the imports.
# Usage: check_pe.sh OBJDUMP WINDRES FILE EXPORT [--strings] [--imports NAME]
set -euo pipefail
objdump=$1 windres=$2 file=$3 export=$4
shift 4
strings=no need_import=
while [ $# -gt 0 ]; do
  case $1 in
    --strings) strings=yes ;;
    --imports) need_import=$2; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

fail=0
bad() { echo "FAIL $(basename "$file"): $*"; fail=1; }

dump=$("$objdump" -p "$file")

# Export directory: its name and the exported names.
name=$(awk '$1 == "Name" && NF == 3 { print $3; exit }' <<<"$dump")
[ "$name" = "$(basename "$file")" ] || bad "export directory names '$name'"
exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | awk '/^\t\[/ { print $NF }')
[ "$exports" = "$export" ] || bad "exports '$(echo $exports)', want '$export'"

# Imports, as "dll name" lines.
imports=$(awk '
  /DLL Name:/ { dll = $3; next }
  /^$/ { if (dll != "" && seen) dll = ""; seen = 0; next }
  dll != "" && /vma:/ { seen = 1; next }
  dll != "" && seen && NF >= 3 { print dll, $3 }' <<<"$dump")
[ -n "$imports" ] || bad "no imports found"
while read -r dll sym; do
  case "$dll" in
    libmx.dll) [[ $sym == mx* ]] || bad "imports $sym from libmx.dll" ;;
    libmex.dll) [[ $sym == mex* ]] || bad "imports $sym from libmex.dll" ;;
    KERNEL32.dll|msvcrt.dll) [[ $sym != mx* && $sym != mex* ]] || bad "imports $sym from $dll" ;;
    *) bad "imports from $dll" ;;
  esac
  [ "$sym" != mxCreateDoubleMatrix ] || bad "imports mxCreateDoubleMatrix, not mxCreateDoubleMatrix_700"
done <<<"$imports"
grep -q '^libmx\.dll ' <<<"$imports" || bad "imports nothing from libmx.dll"
if [ -n "$need_import" ]; then
  grep -qx "[^ ]* $need_import" <<<"$imports" || bad "does not import $need_import"
fi

# Resources.
rc=$("$windres" -i "$file" -O rc 2>/dev/null || true)
if [ $strings = yes ]; then
  want=$'LANGUAGE 9, 1\n\nSTRINGTABLE\nBEGIN\n  100, "MATLAB R11 native"\n  101, "not inlined"\nEND'
  got=$(grep -v '^/\*\|^$\|^   Name:' <<<"$rc" | sed '/^LANGUAGE/,$!d')
  want_flat=$(grep -v '^$' <<<"$want")
  [ "$got" = "$want_flat" ] || bad "string table is:
$rc"
else
  [ -z "$(grep -v '^\s*$' <<<"$rc")" ] || bad "carries resources:
$rc"
fi

[ $fail = 0 ] && echo "ok $(basename "$file"): exports $export"
exit $fail
