#!/usr/bin/env bash
# Inputs a user names that could hold a start or eat the machine: each case ends quickly with its
# exit code and the reason on standard error, in the native face and (when built) the node runner.
#   bounded_inputs_test.sh QIONGZHOU [WEB_RUNNER]
set -uo pipefail
native=$1; web=${2:-}
faces=("$native")
if [ -n "$web" ] && [ -x "$web" ]; then faces+=("$web")
elif [ "${QZ_REQUIRE_WEB:-0}" = 1 ]; then echo "no browser build at $web" >&2; exit 1; fi
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
export QZ_LOOPBACK_ONLY=1 QIONGZHOU_WEATHER_HOST=http://127.0.0.1:9
mkfifo "$work/fifo"
mkdir "$work/folder"
printf 'wait 1\n' >"$work/ok.txt"
truncate -s 17M "$work/huge.txt"
{ printf 'wait 1\n# '; head -c 70000 /dev/zero | tr '\0' 'x'; printf '\nwait 1\n'; } >"$work/long_line.txt"
printf 'font = "%s"\n' "$work/fifo" >"$work/font_fifo.toml"
printf 'frame 1\nscreen 0\nscreen 7\nwait 1.1\ntap work.img_head[0]\npick %s\nframe 2\nexpect UIcontroller.text_alert = 所选图片无法读取，请换一张图片\n' \
  "$work/fifo" >"$work/pick_head.txt"

# name | exit code | what stderr says | flags (the data folder and a script are added)
cases=(
  "a folder as the script|2|is a folder, not a file|--script $work/folder"
  "a FIFO as the script|2|is not a file|--script $work/fifo"
  "an endless device as the script|2|is larger than 16 MiB|--script /dev/zero"
  "a script over the size limit|2|is larger than 16 MiB|--script $work/huge.txt"
  "a script line over the limit|2|line 2 is longer than 64 KiB|--script $work/long_line.txt"
  "a FIFO as the settings|2|is not a file (a FIFO or socket)|--config $work/fifo --script $work/ok.txt"
  "a FIFO as the font|2|font:|--config $work/font_fifo.toml --script $work/ok.txt"
  "a FIFO as the picture|0||--config /dev/null --script $work/pick_head.txt"
  "/dev/null as the data folder|1|cannot use the data folder /dev/null|--data /dev/null --config /dev/null --script $work/ok.txt"
  "a bad flag value|2|--fps wants a whole number|--fps 0 --config /dev/null --script $work/ok.txt"
)
fail=0
for face in "${faces[@]}"; do
  for c in "${cases[@]}"; do
    IFS='|' read -r name want says flags <<<"$c"
    data=$(mktemp -d "$work/data.XXXX")
    # shellcheck disable=SC2086
    case " $flags " in *" --data "*) set -- ;; *) set -- --data "$data" ;; esac
    # shellcheck disable=SC2086
    timeout 60 "$face" --headless "$@" --seed 1 $flags >/dev/null 2>"$work/err"; rc=$?
    if [ "$rc" != "$want" ] || { [ -n "$says" ] && ! grep -qF -- "$says" "$work/err"; }; then
      echo "FAIL $(basename "$face"): $name: exit $rc (wanted $want), said: $(head -c 300 "$work/err")"; fail=1
    else
      echo "ok: $(basename "$face"): $name (exit $rc)"
    fi
  done
  # from standard input too
  head -c 17M /dev/zero | timeout 60 "$face" --headless --data "$(mktemp -d "$work/data.XXXX")" --config /dev/null --script - \
    >/dev/null 2>"$work/err"; rc=$?
  if [ "$rc" != 2 ] || ! grep -q "the script on standard input is larger than 16 MiB" "$work/err"; then
    echo "FAIL $(basename "$face"): an endless standard input: exit $rc, said: $(head -c 300 "$work/err")"; fail=1
  else
    echo "ok: $(basename "$face"): an endless standard input (exit 2)"
  fi

  # a stored text far over its form's limit: kept whole in the store, shown and logged cut
  data=$(mktemp -d "$work/data.XXXX")
  long=$(printf '名%.0s' $(seq 3000))
  cut=$(printf '名%.0s' $(seq 64))
  printf 'wait 2.6\ntap UIcontroller:gameInfoAboutUI/btn_close\nscreen 0\nwait 3\npref-set USERNAME text %s\nrestart\nwait 2.6\ntap UIcontroller:gameInfoAboutUI/btn_close\nscreen 0\nwait 3\nexpect MainUI.text_name = %s\nscreen 1\nframe 3\nexpect Setting.input_name = %s\ntap Setting:btn_save\nframe 2\nexpect UIcontroller.currentUIid = 0\nprefs\n' \
    "$long" "$cut" "$cut" >"$work/long_value.txt"
  timeout 120 "$face" --headless --data "$data" --config /dev/null --seed 1 --script "$work/long_value.txt" >"$work/out" 2>"$work/err"; rc=$?
  longest_log=$(awk '{ if (length($0) > m) m = length($0) } END { print m + 0 }' "$data/qiongzhou.log" 2>/dev/null)
  if [ "$rc" != 0 ] || ! grep -qF "$long" "$work/out" || [ "${longest_log:-0}" -gt 9000 ]; then
    echo "FAIL $(basename "$face"): a long stored value: exit $rc, kept whole: $(grep -cF "$long" "$work/out"), longest log line $longest_log"
    head -c 300 "$work/err"; fail=1
  else
    echo "ok: $(basename "$face"): a long stored value is kept whole, shown and logged cut"
  fi
done
exit $fail
