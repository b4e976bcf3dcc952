#!/usr/bin/env bash
# Builds the Debian package of the tree with Debian's own tools (debian/,
# debhelper, dpkg-buildpackage), after installing what that needs and making the
# locales its tests run in, and checks it with lintian. Its last line of output
# is the path of the .deb.
#
#   scripts/package.sh
#
# dpkg-buildpackage writes beside the source and debhelper fills debian/, so the
# package is built from a copy of the tree in build/package/; the tree itself
# never changes. DEB_BUILD_OPTIONS is honoured (nocheck leaves out the tests,
# parallel=N sets the jobs; the default is one job a processor).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/packages.sh

# The version's one home is CMake's project version; debian/changelog is made
# from it for each build.
version=$(sed -n 's/^project(TarvixLauncher VERSION \([0-9][0-9.]*\)[ )].*/\1/p' CMakeLists.txt)
if [ -z "$version" ]; then
  echo "package.sh: no project version in CMakeLists.txt" >&2
  exit 1
fi

# Build-Depends of debian/control, without versions, architectures and build
# profiles; debhelper-compat is provided by debhelper.
build_depends() {
  awk '/^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, ""); print; next }
       on && /^[ \t]/ { print; next }
       on && !/^#/ { on = 0 }' debian/control |
    tr ',' '\n' |
    sed -e 's/([^)]*)//g; s/\[[^]]*\]//g; s/<[^>]*>//g' -e 's/^[ \t]*//; s/[ \t]*$//' |
    sed -e 's/^debhelper-compat$/debhelper/' |
    grep -v '^$'
}
mapfile -t needs < <(build_depends)
# The tests, which the build runs unless told nocheck, start a Windows emulator
# in the locales test.sh makes (see scripts/packages.sh); they are made here too.
check=yes
case " ${DEB_BUILD_OPTIONS:-} " in
*" nocheck "*) check= ;;
esac
[ -z "$check" ] || needs+=(locales)
tarvix_install_packages build-essential dpkg-dev lintian "${needs[@]}"
[ -z "$check" ] || tarvix_provide_locales "${TARVIX_LOCALES[@]}" "${TARVIX_TEST_LOCALES[@]}"

work=$root/build/package
src=$work/tarvixlauncher-$version
rm -rf -- "$src"
mkdir -p -- "$src"
# The tree as it is, without build directories and Git's files.
tar -C "$root" --anchored --exclude=./.git --exclude=./build --exclude='./build-*' \
  --exclude=./.cache -cf - . | tar -C "$src" -xf -

# Dated by the last commit when the tree is a Git checkout, so a rebuild of one
# commit gives the same package.
if stamp=$(git -C "$root" log -1 --format=%ct 2>/dev/null) && [ -n "$stamp" ]; then
  date=$(date -R -u -d "@$stamp")
else
  date=$(date -R -u)
fi
maintainer=$(sed -n 's/^Maintainer: //p' debian/control)
cat >"$src/debian/changelog" <<CHANGELOG
tarvixlauncher ($version) unstable; urgency=medium

  * TarvixLauncher $version.

 -- $maintainer  $date
CHANGELOG

arch=$(dpkg-architecture -qDEB_HOST_ARCH)
jobs=()
case " ${DEB_BUILD_OPTIONS:-} " in
*" parallel="*) ;;
*) jobs=(-j"$(nproc)") ;;
esac
(cd "$src" && dpkg-buildpackage -b -us -uc "${jobs[@]}")

deb=$work/tarvixlauncher_${version}_$arch.deb
changes=$work/tarvixlauncher_${version}_$arch.changes
echo "lintian:"
lintian --fail-on error "$changes"
echo "$deb"
