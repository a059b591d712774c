# What every Windows test run under Wine shares, sourced by the run_*_under_wine scripts: Wine's
# settings, one prefix beside the program's tree (made once, some seconds), its COM ports mapped
# in the registry, an X server for the windows, Wine's own output in files of a work folder
# (through a pipe it can stall), and the Wine server ended with the run.
# wine_session_begin WORK PROGRAM: settings and prefix for the program in WORK.
wine_session_begin() {
  wine_work=$1
  export WINEPREFIX=${CADDIS_WINEPREFIX:-$(cd "$(dirname "$2")/.." && pwd)/wine-prefix}
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
  unset DISPLAY WAYLAND_DISPLAY LINK_RT_COM1 LINK_RT_COM2 LINK_RT_COM3 LINK_RT_COM4 LINK_RT_COM5 \
    LINK_RT_COM8 LINK_RT_COM9 LINK_RT_USB LINK_RT_COMPRESSION LINK_RT_DEBUG
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    wineboot --init >"$wine_work/wineboot.log" 2>&1 || { show_logs; exit 1; }
  fi
}

# The last lines of every log of the work folder, on stderr.
show_logs() {
  for log in "$wine_work"/*.log; do
    echo "--- $(basename "$log") (last lines)" >&2
    tail -n 30 "$log" >&2
  done
}

# wine_map_ports NAME=PATH...: the COM ports (COM1=/tmp/x) as the Wine server reads them when
# it starts; it is restarted here. Names beginning with a point are not hidden by their name
# alone (ShowDotFiles), so a test sees only the hidden attribute the library sets.
wine_map_ports() {
  local pair
  {
    printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n'
    for pair in "$@"; do printf '"%s"="%s"\n' "${pair%%=*}" "${pair#*=}"; done
    printf '\n[HKEY_CURRENT_USER\\Software\\Wine]\n"ShowDotFiles"="Y"\n'
  } >"$wine_work/ports.reg"
  wine regedit /S "$(winepath -w "$wine_work/ports.reg" 2>/dev/null)" >"$wine_work/regedit.log" 2>&1
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w
}

# Waits until file holds a line matching pattern, while the process pid lives (at most 10 s).
wait_for_line() {
  local file=$1 pattern=$2 pid=$3
  for _ in $(seq 100); do
    grep -q "$pattern" "$file" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "$(basename "$0"): no '$pattern' in $(basename "$file")" >&2
  show_logs
  exit 1
}

# An X server of the run's own (Xvfb) as DISPLAY, its process added to the caller's pids.
wine_display_begin() {
  # Xvfb says its display number once it takes connections.
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 -dpi 96 3>"$wine_work/display" \
    >"$wine_work/xvfb.log" 2>&1 &
  pids+=($!)
  wait_for_line "$wine_work/display" '[0-9]' "${pids[-1]}"
  export DISPLAY=:$(head -n1 "$wine_work/display")
  # No window manager runs: Wine would wait for one, two seconds each time a window it lets a
  # manager handle hides. Its windows are its own.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >"$wine_work/reg.log" 2>&1
}

wine_session_end() {
  wineserver -k >/dev/null 2>&1 || true
}

# A Linux path as Windows names it: Wine's Z: is the root.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
