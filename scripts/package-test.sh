#!/usr/bin/env bash
# The install test of the Debian package: builds it, installs it with apt-get as a user would,
# runs the installed program from a folder outside the checkout (against the demo bus), checks
# the menu entry, the AppStream metainfo and the package itself, and removes the package again.
set -euo pipefail
cd "$(dirname "$0")/.."
checkout="$PWD"

./scripts/package.sh
deb="$(ls "$checkout"/build-package/tuvik-mirtan_*_amd64.deb)"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
remove() { $sudo env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq --purge tuvik-mirtan; }
trap remove EXIT
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb"

outside="$(mktemp -d)"
cd "$outside"
# No display: the program must not need one for its commands.
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }
[ "$(command -v tuvik-mirtan)" = /usr/bin/tuvik-mirtan ]
run tuvik-mirtan --version
run tuvik-mirtan --help > /dev/null
run tuvik-mirtan scan --demo > scan.txt
head -n 1 scan.txt | grep -q '^ 05(0x05) Контроллер Z90 \['
grep -q '^ 40(0x28) Пульт PU70 \[197\]$' scan.txt
# Nothing of the checkout or its build is named by the installed program.
if strings /usr/bin/tuvik-mirtan | grep -F "$checkout"; then
  echo "the installed program names the checkout" >&2
  exit 1
fi
man -w tuvik-mirtan > /dev/null
[ -f /usr/share/bash-completion/completions/tuvik-mirtan ]
cd "$checkout"
rm -rf "$outside"

desktop-file-validate /usr/share/applications/tuvik-mirtan.desktop
# The program has no internet domain of its own to build a reverse-DNS id from (see README).
appstreamcli validate --no-net --override=cid-desktopapp-is-not-rdns=info \
  /usr/share/metainfo/tuvik-mirtan.metainfo.xml
lintian --fail-on error --info "$deb"
echo "package test passed: $(basename "$deb")"
