#!/usr/bin/env bash
# cmake --install into a DESTDIR: exactly the program, its menu entry, its
# icons, its metadata and its copyright file, nothing of the demo or the
# simulator; both validators pass, and the entry, icon and metadata name each
# other.
set -euo pipefail
build=$1
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

DESTDIR=$dest cmake --install "$build" --prefix /usr >/dev/null
cd "$dest"

expected=$(cat <<'LIST'
./usr/bin/kranter
./usr/share/applications/nl.kranter.Kranter.desktop
./usr/share/doc/kranter/copyright
./usr/share/icons/hicolor/128x128/apps/nl.kranter.Kranter.png
./usr/share/icons/hicolor/16x16/apps/nl.kranter.Kranter.png
./usr/share/icons/hicolor/24x24/apps/nl.kranter.Kranter.png
./usr/share/icons/hicolor/256x256/apps/nl.kranter.Kranter.png
./usr/share/icons/hicolor/32x32/apps/nl.kranter.Kranter.png
./usr/share/icons/hicolor/48x48/apps/nl.kranter.Kranter.png
./usr/share/icons/hicolor/64x64/apps/nl.kranter.Kranter.png
./usr/share/icons/hicolor/scalable/apps/nl.kranter.Kranter.svg
./usr/share/metainfo/nl.kranter.Kranter.metainfo.xml
LIST
)
actual=$(find . -type f -o -type l | LC_ALL=C sort)
[ "$actual" = "$(LC_ALL=C sort <<<"$expected")" ] || fail "installed tree differs:
$(diff <(LC_ALL=C sort <<<"$expected") <(echo "$actual"))"
[ -x usr/bin/kranter ] || fail "kranter is not executable"

entry=usr/share/applications/nl.kranter.Kranter.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate"
appstreamcli validate --no-net usr/share/metainfo/nl.kranter.Kranter.metainfo.xml || fail "appstreamcli validate"

key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(key Exec)" = kranter ] || fail "Exec is not the installed program"
[ "$(key Categories)" = "Network;News;" ] || fail "Categories"
[ "$(key Name)" = Kranter ] || fail "Name"
[ "$(key StartupWMClass)" = Kranter ] || fail "StartupWMClass"
[ "$(key Icon)" = nl.kranter.Kranter ] || fail "Icon names no installed icon"
grep -q '<launchable type="desktop-id">nl.kranter.Kranter.desktop</launchable>' \
  usr/share/metainfo/nl.kranter.Kranter.metainfo.xml || fail "the metadata names no desktop entry"
grep -q '<release version="1.20.0"' usr/share/metainfo/nl.kranter.Kranter.metainfo.xml || fail "release entry"

# Each PNG is square at the size of its folder (width and height from its header).
for png in usr/share/icons/hicolor/*x*/apps/nl.kranter.Kranter.png; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "${w}x${h}" = "$size" ] || fail "$png is ${w}x${h}"
done
echo "install tree: ok"
