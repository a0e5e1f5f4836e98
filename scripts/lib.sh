# Shared by scripts/run and scripts/dev: start the stand-in service in the background and wait until it is ready.
# Sets SERVICE_PID; stops the service when the calling script exits.
start_service() {
  local log=.data/service.log
  mkdir -p .data
  : > "$log"
  node --import tsx service/src/main.ts "$@" > "$log" 2>&1 &
  SERVICE_PID=$!
  trap 'kill $SERVICE_PID 2>/dev/null; wait $SERVICE_PID 2>/dev/null' EXIT INT TERM
  for _ in $(seq 1 1800); do
    if grep -q '^VELTO_SERVICE_READY ' "$log"; then
      grep -v '^VELTO_SERVICE_READY ' "$log" || true
      echo "Stand-in service is up: $(grep '^VELTO_SERVICE_READY ' "$log" | cut -d' ' -f2-) (log: $log)"
      echo "Demo account: ${VELTO_DEMO_EMAIL:-demo@velto.test} / ${VELTO_DEMO_PASSWORD:-listen-underground}"
      return 0
    fi
    if ! kill -0 "$SERVICE_PID" 2>/dev/null; then
      echo "The stand-in service stopped while starting:" >&2
      cat "$log" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "The stand-in service did not start in 3 minutes; see $log" >&2
  return 1
}
