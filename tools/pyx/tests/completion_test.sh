#!/usr/bin/env bash
# The bash completion of pyx offers every command, each command's options
# and the choices of an option's value.
#   completion_test.sh PYX COMPLETION_FILE
set -euo pipefail
pyx=$1
# shellcheck source=/dev/null
source "$2"

fail=0
# Completes the words given (the last one is being typed) and prints the
# offers, one a line.
offers() {
  COMP_WORDS=("$pyx" "$@")
  COMP_CWORD=$#
  _pyx
  printf '%s\n' "${COMPREPLY[@]}"
}
expect() {  # expect "WHAT" "OFFERS" WORD...
  local what=$1 want=$2
  shift 2
  local got
  got=$(offers "$@" | sort | tr '\n' ' ')
  if [ "$got" != "$want " ]; then
    echo "FAIL: $what: got '$got', want '$want '"
    fail=1
  fi
}

commands="decrypt demo encrypt info list load pkcs7-sign pkcs7-verify policy sign sign-file timestamp tsa validate verify verify-file"
expect "every command" "--help --version $commands" ""
# A command that pyx --help lists must be offered, whatever this list says.
# (The offers are taken whole before grep looks: grep -q stops reading at
# the first match, which would break the pipe under pipefail.)
all=$(offers "")
for c in $("$pyx" --help | sed -n '/^Commands:$/,/^$/s/^  \([a-z0-9-]*\) .*/\1/p'); do
  grep -qx -- "$c" <<<"$all" || { echo "FAIL: $c is not offered"; fail=1; }
done
expect "commands by prefix" "pkcs7-sign pkcs7-verify" "pk"
expect "options with old spellings" "--signature --signature-file" \
  verify-file --sig
expect "format choices" "base64 pem raw" sign --format ""
expect "Y|N" "N Y" policy save --any-view ""
expect "placeholders are no choices" "" sign --select ""
expect "policy actions" "load save" policy ""
# Every option of every command is offered after "--".
for c in $commands; do
  got=$(offers "$c" --)
  for o in $("$pyx" "$c" --help | sed -n 's/^  \(--[a-z0-9-]*\).*/\1/p'); do
    grep -qx -- "$o" <<<"$got" || { echo "FAIL: $c $o is not offered"; fail=1; }
  done
done
# A file option completes file names.
dir=$(mktemp -d "${TMPDIR:-/tmp}/pyx-completion-XXXXXX")
trap 'rm -rf "$dir"' EXIT
touch "$dir/contract.txt"
expect "file names" "$dir/contract.txt" sign-file --in "$dir/con"
[ "$fail" -eq 0 ] && echo "completion: every command and option offered"
exit "$fail"
