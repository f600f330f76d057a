#!/usr/bin/env bash
# Checks what the release gives people besides the binaries: the zip's text
# files, which Windows users open in Notepad, end every line with CR LF,
# and the licence comes with the zip and with the Unix install.
# Usage: check_release_files.sh UNPACKED_ZIP_FOLDER INSTALL_PREFIX
set -euo pipefail
unpacked=$1 prefix=$2
status=0
for text in README.txt LICENSE.txt; do
  file=$unpacked/$text
  if [ ! -s "$file" ]; then
    echo "release: $text is missing from the zip"; status=1; continue
  fi
  lines=$(tr -cd '\n' <"$file" | wc -c)
  crlf=$(grep -c $'\r$' "$file" || true)
  if [ "$lines" -ne "$crlf" ]; then
    echo "release: $text has $((lines - crlf)) of $lines lines without CR LF"; status=1
  fi
done
for installed in share/doc/ce2bp/LICENSE share/doc/ce2bp/README.md share/man/man1/ce2bp.1 bin/ce2bp; do
  [ -s "$prefix/$installed" ] || { echo "install: $installed is missing"; status=1; }
done
exit $status
