#!/usr/bin/env bash
# Builds the Debian package from the build folder, checks its contents and lintian, unpacks it
# into a temporary root and starts the unpacked browser offscreen on a page served by the
# unpacked ovx-testserver.
# Usage: test_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/ovx-package-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The package, into a folder of its own so parallel runs never share one.
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/orbivex_*_amd64.deb)
echo "package: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"

dpkg-deb -c "$deb" >"$work/listing"
awk '{print $1, $6}' "$work/listing" | sed 's| \./| /|' >"$work/contents"
for path in /usr/lib/orbivex/Orbivex /usr/lib/orbivex/Upkeeper /usr/lib/orbivex/Config.ini \
            /usr/lib/orbivex/Config.XML /usr/lib/orbivex/Tessary.dat /usr/lib/orbivex/PACKAGED \
            /usr/lib/orbivex/Language/English.ini \
            /usr/bin/ovxcat /usr/bin/ovxpack /usr/bin/ovx-testserver \
            /usr/share/applications/Orbivex.desktop \
            /usr/share/metainfo/org.orbivex.Orbivex.metainfo.xml \
            /usr/share/icons/hicolor/scalable/apps/orbivex.svg \
            /usr/share/icons/hicolor/48x48/apps/orbivex.png \
            /usr/share/icons/hicolor/256x256/apps/orbivex.png \
            /usr/share/man/man1/ovxpack.1.gz /usr/share/man/man1/orbivex.1.gz \
            /usr/share/doc/orbivex/copyright; do
  grep -q " $path\$" "$work/contents" || fail "the package lacks $path"
done
grep -q '/usr/bin/orbivex -> ../lib/orbivex/Orbivex$' "$work/listing" || fail "no orbivex link"
grep -q '/usr/bin/upkeeper -> ../lib/orbivex/Upkeeper$' "$work/listing" || fail "no upkeeper link"
# Nothing a run from the build folder leaves behind.
if grep -E ' /usr/lib/orbivex/(Temp|Data|Download|Update)(/|$)' "$work/contents"; then
  fail "runtime folders in the package"
fi
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6webenginewidgets6 libqt6widgets6 libcurl4 libssl3 zlib1g libc6; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib"
done

lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || {
  cat "$work/lintian.log"; fail "lintian found errors"; }
grep -E '^[EW]: ' "$work/lintian.log" || true
appstreamcli validate --no-net --pedantic "$build/packaging/org.orbivex.Orbivex.metainfo.xml" \
  >"$work/appstream.log" 2>&1 || { cat "$work/appstream.log"; fail "metainfo"; }

# Unpacked into a temporary root: the program folder is the installed one, the user's folders
# are temporary.
root="$work/root"
dpkg-deb -x "$deb" "$root"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_CACHE_HOME="$work/home/cache"
export XDG_DATA_HOME="$work/home/data" XDG_DOWNLOAD_DIR="$work/home/Downloads"
mkdir -p "$HOME"
export QT_QPA_PLATFORM=offscreen ORBIVEX_TRACE=1
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
(cd "$root" && find . | sort) >"$work/before"

udp_port=$(( 20000 + $$ % 20000 ))
"$root/usr/bin/ovx-testserver" --port "$udp_port" --signin-port 0 --signin-log "$work/pages.log" \
  >"$work/server.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q "sign-in page on" "$work/server.out" && break; sleep 0.1; done
http_port=$(sed -n 's/.*sign-in page on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/server.out")
[ -n "$http_port" ] || { cat "$work/server.out"; fail "the unpacked ovx-testserver did not start"; }

"$root/usr/bin/orbivex" "http://127.0.0.1:$http_port/package-page" >"$work/browser.log" 2>&1 &
browser=$!
pids+=("$browser")
for _ in $(seq 600); do grep -q "/package-page" "$work/pages.log" 2>/dev/null && break; sleep 0.1; done
grep -q "/package-page" "$work/pages.log" 2>/dev/null || {
  tail -30 "$work/browser.log"; fail "the unpacked browser did not load the page"; }
sleep 2
kill -0 "$browser" 2>/dev/null || { tail -30 "$work/browser.log"; fail "the browser ended"; }
kill "$browser"
wait "$browser" 2>/dev/null || true

# Installed: the user's Config.ini is a copy of the program folder's, and the program folder is
# as it was unpacked.
grep -qi '^\[UpdateConfig\]' "$XDG_CONFIG_HOME/Orbivex/Config.ini" 2>/dev/null ||
  fail "Config.ini was not copied to the user's folder"
(cd "$root" && find . | sort) >"$work/after"
diff "$work/before" "$work/after" || fail "the browser wrote into the installed program folder"
# Paper files on a fresh system: nothing but the package's dependencies builds the MIME
# database and the desktop's MIME cache, through their triggers on the folders the package
# fills. The dependencies must be there and their triggers must cover those folders.
for pkg in shared-mime-info desktop-file-utils; do
  [[ ", $depends," == *", $pkg"[\ ,]* ]] || fail "Depends lacks $pkg, whose trigger builds the paper types' cache"
  triggers=/var/lib/dpkg/info/$pkg.triggers
  [ -f "$triggers" ] || fail "$pkg is not installed here (scripts/deps.sh)"
  covered=""
  while read -r kind dir; do
    [[ "$kind" == interest* ]] && grep -q " $dir/" "$work/contents" && covered="$dir"
  done <"$triggers"
  [ -n "$covered" ] || fail "no trigger of $pkg covers a folder of the package"
  echo "trigger of $pkg: $covered"
done

printf 'Question 1\r\n' >"$work/Body.txt"
"$root/usr/bin/ovxpack" create "$work/sample.sep" --kind paper "$work/Body.txt" >/dev/null ||
  fail "ovxpack could not make a sample paper"
cp "$work/sample.sep" "$work/sample.spd"
cp "$work/sample.sep" "$work/sample.stp"
# A desktop without its own MIME service (openbox, say): xdg-open reads the MIME database
# through File::MimeInfo and the default program from the desktop's MIME cache.
mime_env=(env -i PATH="$root/usr/bin:$PATH" HOME="$HOME" XDG_DATA_HOME="$XDG_DATA_HOME"
          XDG_CONFIG_HOME="$XDG_CONFIG_HOME" XDG_DATA_DIRS="$root/usr/share")
got=$("${mime_env[@]}" xdg-mime query filetype "$work/sample.sep" 2>/dev/null || true)
[ "$got" != application/x-orbivex-exam-paper ] ||
  fail "the paper type is known before the MIME database was built"

# The dependencies' own maintainer scripts, run as their triggers run them, in a private mount
# namespace where the unpacked package's folders stand at the system's paths; the MIME folder
# holds the system's own type lists too, as on an installed system.
cp /usr/share/mime/packages/*.xml "$root/usr/share/mime/packages/"
run_trigger() { # package, folder it writes
  [ "$(id -u)" -eq 0 ] || fail "running the triggers needs root (a private mount namespace)"
  unshare --mount --propagation private sh -c '
    mount --bind "$1$2" "$2" && shift 2 &&
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$TRIGGER_HOME" XDG_DATA_HOME="$TRIGGER_HOME" \
      XDG_DATA_DIRS=/usr/share "$@"' trigger "$root" "$2" \
    sh "/var/lib/dpkg/info/$1.postinst" triggered "$2" || fail "the trigger of $1 failed"
}
export TRIGGER_HOME="$work/trigger-home"
mkdir -p "$TRIGGER_HOME"
run_trigger shared-mime-info /usr/share/mime
run_trigger desktop-file-utils /usr/share/applications
grep -q '^application/x-orbivex-exam-paper=Orbivex.desktop;' \
  "$root/usr/share/applications/mimeinfo.cache" 2>/dev/null ||
  fail "the desktop's MIME cache in the package's folder does not name the browser for papers"
for pair in sep:application/x-orbivex-exam-paper spd:application/x-orbivex-paper-download \
            stp:application/x-orbivex-answer; do
  ext=${pair%%:*} type=${pair#*:}
  got=$("${mime_env[@]}" xdg-mime query filetype "$work/sample.$ext")
  [ "$got" = "$type" ] || fail "sample.$ext is \"$got\", not $type"
  app=$("${mime_env[@]}" xdg-mime query default "$type")
  [ "$app" = "Orbivex.desktop" ] || fail "$type opens with \"$app\", not Orbivex.desktop"
done
# xdg-open itself starts the unpacked browser with the paper.
"${mime_env[@]}" DISPLAY=offscreen QT_QPA_PLATFORM=offscreen ORBIVEX_TRACE=1 \
  xdg-open "$work/sample.sep" >"$work/xdg-open.log" 2>&1 &
pids+=($!)
opened=""
for _ in $(seq 300); do
  for pid in $(pgrep -f -- "orbivex $work/sample.sep" || true); do
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$root/usr/lib/orbivex/Orbivex" ] && opened=$pid
  done
  [ -n "$opened" ] && break
  sleep 0.1
done
[ -n "$opened" ] || { cat "$work/xdg-open.log"; fail "xdg-open did not start the browser for the paper"; }
echo "xdg-open sample.sep started the browser (pid $opened)"
# Not a child of this script: ended here, by its number, before the folders go.
kill "$opened"
for _ in $(seq 100); do kill -0 "$opened" 2>/dev/null || break; sleep 0.1; done
kill -9 "$opened" 2>/dev/null || true
[ -f "$root/usr/share/icons/hicolor/48x48/mimetypes/application-x-orbivex-paper.png" ] ||
  fail "no icon for the paper types"

echo "package test passed"
