# Sourced by every script that runs Wine: the prefix (QOR_WINEPREFIX, else the test build's), Wine
# quiet and without Mono or Gecko prompts, code page 936 (the program's log texts are Chinese).
# qor_use_display then gives windows a display.
qor_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${QOR_WINEPREFIX:-$qor_top/build/main/wineprefix}
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export LC_ALL=${QOR_LOCALE:-zh_CN.UTF-8}

# The user's display when there is one, else our own Xvfb on :QOR_DISPLAY (77 unless set), started
# when nothing answers there. Parallel callers take turns, so only one of them starts it.
qor_use_display() {
  [ -z "${DISPLAY:-}" ] || return 0
  local disp=${QOR_DISPLAY:-77}
  if ! xdpyinfo -display ":$disp" >/dev/null 2>&1; then
    (
      flock 9
      xdpyinfo -display ":$disp" >/dev/null 2>&1 && exit 0
      # A socket or lock left by a server that is gone would stop Xvfb from starting.
      rm -f "/tmp/.X11-unix/X$disp" "/tmp/.X$disp-lock"
      setsid -f Xvfb ":$disp" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 9>&-
      for _ in $(seq 100); do xdpyinfo -display ":$disp" >/dev/null 2>&1 && break; sleep 0.1; done
    ) 9>"/tmp/.qor-xvfb-$disp-$(id -u).lock"
  fi
  export DISPLAY=":$disp"
}
