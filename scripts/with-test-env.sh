#!/usr/bin/env bash
# Runs a command inside the test environment: a fresh HOME and XDG folders, a private D-Bus
# session with an unlocked gnome-keyring (the real Secret Service), a PulseAudio daemon whose
# null sink's monitor is remapped as the virtual microphone "vmic", and an Xvfb display with
# openbox for the tests that need a real X window.
set -euo pipefail
if [ -z "${TOVIMBRA_TEST_ENV_INNER:-}" ]; then
  work=$(mktemp -d /tmp/tovimbra-test.XXXXXX)
  export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data \
         XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/run
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  export TOVIMBRA_TEST_ENV_INNER=1 TOVIMBRA_TEST_WORK=$work
  set +e
  dbus-run-session -- "$0" "$@"
  rc=$?
  set -e
  rm -rf "$work"
  exit $rc
fi

cleanup() {
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  pulseaudio --kill 2>/dev/null || true
  [ -n "${keyring_pid:-}" ] && kill "$keyring_pid" 2>/dev/null || true
  [ -n "${registry_pid:-}" ] && kill "$registry_pid" 2>/dev/null || true
}
trap cleanup EXIT

# The Secret Service.
eval "$(echo -n "test-keyring-pw" | gnome-keyring-daemon --daemonize --unlock --components=secrets 2>/dev/null)"
keyring_pid=${GNOME_KEYRING_PID:-}
export GNOME_KEYRING_CONTROL

# The virtual microphone.
if command -v pulseaudio >/dev/null; then
  pulseaudio --daemonize=yes --exit-idle-time=-1 -n --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=vsink" >/dev/null 2>&1 || true
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl load-module module-remap-source master=vsink.monitor source_name=vmic channels=1 >/dev/null 2>&1 || true
  pactl set-default-source vmic >/dev/null 2>&1 || true
fi

# A display with a window manager.
if command -v Xvfb >/dev/null; then
  for n in $(seq 90 140); do
    if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then disp=$n; break; fi
  done
  Xvfb ":$disp" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$disp ] && break; sleep 0.1; done
  export TOVIMBRA_TEST_DISPLAY=":$disp"
  DISPLAY=":$disp" openbox >/dev/null 2>&1 &
  wm_pid=$!
fi

# The accessibility bus for the AT-SPI tests: the session bus starts at-spi-bus-launcher on
# demand; the registry is started here without its gnome-session hand-shake, which waits
# ~25 s for a session manager that a private bus does not have.
if [ -x /usr/libexec/at-spi2-registryd ] && [ -n "${TOVIMBRA_TEST_DISPLAY:-}" ]; then
  a11y=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
         org.a11y.Bus.GetAddress 2>/dev/null | tr -d ' ' || true)
  if [ -n "$a11y" ]; then
    DISPLAY=$TOVIMBRA_TEST_DISPLAY /usr/libexec/at-spi2-registryd >/dev/null 2>&1 &
    registry_pid=$!
    for _ in $(seq 50); do
      dbus-send --bus="$a11y" --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.atspi.Registry 2>/dev/null | grep -q true && break
      sleep 0.1
    done
    # Where Qt's bridge looks first on X11, so a client connects before it builds its screens.
    DISPLAY=$TOVIMBRA_TEST_DISPLAY xprop -root -f AT_SPI_BUS 8s -set AT_SPI_BUS "$a11y" 2>/dev/null || true
    export TOVIMBRA_TEST_A11Y_BUS=$a11y
  fi
fi

"$@"
