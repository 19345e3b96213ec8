#!/usr/bin/env bash
# The Debian package as an office meets it: built, checked by lintian and the desktop and AppStream
# validators, installed with apt-get, its files in place, its qorvale-admin making a database in a data
# folder of the test's own, its qorvale started under Xvfb with an empty HOME opening the first-run window
# 初次使用, then removed, leaving every data folder as it was.
#   check_package.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
# The system's own dpkg and apt-get: this test installs a package on this machine for real.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
source_dir=$1
build_dir=$2
# Installing needs root: as root, or through sudo as the install step does.
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
work=$(mktemp -d)
# Whatever happens, the machine is left without the package and the test's folders.
trap 'DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq qorvale >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

rm -f "$source_dir"/dist/qorvale_*_amd64.deb
(cd "$build_dir" && cpack -G DEB >/dev/null)
deb=$(ls "$source_dir"/dist/qorvale_*_amd64.deb)
echo "package: $deb"
lintian --fail-on error,warning "$deb"
desktop-file-validate "$source_dir/resources/org.qorvale.Qorvale.desktop"
appstreamcli validate --no-net "$source_dir/resources/org.qorvale.Qorvale.metainfo.xml" >/dev/null

DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --reinstall "$deb" >/dev/null
for f in /usr/bin/qorvale /usr/bin/qorvale-admin /usr/share/qorvale/sfz.qvd /usr/share/qorvale/szz.qvd \
         /usr/share/applications/org.qorvale.Qorvale.desktop /usr/share/metainfo/org.qorvale.Qorvale.metainfo.xml \
         /usr/share/icons/hicolor/48x48/apps/qorvale.png /usr/share/man/man1/qorvale.1.gz /usr/share/man/man1/qorvale-admin.1.gz \
         /usr/share/doc/qorvale/copyright /usr/share/doc/qorvale/changelog.gz; do
  [ -f "$f" ] || { echo "missing after install: $f"; exit 1; }
done

# The installed admin tool makes a database in a data folder named by QORVALE_HOME.
data="$work/data"
mkdir -p "$data"
QORVALE_HOME="$data" /usr/bin/qorvale-admin newdb "$data/mysj.dw" --admin-password Admin-1 --user-password User-2 --demo
QORVALE_HOME="$data" /usr/bin/qorvale-admin backup >/dev/null
[ -f "$data/backup/mysj.dw" ] || { echo "the admin tool did not back up the data folder of QORVALE_HOME"; exit 1; }

# The installed program with an empty HOME: its data folder is made there and the first-run window opens.
home="$work/home"
mkdir -p "$home"
HOME="$home" XDG_DATA_HOME= QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1366x768x24" bash -c '
  /usr/bin/qorvale & program=$!
  for i in $(seq 1 50); do
    if xwininfo -root -tree | grep -q "\"初次使用\""; then found=1; break; fi
    sleep 0.2
  done
  kill $program
  [ -n "${found:-}" ]' || { echo "the installed program did not open the first-run window 初次使用"; exit 1; }
[ -f "$home/.local/share/qorvale/sfz.qvd" ] || { echo "the data folder in HOME was not made with the templates"; exit 1; }

before=$(cd "$work" && find data home -type f -print0 | sort -z | xargs -0 sha256sum)
DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq qorvale >/dev/null
[ ! -e /usr/bin/qorvale ] || { echo "the program is still there after removal"; exit 1; }
after=$(cd "$work" && find data home -type f -print0 | sort -z | xargs -0 sha256sum)
[ "$before" = "$after" ] || { echo "removing the package changed a data folder"; exit 1; }
echo "package: built, checked, installed, run and removed; the data folders are as they were"
