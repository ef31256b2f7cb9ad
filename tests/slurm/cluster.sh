# A private one-node Slurm (munged, slurmctld, slurmd) for the tests.
# Source this file, then:
#   slurm_cluster_start DIR   fills slurm.conf.in into DIR, starts the three
#                             daemons as root and exports SLURM_CONF; returns 1
#                             with the reason in SLURM_CLUSTER_ERROR when they
#                             cannot start (their logs are in DIR)
#   slurm_cluster_stop        cancels every job, ends the jobs' processes and
#                             the daemons by their process ids; safe to call
#                             twice, and from a trap whatever state start left
# Nothing outside DIR is written; no other Slurm or munge is touched.

slurm_cluster_pids=()
slurm_cluster_dir=

# A TCP port no socket of this machine uses, from the kernel's tables.
slurm_free_port() {
  local used port tries
  used=$(awk 'NR > 1 { split($2, a, ":"); print strtonum("0x" a[2]) }' \
           /proc/net/tcp /proc/net/tcp6 2>/dev/null | sort -u)
  for tries in $(seq 1 200); do
    port=$((20000 + RANDOM % 30000))
    if ! grep -qx "$port" <<<"$used" && [ "$port" != "${1:-}" ]; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

# Waits up to $1 seconds for the command that follows to succeed.
slurm_wait_for() {
  local limit=$1 start=$SECONDS
  shift
  until "$@" >/dev/null 2>&1; do
    [ $((SECONDS - start)) -lt "$limit" ] || return 1
    sleep 0.2
  done
}

slurm_node_ready() {
  scontrol show node "$slurm_cluster_host" 2>/dev/null | grep -Eq 'State=IDLE([ +]|$)'
}

slurm_cluster_fail() {
  SLURM_CLUSTER_ERROR=$1
  return 1
}

slurm_cluster_start() {
  local dir=$1 tool host node ctld_port slurmd_port
  SLURM_CLUSTER_ERROR=
  for tool in munged slurmctld slurmd sbatch squeue scontrol scancel; do
    command -v "$tool" >/dev/null 2>&1 || slurm_cluster_fail "$tool is not installed" || return 1
  done
  [ "$(id -u)" -eq 0 ] || slurm_cluster_fail "the daemons must start as root" || return 1
  slurm_cluster_dir=$dir
  mkdir -p "$dir/munge" "$dir/ctld" "$dir/spool"
  chmod 700 "$dir" "$dir/munge"

  # munged: its own key, socket, pid, log and seed files.
  head -c 1024 /dev/urandom >"$dir/munge/munge.key"
  chmod 400 "$dir/munge/munge.key"
  munged --foreground --force --socket="$dir/munge/munge.socket" \
    --key-file="$dir/munge/munge.key" --pid-file="$dir/munge/munged.pid" \
    --log-file="$dir/munge/munged.log" --seed-file="$dir/munge/munged.seed" \
    >"$dir/munge/munged.out" 2>&1 &
  slurm_cluster_pids+=($!)
  slurm_wait_for 10 test -S "$dir/munge/munge.socket" ||
    slurm_cluster_fail "munged did not start (see $dir/munge/munged.log)" || return 1

  # The node as slurmd sees it (its name, CPUs, memory): the line slurmd -C
  # prints is the node's line of the configuration.
  node=$(slurmd -C 2>/dev/null | head -n 1)
  case "$node" in
    NodeName=?*) ;;
    *) slurm_cluster_fail "slurmd -C cannot describe this node" || return 1 ;;
  esac
  host=${node#NodeName=}
  host=${host%% *}
  slurm_cluster_host=$host
  ctld_port=$(slurm_free_port) && slurmd_port=$(slurm_free_port "$ctld_port") ||
    slurm_cluster_fail "no free TCP port found" || return 1
  : >"$dir/plugstack.conf"
  sed -e "s|@HOST@|$host|g" -e "s|@NODE@|$node|" -e "s|@CTLD_PORT@|$ctld_port|" \
      -e "s|@SLURMD_PORT@|$slurmd_port|" -e "s|@STATE@|$dir|g" \
      -e "s|@MUNGE_SOCKET@|$dir/munge/munge.socket|" \
      "$(dirname "${BASH_SOURCE[0]}")/slurm.conf.in" >"$dir/slurm.conf"
  export SLURM_CONF=$dir/slurm.conf

  slurmctld -D -c -f "$SLURM_CONF" >"$dir/slurmctld.out" 2>&1 &
  slurm_cluster_pids+=($!)
  slurm_wait_for 20 scontrol ping ||
    slurm_cluster_fail "slurmctld did not start (see $dir/slurmctld.log)" || return 1
  slurmd -D -f "$SLURM_CONF" >"$dir/slurmd.out" 2>&1 &
  slurm_cluster_pids+=($!)
  slurm_wait_for 30 slurm_node_ready ||
    slurm_cluster_fail "the node did not come up (see $dir/slurmd.log)" || return 1
}

slurm_cluster_stop() {
  local pid job left i
  if [ -n "${SLURM_CONF:-}" ] && [ ${#slurm_cluster_pids[@]} -gt 0 ]; then
    for job in $(squeue -h -o %A 2>/dev/null | sort -u); do
      scancel "$job" 2>/dev/null || true
    done
    slurm_wait_for 15 test -z "$(squeue -h -o %A 2>/dev/null)" || true
    # Whatever job process outlived its cancelling, by the ids slurmd knows.
    for pid in $(scontrol listpids 2>/dev/null | awk 'NR > 1 && $1 ~ /^[0-9]+$/ { print $1 }'); do
      kill -KILL "$pid" 2>/dev/null || true
    done
  fi
  # The daemons, last started first.
  for ((i = ${#slurm_cluster_pids[@]} - 1; i >= 0; i--)); do
    kill -TERM "${slurm_cluster_pids[i]}" 2>/dev/null || true
  done
  for pid in "${slurm_cluster_pids[@]}"; do
    for left in $(seq 1 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  slurm_cluster_pids=()
}
