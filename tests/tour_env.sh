# Sourced by the screenshot-tour runners: given $script and a scratch folder $data, reads the
# tour's `# args:` line into the array `extra` and sets `host` to the weather service it talks
# to (a local stand-in on a port of its own when the tour names its settings, else a closed port).
# The caller's EXIT trap stops the stand-in through $server.
args=$(sed -n '1s/^# args: //p' "$script")
extra=()
if [ -n "$args" ]; then eval "extra=($args)"; fi
host=http://127.0.0.1:9
case " $args " in
  *" --config "*)
    port_file=$data/port
    python3 "$(dirname "${BASH_SOURCE[0]}")/weather/fixtures/serve.py" 0 >"$port_file" 2>/dev/null &
    server=$!
    for _ in $(seq 50); do [ -s "$port_file" ] && break; sleep 0.1; done
    host=http://127.0.0.1:$(cat "$port_file" 2>/dev/null || echo 9) ;;
esac
