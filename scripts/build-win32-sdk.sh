#!/usr/bin/env bash
# Cross-builds the libraries the Windows client needs (Qt, QCoro, QtKeychain, FFmpeg, speexdsp,
# nlohmann-json) with mingw-w64 into one prefix in a cache folder outside the checkout, keyed by
# the versions and this script. Prints progress module by module on stderr and the prefix's path
# as the last line on stdout.
#   build-win32-sdk.sh [-jN]        builds what is missing (resumes an interrupted build)
#   build-win32-sdk.sh --pack FILE  also writes the finished prefix as one archive (.tar.xz)
#   build-win32-sdk.sh --path       prints the prefix's path, builds nothing (1 when there is none);
#                                   a given or shared archive is unpacked (seconds), not built
#   build-win32-sdk.sh --only A,B   builds those modules alone (again), e.g. after changing one
# TOVIMBRA_WIN32_SDK=FILE (an archive written by --pack) or ../shared/win32-sdk/ (such an archive,
# or an unpacked prefix) is used instead of building.
# (All in one block: bash reads it whole before running, so editing the file cannot upset a build.)
{
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
self=$(readlink -f "$0")
third_party=$(cd "$root/.." && pwd)/shared/third_party
shared_sdk=$(cd "$root/.." && pwd)/shared/win32-sdk

jobs=6
pack=""
path_only=0
only=""
while (($#)); do
  case $1 in
    -j*) jobs=${1#-j}; [ -n "$jobs" ] || { jobs=$2; shift; } ;;
    --pack) pack=$(readlink -f "$2"); shift ;;
    --path) path_only=1 ;;
    --only) only=",$2,"; shift ;;
    *) echo "build-win32-sdk: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done

say() { echo "win32-sdk: $*" >&2; }
die() { say "$*"; exit 1; }

QT_VERSION=6.4.2
QCORO_VERSION=0.8.0
KEYCHAIN_VERSION=0.13.2
SPEEXDSP_VERSION=1.2.1
FFMPEG_SERIES=5.1
TARGET=x86_64-w64-mingw32
CC_W=$TARGET-gcc-posix
CXX_W=$TARGET-g++-posix

json_version=$(dpkg-query -W -f='${Version}' nlohmann-json3-dev 2>/dev/null || echo none)
mingw_version=$($CXX_W -dumpversion 2>/dev/null || echo none)
key=$({ echo "qt=$QT_VERSION qcoro=$QCORO_VERSION qtkeychain=$KEYCHAIN_VERSION ffmpeg=$FFMPEG_SERIES"
        echo "speexdsp=$SPEEXDSP_VERSION json=$json_version mingw=$mingw_version"
        cat "$self"; } | sha256sum | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tovimbra
prefix=$cache/win32-sdk-$key
work=$cache/win32-sdk-$key.work
sources=$cache/win32-sdk-sources

ready() { [ -f "$1/.complete" ] && [ -f "$1/lib/cmake/Qt6/qt.toolchain.cmake" ]; }

# A prefix moved elsewhere: its CMake and pkg-config files still name the folder it was built in.
relocate() {
  local dir=$1 old
  old=$(cat "$dir/.built-at")
  [ "$old" = "$dir" ] && return 0
  local f sub
  for sub in lib share mkspecs; do
    [ -d "$dir/$sub" ] || continue
    grep -rlIF "$old" "$dir/$sub" | while read -r f; do sed -i "s|$old|$dir|g" "$f"; done || true
  done
  echo "$dir" >"$dir/.built-at"
}

unpack() {
  local archive=$1 sum dir
  [ -f "$archive" ] || die "no archive at $archive"
  sum=$(sha256sum "$archive" | cut -c1-12)
  dir=$cache/win32-sdk-archive-$sum
  if ! ready "$dir"; then
    say "unpacking $archive into $dir"
    rm -rf "$dir" "$dir.part"
    mkdir -p "$dir.part"
    tar -xJf "$archive" -C "$dir.part" || die "$archive cannot be unpacked (not a .tar.xz archive from --pack?)"
    [ -f "$dir.part/.built-at" ] && [ -f "$dir.part/.complete" ] || die "$archive is not an SDK archive from this script"
    mv "$dir.part" "$dir"
  fi
  relocate "$dir"
  echo "$dir"
}

write_pack() {
  local dir=$1
  [ -n "$pack" ] || return 0
  say "packing $dir into $pack"
  tar -cf - -C "$dir" . | xz -T"$jobs" -6 >"$pack.part"
  mv "$pack.part" "$pack"
  say "packed: $(du -h "$pack" | cut -f1)"
}

# A prefix given from outside wins over the cache.
if [ -n "${TOVIMBRA_WIN32_SDK:-}" ]; then
  unpack "$TOVIMBRA_WIN32_SDK"
  exit 0
fi
if [ -d "$shared_sdk" ]; then
  if ready "$shared_sdk"; then
    [ "$(cat "$shared_sdk/.built-at")" = "$shared_sdk" ] || [ -w "$shared_sdk" ] || die "$shared_sdk was built elsewhere and cannot be relocated in place"
    relocate "$shared_sdk"
    echo "$shared_sdk"
    exit 0
  fi
  shared_archive=$(find "$shared_sdk" -maxdepth 1 -name '*.tar.xz' | sort | tail -1)
  if [ -n "$shared_archive" ]; then
    unpack "$shared_archive"
    exit 0
  fi
fi
if [ "$path_only" = 1 ]; then
  echo "$prefix"
  ready "$prefix"
  exit
fi
if [ -z "$only" ] && ready "$prefix"; then
  relocate "$prefix"
  write_pack "$prefix"
  echo "$prefix"
  exit 0
fi

# ---- Building -------------------------------------------------------------------------------
command -v $CXX_W >/dev/null || die "the cross compiler $CXX_W is missing (scripts/setup.sh installs it)"
for tool in libexec/moc libexec/qmlcachegen bin/qsb bin/lrelease; do
  [ -x "/usr/lib/qt6/$tool" ] || die "Debian's Qt $QT_VERSION host tool $tool is missing (scripts/setup.sh installs it)"
done
command -v autoreconf >/dev/null || die "autoconf is missing (scripts/setup.sh installs it)"
command -v dpkg-source >/dev/null || die "dpkg-dev is missing (apt-get source needs it; scripts/setup.sh installs it)"
mkdir -p "$prefix" "$work/logs" "$work/stamps" "$sources"
[ -f "$prefix/.built-at" ] && relocate "$prefix"
echo "$prefix" >"$prefix/.built-at"
launcher=""
command -v ccache >/dev/null && launcher=ccache
export CCACHE_BASEDIR=$cache

# Our own toolchain file, kept in the prefix (Qt's toolchain file loads it).
toolchain=$prefix/share/tovimbra/mingw-w64-posix.cmake
mkdir -p "$(dirname "$toolchain")"
cat >"$toolchain" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $CC_W)
set(CMAKE_CXX_COMPILER $CXX_W)
set(CMAKE_RC_COMPILER $TARGET-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$TARGET \${CMAKE_CURRENT_LIST_DIR}/../..)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

# Sources: Debian's source packages, and the archives of ../shared/third_party checked against
# the hashes its README lists.
debian_source() {  # package -> unpacked folder
  local pkg=$1 dir
  dir=$(find "$sources/debian-$pkg" -mindepth 1 -maxdepth 1 -type d 2>/dev/null | head -1)
  if [ -z "$dir" ]; then
    if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
      [ "$(id -u)" -eq 0 ] || die "apt-get source needs a deb-src line in /etc/apt/sources.list.d (root adds it)"
      say "adding Debian's source archive to apt (deb-src)"
      sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >/etc/apt/sources.list.d/tovimbra-deb-src.sources
      apt-get update -qq >&2
    fi
    rm -rf "$sources/debian-$pkg"
    mkdir -p "$sources/debian-$pkg"
    (cd "$sources/debian-$pkg" && apt-get source -qq "$pkg" >&2) || die "apt-get source $pkg failed"
    dir=$(find "$sources/debian-$pkg" -mindepth 1 -maxdepth 1 -type d | head -1)
  fi
  echo "$dir"
}

third_party_source() {  # archive -> unpacked folder
  local archive=$1 want have dir
  # The hash lines ("<sha256>  <archive>"), not the table that names the archives too.
  want=$(awk -v f="$archive" '$2 == f && $1 ~ /^[0-9a-f]+$/ && length($1) == 64 { print $1 }' "$third_party/README.md")
  [ -n "$want" ] || die "$archive is not listed in $third_party/README.md"
  have=$(sha256sum "$third_party/$archive" | cut -d' ' -f1)
  [ "$want" = "$have" ] || die "$archive: SHA-256 $have, the README says $want"
  dir=$sources/${archive%.tar.xz}
  if [ ! -d "$dir" ]; then
    mkdir -p "$dir.part"
    tar -xJf "$third_party/$archive" -C "$dir.part" --strip-components=1
    mv "$dir.part" "$dir"
  fi
  echo "$dir"
}

qt_cmake_common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF
  -DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")

qt_module() {  # source folder, extra configure arguments...
  local src=$1 b=$work/build-$current
  shift
  rm -rf "$b"
  cmake -S "$src" -B "$b" "${qt_cmake_common[@]}" -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" "$@"
  cmake --build "$b" --parallel "$jobs"
  cmake --install "$b"
}

plain_cmake() {  # source folder, extra configure arguments...
  local src=$1 b=$work/build-$current
  shift
  rm -rf "$b"
  "$prefix/bin/qt-cmake" -S "$src" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" "$@"
  cmake --build "$b" --parallel "$jobs"
  cmake --install "$b"
}

build_qtbase() {
  local src b=$work/build-qtbase
  src=$(debian_source qt6-base)
  rm -rf "$b"
  # Debian's repack drops the tablet (wintab) sources; zlib, PCRE2 and the font libraries come
  # from Qt's own copies, so no further DLLs ship. TLS is Windows' own (Schannel).
  cmake -S "$src" -B "$b" "${qt_cmake_common[@]}" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DBUILD_SHARED_LIBS=ON -DFEATURE_tabletevent=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_openssl=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_libpng=OFF \
    -DFEATURE_system_jpeg=OFF -DFEATURE_vulkan=OFF -DFEATURE_printsupport=OFF
  cmake --build "$b" --parallel "$jobs"
  cmake --install "$b"
}

build_qtshadertools() { qt_module "$(debian_source qt6-shadertools)"; }

build_qtdeclarative() {
  # Quick Controls: the Basic and Material styles only; the others are never loaded.
  qt_module "$(third_party_source qtdeclarative-everywhere-src-$QT_VERSION.tar.xz)" \
    -DFEATURE_quickcontrols2_fusion=OFF -DFEATURE_quickcontrols2_imagine=OFF \
    -DFEATURE_quickcontrols2_universal=OFF -DFEATURE_quickcontrols2_windows=OFF \
    -DFEATURE_quickcontrols2_macos=OFF -DFEATURE_quickcontrols2_ios=OFF -DFEATURE_qml_debug=OFF
}

build_qtsvg() { qt_module "$(third_party_source qtsvg-everywhere-src-$QT_VERSION.tar.xz)"; }

build_qt5compat() { qt_module "$(third_party_source qt5compat-everywhere-src-$QT_VERSION.tar.xz)"; }

build_qtmultimedia() {
  local src inc=$work/mixed-case-headers
  src=$(debian_source qt6-multimedia)
  # Media Foundation's sources name some headers in mixed case; mingw ships them in lower case.
  mkdir -p "$inc"
  for h in Mfidl.h Mferror.h Mfreadwrite.h Wmcodecdsp.h Dbt.h InitGuid.h Functiondiscoverykeys_devpkey.h Mfapi.h Mfobjects.h Mmdeviceapi.h Audioclient.h Propkey.h; do
    local lower
    lower=/usr/$TARGET/include/$(echo "$h" | tr 'A-Z' 'a-z')
    [ -f "$lower" ] && ln -sf "$lower" "$inc/$h"
  done
  ln -sf "$prefix/include/QtCore/qurl.h" "$inc/QUrl.h"
  # Its search for Media Foundation asks for mixed-case library names too: name them all.
  local mf=() lib
  for lib in strmiids amstrmid dmoguids uuid msdmo ole32 oleaut32 mf mfuuid mfplat mfcore propsys; do
    mf+=("-DWMF_$(echo "$lib" | tr 'a-z' 'A-Z')_LIBRARY=/usr/$TARGET/lib/lib$lib.a")
  done
  qt_module "$src" -DCMAKE_CXX_FLAGS="-I$inc" -DFEATURE_ffmpeg=OFF -DFEATURE_gstreamer=OFF \
    -DFEATURE_spatialaudio=OFF -DFEATURE_spatialaudio_quick3d=OFF "${mf[@]}"
}

# Qt's own build of the catalogues wants Qt's Linguist for Windows, which is not built here, and
# then quietly builds nothing. The catalogues are the same files on every platform: the build
# machine's lrelease makes them (the meta catalogues qt_*.qm name the others).
build_qttranslations() {
  local src ts
  src=$(third_party_source qttranslations-everywhere-src-$QT_VERSION.tar.xz)
  mkdir -p "$prefix/translations"
  for ts in "$src"/translations/{qt,qtbase,qtdeclarative,qtmultimedia}_*.ts; do
    /usr/lib/qt6/bin/lrelease -silent "$ts" -qm "$prefix/translations/$(basename "${ts%.ts}").qm"
  done
  ls "$prefix"/translations/qtbase_de.qm >/dev/null
}

build_qcoro() {
  plain_cmake "$(third_party_source qcoro-$QCORO_VERSION.tar.xz)" -DUSE_QT_VERSION=6 \
    -DQCORO_WITH_QTDBUS=OFF -DQCORO_WITH_QTWEBSOCKETS=OFF -DBUILD_TESTING=OFF -DQCORO_BUILD_EXAMPLES=OFF
}

build_qtkeychain() {
  # The Windows credential store (not the older DPAPI file).
  plain_cmake "$(third_party_source qtkeychain-$KEYCHAIN_VERSION.tar.xz)" -DBUILD_WITH_QT6=ON \
    -DUSE_CREDENTIAL_STORE=ON -DBUILD_TRANSLATIONS=OFF -DBUILD_TEST_APPLICATION=OFF -DBUILD_TESTING=OFF
}

build_ffmpeg() {
  local src b=$work/build-ffmpeg
  src=$(debian_source ffmpeg)
  rm -rf "$b"
  mkdir -p "$b"
  # What the recorder writes (AAC in an .m4a) and what the stand-in reads back to check it.
  (cd "$b" && "$src/configure" --prefix="$prefix" --target-os=mingw32 --arch=x86_64 \
    --cross-prefix=$TARGET- --cc="${launcher:+$launcher }$CC_W" --cxx="${launcher:+$launcher }$CXX_W" \
    --enable-shared --disable-static --disable-programs --disable-doc --disable-debug \
    --disable-everything --disable-autodetect --disable-x86asm --disable-network \
    --disable-avdevice --disable-avfilter --disable-swscale --disable-swresample --disable-postproc \
    --enable-encoder=aac --enable-decoder=aac --enable-parser=aac \
    --enable-muxer=ipod --enable-muxer=mp4 --enable-demuxer=mov --enable-protocol=file \
    --enable-bsf=aac_adtstoasc)
  make -C "$b" -j"$jobs"
  make -C "$b" install
}

build_speexdsp() {
  local src b=$work/build-speexdsp
  src=$(third_party_source speexdsp-$SPEEXDSP_VERSION.tar.xz)
  rm -rf "$b"
  cp -a "$src" "$b"
  (cd "$b" && ./autogen.sh && ./configure --host=$TARGET --prefix="$prefix" --enable-shared --disable-static \
    --disable-examples CC="${launcher:+$launcher }$CC_W")
  make -C "$b" -j"$jobs"
  make -C "$b" install
}

build_nlohmann_json() {
  # Header-only: Debian's headers and CMake package, which know no architecture.
  [ -d /usr/include/nlohmann ] || die "nlohmann-json3-dev is missing"
  mkdir -p "$prefix/include" "$prefix/share/cmake"
  cp -a /usr/include/nlohmann "$prefix/include/"
  cp -a /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
  sed -i 's|/usr/include|${PACKAGE_PREFIX_DIR}/include|g; s|"/usr|"${PACKAGE_PREFIX_DIR}|g' \
    "$prefix/share/cmake/nlohmann_json/"*.cmake 2>/dev/null || true
}

modules=(qtbase qtshadertools qtdeclarative qtsvg qt5compat qtmultimedia qttranslations qcoro qtkeychain ffmpeg speexdsp nlohmann_json)
total=${#modules[@]}
started=$(date +%s)
say "building into $prefix with -j$jobs (logs in $work/logs)"
i=0
for current in "${modules[@]}"; do
  i=$((i + 1))
  if [ -n "$only" ]; then
    [[ $only == *",$current,"* ]] || continue
    rm -f "$work/stamps/$current"
  fi
  if [ -f "$work/stamps/$current" ]; then
    say "[$i/$total] $current: built before ($(cat "$work/stamps/$current"))"
    continue
  fi
  say "[$i/$total] $current: building"
  t0=$(date +%s)
  # In the background, so that a failing step inside stops the module (set -e).
  rc=0
  ("build_$current") >"$work/logs/$current.log" 2>&1 &
  wait $! || rc=$?
  if [ "$rc" -ne 0 ]; then
    tail -n 40 "$work/logs/$current.log" >&2
    die "[$i/$total] $current failed after $(( $(date +%s) - t0 )) s; the whole log: $work/logs/$current.log"
  fi
  took=$(( $(date +%s) - t0 ))
  printf '%dm %02ds\n' $((took / 60)) $((took % 60)) >"$work/stamps/$current"
  say "[$i/$total] $current: done in $(cat "$work/stamps/$current")"
  rm -rf "$work/build-$current"
done
if [ -n "$only" ]; then
  for m in "${modules[@]}"; do [ -f "$work/stamps/$m" ] || { say "not complete yet: $m is still to be built"; exit 0; }; done
fi
took=$(( $(date +%s) - started ))
say "all modules built in $((took / 60))m $((took % 60))s; prefix $(du -sh "$prefix" | cut -f1)"
for m in "${modules[@]}"; do echo "$m $(cat "$work/stamps/$m")"; done >"$prefix/.complete"
rm -rf "$work"
write_pack "$prefix"
echo "$prefix"
exit 0
}
