#!/usr/bin/env bash
# The DLL a host loads must need nothing but KERNEL32.dll and msvcrt.dll,
# export exactly the five entry points under their plain names, and carry
# its version resource.
#   check_dll_tables.sh DLL VERSION
set -euo pipefail
dll=$1 version=$2
dump=$(i686-w64-mingw32-objdump -p "$dll")
fail=0

grep -q 'file format pei-i386' <<<"$(i686-w64-mingw32-objdump -f "$dll")" || { echo "not a PE32 i386 image"; fail=1; }

imports=$(sed -n 's/^\s*DLL Name: //p' <<<"$dump" | sort | tr '\n' ' ')
if [ "$imports" != "KERNEL32.dll msvcrt.dll " ]; then
  echo "imports: $imports (expected KERNEL32.dll msvcrt.dll)"; fail=1
fi

exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && /^[[:space:]]*\[/ {print $NF; next} on {on=0}' <<<"$dump" | sort | tr '\n' ' ')
if [ "$exports" != "GetPicture GetPictureInfo GetPluginInfo GetPreview IsSupported " ]; then
  echo "exports: $exports"; fail=1
fi

# No start-up code of the plug-in's own, and nothing thrown or typed at run
# time: no global constructors, vtables, type information or throw.
runtime=$(i686-w64-mingw32-nm "$dll" 2>/dev/null | grep -E '_GLOBAL__sub_I|__cxa_throw|__ZTV|__ZTI' || true)
if [ -n "$runtime" ]; then
  echo "start-up code or C++ run-time machinery in the DLL:"; echo "$runtime"; fail=1
fi

# The version resource: a .rsrc section whose UTF-16 strings name the
# product, the file, its version and the plug-in's own description.
grep -qE '^\s*[0-9]+ \.rsrc ' <<<"$(i686-w64-mingw32-objdump -h "$dll")" || { echo "no .rsrc section"; fail=1; }
resource_strings=$(strings -el "$dll")
for expected in FileVersion ProductVersion "$version" ce2bp ce2bp.spi "2bp reader plug-in ver 1.0" \
                "Copyright (c) the ce2bp authors. MIT licence."; do
  grep -qxF "$expected" <<<"$resource_strings" || { echo "version resource lacks \"$expected\""; fail=1; }
done

[ $fail -eq 0 ] && echo "imports: $imports; exports: $exports; version $version"
exit $fail
