#!/usr/bin/env bash
# Runs a Windows program under Wine for the tests, inside scripts/with-test-env.sh: a private
# prefix under the test work folder, on the test display, inside a Wine virtual desktop of a
# fixed size (so window sizes do not depend on the X screen and no window manager is involved).
#   with-wine.sh --prepare        creates the prefix (once per test run; takes ~20 s)
#   with-wine.sh program.exe ...  runs the program; its exit code is this script's
# TOVIMBRA_WINE_DESKTOP=WxH gives the virtual desktop another size; TOVIMBRA_WINE_KEEP=1 leaves
# the Wine session running after the program (for programs that look at each other; the
# caller ends it with wineserver -k). TOVIMBRA_WINEDLLOVERRIDES adds Wine DLL overrides for the
# program ("mfplat,mf,mfreadwrite,evr=d": Windows without Media Foundation).
set -euo pipefail
if [ -z "${TOVIMBRA_TEST_DISPLAY:-}" ] || [ -z "${TOVIMBRA_TEST_WORK:-}" ]; then
  echo "with-wine: no test display; run under scripts/with-test-env.sh" >&2
  exit 77
fi
command -v wine >/dev/null || { echo "with-wine: wine is not installed" >&2; exit 77; }
# Wine's start-up is busy for a while; the tests running beside it keep the processor first.
renice -n 10 $$ >/dev/null 2>&1 || true
export DISPLAY=$TOVIMBRA_TEST_DISPLAY
export WINEPREFIX=$TOVIMBRA_TEST_WORK/wine
# TOVIMBRA_WINEDEBUG turns on channels of Wine's trace (a test reads what a program asks of Windows).
export WINEDEBUG=${TOVIMBRA_WINEDEBUG:--all}
# No .NET, no HTML engine, no desktop menu entries: the tests need none of them.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d${TOVIMBRA_WINEDLLOVERRIDES:+;$TOVIMBRA_WINEDLLOVERRIDES}"

prepare() {
  wine wineboot --init >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "${TOVIMBRA_WINE_DESKTOP:-2560x1600}" /f >/dev/null 2>&1
  wineserver -w
}

if [ "${1:-}" = "--prepare" ]; then
  start=$(date +%s%N)
  prepare
  echo "with-wine: prefix $WINEPREFIX ready in $(( ($(date +%s%N) - start) / 1000000 )) ms"
  exit 0
fi
[ -f "$WINEPREFIX/system.reg" ] || prepare
set +e
wine "$@"
rc=$?
set -e
# The next program starts a fresh server (and virtual desktop); nothing is left running.
[ "${TOVIMBRA_WINE_KEEP:-}" = 1 ] || wineserver -k 2>/dev/null || true
exit $rc
