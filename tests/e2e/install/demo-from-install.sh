#!/usr/bin/env bash
# demo-from-install.sh BUILD_DIR CMAKE: installs BUILD_DIR into a fresh prefix and runs a short
# demo script from it; fails unless the add-in's bar shows and the client got the back-end.
set -euo pipefail
build=$1
cmake=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cmake" --install "$build" --prefix "$work/prefix" >/dev/null
# Nothing from the build may be loaded: every run path and every registration is the install's.
for f in "$work"/prefix/bin/* "$work"/prefix/lib/zindo/* "$work"/prefix/lib/*.so; do
  [ -f "$f" ] || continue
  if readelf -d "$f" 2>/dev/null | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
    echo "run path into the build: $f" >&2
    exit 1
  fi
done
printf 'wait until connected within 20000\ndump bars\n' >"$work/script.txt"
mkdir -m 700 "$work/home"
out=$(cd "$work" && ZINDO_HOME="$work/home" "$work/prefix/bin/zindo-demo" "$work/script.txt" 2>&1) || {
  echo "$out" >&2
  exit 1
}
grep -q 'Bar "Zindo for Outlook"' <<<"$out" || { echo "$out" >&2; echo "no Zindo bar" >&2; exit 1; }
grep -q 'ATTACH ZindoOBE' "$work/home/tmp/zindo-sim.log" || { echo "the back-end never reached the client" >&2; exit 1; }
registered=$(ZINDO_HOME="$work/home" "$work/prefix/bin/zindo-reg" get \
             'HKCU\Software\Classes\Zindo_for_Outlook.ZindoForOutlook\InprocServer32' '')
grep -qF "$work/prefix/lib/zindo/libZindoOutlook.so" <<<"$registered" ||
  { echo "the add-in is not registered from the install" >&2; exit 1; }
echo ok
