#!/usr/bin/env bash
# Cluster runs under Slurm, on a Slurm of one node that this script starts
# itself on loopback: munged (as user munge), slurmctld and slurmd, each in
# the foreground under this script, in a private state directory under /tmp,
# on ports of their own. It stops exactly the processes it started, however
# it ends. What runs there, each bounded by `timeout`:
#   srun --mpi=pmix -n 2 --cpu-bind=cores   each rank on a CPU of its own
#   sbatch with srun, sbatch with mpirun    COMPLETED, one report, one JSON
#   a rank killed with SIGKILL under srun   the job ends promptly, no report
#   more tasks than CPUs                    pending until cancelled; with -O it runs
# With --two-nodes, a Slurm of two nodes instead, simulated on this machine:
# the script runs in a network namespace of its own, where a bridge joins
# slurmctld (10.231.0.254) and two slurmd, whet-n1 and whet-n2, each in UTS,
# network and mount namespaces of its own (its host name, its address
# 10.231.0.1 or .2, its own directory for the PMIx plugin). There srun and
# an sbatch script with mpirun run a job over both nodes, whose ranks must be
# grouped, pinned and reported by node. Both nodes share this machine's CPUs.
# Usage: slurm_cluster.sh [--two-nodes] WHETSTONE WORK_DIR [COMMAND...]
# With a COMMAND, that command runs in WORK_DIR on the test Slurm instead of
# the checks (SLURM_CONF names its configuration), and Slurm stops after it.
# Exit status 77 (not run) when not root or Slurm, munge or OpenMPI is
# missing (tools/setup.sh test installs them), which fails instead when
# CI=true.
set -uo pipefail
two_nodes=false
if [[ ${1:-} == --two-nodes ]]; then
  two_nodes=true
  shift
fi
whetstone=$(realpath "$1")
work_dir=$2
shift 2

not_run() {
  echo "NOT RUN: $*"
  [[ ${CI:-} == true ]] && exit 1
  exit 77
}
[[ $(id -u) == 0 ]] || not_run "Slurm's daemons need root here"
for tool in munged munge slurmctld slurmd srun sbatch sinfo scontrol squeue scancel mpirun setpriv python3 timeout; do
  command -v "$tool" >/dev/null || not_run "$tool is missing (tools/setup.sh test installs slurm-wlm, munge, openmpi-bin)"
done
# The two nodes' network is made in a network namespace of this script's own,
# never on the machine's.
if $two_nodes && [[ -z ${WHETSTONE_SLURM_NETWORK:-} ]]; then
  for tool in unshare ip; do command -v "$tool" >/dev/null || not_run "$tool is missing"; done
  unshare --net true 2>/dev/null || not_run "unshare --net cannot run here"
  WHETSTONE_SLURM_NETWORK=1 exec unshare --net "$0" --two-nodes "$whetstone" "$work_dir" "$@"
fi
id munge >/dev/null 2>&1 || not_run "there is no user munge (the munge package makes it)"

rm -rf "$work_dir"
mkdir -p "$work_dir"
work_dir=$(realpath "$work_dir")
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The state directory is short (a socket's path is at most 107 bytes) and
# private: munge's key and socket, Slurm's configuration, state and logs.
state=$(mktemp -d /tmp/whetstone-slurm.XXXXXX)
chmod 755 "$state"
daemons=()
# Stops the daemons this script started, by their PIDs: the jobs first, so
# that no step outlives its slurmd.
stop_all() {
  if ((${#daemons[@]})); then
    scancel --quiet --full "--user=$(id -un)" 2>/dev/null
    timeout 10 bash -c 'while [[ -n $(squeue -h 2>/dev/null) ]]; do sleep 0.2; done'
    kill -TERM "${daemons[@]}" 2>/dev/null
    # Each has 10 s to save its state and end, then SIGKILL; the state goes
    # only once all have ended.
    for pid in "${daemons[@]}"; do
      for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      kill -KILL "$pid" 2>/dev/null
    done
    wait "${daemons[@]}" 2>/dev/null
  fi
  if ((failures)) || [[ ${status:-1} != 0 ]]; then
    for log in "$state"/*.log "$state"/munge/munged.log; do
      [[ -s $log ]] && { echo "--- last lines of $log"; tail -n 15 "$log"; }
    done
  fi
  rm -rf "$state"
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# Two free ports on loopback for slurmctld and slurmd.
read -r ctld_port node_port < <(python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*[x.getsockname()[1] for x in s])')

mkdir -m 755 "$state/munge"
head -c 1024 /dev/urandom >"$state/munge/munge.key"
chmod 400 "$state/munge/munge.key"
chown -R munge:munge "$state/munge"
socket=$state/munge/munge.socket
setpriv --reuid=munge --regid=munge --clear-groups munged --foreground \
  "--key-file=$state/munge/munge.key" "--socket=$socket" "--pid-file=$state/munge/munged.pid" \
  "--log-file=$state/munge/munged.log" "--seed-file=$state/munge/munged.seed" \
  >"$state/munged.out" 2>&1 &
daemons+=($!)
timeout 10 bash -c "until munge -S '$socket' -n </dev/null >/dev/null 2>&1; do sleep 0.1; done" ||
  { cat "$state/munged.out"; not_run "munged did not start"; }

# The node as slurmd sees it, reached on loopback.
node_line=$(slurmd -C | head -n 1)
node=$(sed -n 's/^NodeName=\([^ ]*\).*/\1/p' <<<"$node_line")
cpus=$(sed -n 's/.* CPUs=\([0-9]*\).*/\1/p' <<<"$node_line")
if $two_nodes; then
  nodes=(whet-n1 whet-n2)
  addresses=(10.231.0.1 10.231.0.2)
  ctld_address=10.231.0.254
  ip link set lo up && ip link add whet-br0 type bridge && ip addr add "$ctld_address/24" dev whet-br0 &&
    ip link set whet-br0 up || not_run "no bridge for the two nodes"
else
  nodes=("$node")
  addresses=(127.0.0.1)
  ctld_address=127.0.0.1
fi
export SLURM_CONF=$state/slurm.conf
cat >"$SLURM_CONF" <<EOF
ClusterName=whetstone-test
SlurmctldHost=$node($ctld_address)
SlurmctldPort=$ctld_port
SlurmdPort=$node_port
SlurmUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$state/ctld
SlurmdSpoolDir=$state/d-%n
# The PMIx plugin's directories for each step, named by job and step number,
# which restart at 1 in every test Slurm: private too.
TmpFS=$state/tmp
SlurmctldPidFile=$state/slurmctld.pid
SlurmdPidFile=$state/slurmd-%n.pid
SlurmctldLogFile=$state/slurmctld.log
SlurmdLogFile=$state/slurmd-%n.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/affinity
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
KillWait=2
$(for k in "${!nodes[@]}"; do echo "NodeName=${nodes[k]} NodeAddr=${addresses[k]} ${node_line#NodeName=* } State=UNKNOWN"; done)
PartitionName=test Nodes=ALL Default=YES MaxTime=10 State=UP
EOF
mkdir -p "$state/ctld" "$state/tmp"
slurmctld -D -i >"$state/slurmctld.out" 2>&1 &
daemons+=($!)
if ! $two_nodes; then
  slurmd -D >"$state/slurmd.out" 2>&1 &
  daemons+=($!)
else
  # Each node waits in its namespaces for its end of a veth pair, then
  # becomes slurmd; the other end joins the bridge.
  own_network=$(readlink /proc/self/ns/net)
  for k in "${!nodes[@]}"; do
    mkdir -p "$state/tmp-${nodes[k]}"
    unshare --uts --net --mount --propagation private bash -c '
      hostname "$1" && ip link set lo up && mount --bind "$3/tmp-$1" "$3/tmp" || exit 1
      until ip link show eth0 >/dev/null 2>&1; do sleep 0.05; done
      ip addr add "$2/24" dev eth0 && ip link set eth0 up || exit 1
      exec slurmd -D -N "$1"' node "${nodes[k]}" "${addresses[k]}" "$state" \
      >"$state/slurmd-${nodes[k]}.out" 2>&1 &
    node_pid=$!
    daemons+=($node_pid)
    timeout 10 bash -c "until [[ \$(readlink /proc/$node_pid/ns/net) != '$own_network' ]]; do sleep 0.05; done" ||
      not_run "node ${nodes[k]} did not enter its namespaces"
    ip link add "whet-v$k" type veth peer name eth0 netns "$node_pid" && ip link set "whet-v$k" master whet-br0 up ||
      not_run "no network for node ${nodes[k]}"
  done
fi
started=$SECONDS
if ! timeout 30 bash -c 'until [[ $(sinfo -h -o %T 2>/dev/null | sort -u) == idle ]]; do sleep 0.2; done'; then
  cat "$state"/*.out
  not_run "the nodes of the test Slurm did not become idle in 30 s"
fi
echo "Slurm up in $((SECONDS - started)) s: nodes ${nodes[*]}, $cpus CPUs each"
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
if (($#)); then
  (cd "$work_dir" && "$@")
  status=$?
  exit $status
fi

# Runs `$@` in directory $1 bounded by $2 seconds; sets job_status, job_time
# and leaves out.txt and err.txt there.
run_in() {
  local dir=$1 limit=$2 start
  shift 2
  mkdir -p "$dir"
  start=$(date +%s.%N)
  (cd "$dir" && timeout -k 5 "$limit" "$@" >out.txt 2>err.txt </dev/null)
  job_status=$?
  job_time=$(python3 -c "import sys; print(f'{float(sys.argv[2]) - float(sys.argv[1]):.1f}')" "$start" "$(date +%s.%N)")
}
show() {
  echo "  status $job_status after $job_time s"
  sed 's/^/  | /' "$1/err.txt"
}

# Checks the JSON document $1 of a job of $2 ranks on each node: each rank
# on its node's CPUs in turn, its affinity that CPU alone when srun bound it
# ($3 = bound), the nodes in rank order, and the report's note ($4) naming
# each node with its ranks.
check_json() {
  python3 - "$@" "${nodes[@]}" <<'EOF' || fail "$1"
import json, sys
path, per_node, bound, report, nodes = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "bound", sys.argv[4], sys.argv[5:]
run = json.load(open(path))["runs"][0]
ranks = [(r["host"], r["cpu"], r["affinity"]) for r in run["ranks"]]
print("  ranks' (host, CPU, affinity):", ranks)
assert [r[0] for r in ranks] == [n for n in nodes for _ in range(per_node)], "hosts"
assert [r[1] for r in ranks] == list(range(per_node)) * len(nodes), "CPUs"
if bound:
    assert all(r[2] == str(r[1]) for r in ranks), "srun did not bind"
note = [line for line in open(report, encoding="latin-1") if line.startswith(" Ranks: ")]
hosts = "; hosts " + ", ".join(f"{n} ({per_node})" for n in nodes)
assert len(note) == 1 and hosts in note[0], note
print("  report:", note[0].strip())
EOF
}
# The job's directory $1 holds exactly one report (one header) and $2.
check_outputs() {
  local dir=$1 json=$2
  [[ -f $dir/Whets.txt && $(grep -c '^ \*\*\*\*\*' "$dir/Whets.txt") == 1 ]] ||
    fail "$dir: not one report in Whets.txt"
  [[ -f $dir/$json ]] || fail "$dir: no $json"
}
# Each check starts on an empty queue: a job still completing holds its CPUs.
queue_empty() {
  timeout 20 bash -c 'while [[ -n $(squeue -h) ]]; do sleep 0.2; done' ||
    fail "jobs left in the queue: $(squeue -h)"
}
# A job's final state, as the controller keeps it.
job_state() {
  scontrol show job "$1" 2>/dev/null | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p'
}
export -f job_state

ranks=$((cpus * ${#nodes[@]}))
echo "srun --mpi=pmix -N ${#nodes[@]} -n $ranks --cpu-bind=cores"
run_in "$work_dir/srun" 60 srun --mpi=pmix -N ${#nodes[@]} -n $ranks --cpu-bind=cores "$whetstone" --mpi --seconds 0.5 --json run.json
show "$work_dir/srun"
[[ $job_status == 0 ]] || fail "srun: status $job_status"
check_outputs "$work_dir/srun" run.json
check_json "$work_dir/srun/run.json" "$cpus" bound "$work_dir/srun/Whets.txt"

# The batch scripts of docs/cluster.md, one rank on each CPU of each node;
# over two nodes, the one with mpirun, which starts its daemon on the other
# node through Slurm.
launchers="srun mpirun"
$two_nodes && launchers=mpirun
for launcher in $launchers; do
  dir=$work_dir/sbatch-$launcher
  mkdir -p "$dir"
  if [[ $launcher == srun ]]; then
    command="srun --mpi=pmix --cpu-bind=cores $whetstone --mpi --seconds 0.5 --json whetstone-\$SLURM_JOB_ID.json"
  else
    command="mpirun $whetstone --mpi --seconds 0.5 --json whetstone-\$SLURM_JOB_ID.json"
  fi
  cat >"$dir/whetstone.sbatch" <<EOF
#!/bin/sh
#SBATCH --job-name=whetstone
#SBATCH --nodes=${#nodes[@]}
#SBATCH --ntasks-per-node=$cpus
#SBATCH --cpus-per-task=1
#SBATCH --time=00:05:00
#SBATCH --output=whetstone-%j.out
$command
EOF
  queue_empty
  echo "sbatch with $launcher"
  run_in "$dir" 20 sbatch --parsable whetstone.sbatch
  job=$(head -n 1 "$dir/out.txt")
  # sbatch --wait polls every 10 s or so: the controller is asked more often.
  timeout 60 bash -c "until [[ \$(job_state $job) =~ ^(COMPLETED|FAILED|CANCELLED|TIMEOUT|NODE_FAIL|OUT_OF_MEMORY)\$ ]]; do sleep 0.2; done"
  job_end=$(job_state "$job")
  job_time=$(scontrol show job "$job" | sed -n 's/.* RunTime=\([0-9:]*\).*/\1/p')
  echo "  job $job: $job_end, ran $job_time, $(scontrol show job "$job" | grep -o 'ExitCode=[0-9:]*')"
  sed 's/^/  | /' "$dir/whetstone-$job.out" 2>/dev/null | grep -E 'Ranks:|^  \|  +[0-9]+  |Total MWIPS|whetstone:'
  [[ $job_status == 0 && $job_end == COMPLETED ]] || fail "sbatch with $launcher: status $job_status, $job_end"
  check_outputs "$dir" "whetstone-$job.json"
  [[ -f $dir/whetstone-$job.json ]] && check_json "$dir/whetstone-$job.json" "$cpus" \
    "$([[ $launcher == srun ]] && echo bound || echo free)" "$dir/Whets.txt"
done

if $two_nodes; then
  ((failures == 0)) && echo "every check on two nodes passed"
  status=$((failures > 0))
  exit $status
fi

# A rank killed with SIGKILL: srun ends the job promptly, and no report.
queue_empty
echo "srun, rank 1 killed with SIGKILL"
dir=$work_dir/srun-killed
mkdir -p "$dir"
(cd "$dir" && exec timeout -k 5 60 srun --job-name=killed --mpi=pmix -n 2 --cpu-bind=cores "$whetstone" --mpi --seconds 5 \
  --json run.json >out.txt 2>err.txt </dev/null) &
launcher_pid=$!
rank_pid=""
for _ in $(seq 100); do
  job=$(squeue -h -n killed -t RUNNING -o %i)
  # The job's tasks on this node: PID, job, step, rank on the node, rank.
  [[ -n $job ]] && rank_pid=$(scontrol listpids "$job" 2>/dev/null | awk '$5 == "1" {print $1}' | head -n 1)
  # Only the program itself, never another process of the job.
  [[ -n $rank_pid && $(readlink "/proc/$rank_pid/exe" 2>/dev/null) == "$whetstone" ]] && break
  rank_pid=
  sleep 0.1
done
if [[ -z $rank_pid ]]; then
  fail "the killed-rank job's rank 1 was not found"
  kill -TERM "$launcher_pid" 2>/dev/null
else
  # Within the job's first seconds: rank 0 calibrates while rank 1 waits.
  sleep 1
  killed=$(date +%s.%N)
  kill -KILL "$rank_pid"
fi
wait "$launcher_pid"
job_status=$?
job_time=$(python3 -c "import sys; print(f'{float(sys.argv[2]) - float(sys.argv[1]):.1f}')" "${killed:-0}" "$(date +%s.%N)")
show "$dir"
[[ $job_status == 137 ]] || fail "killed rank: srun's status $job_status, not 137"
python3 -c "import sys; sys.exit(float(sys.argv[1]) > 10)" "$job_time" || fail "killed rank: the job took $job_time s to end"
[[ ! -s $dir/Whets.txt && ! -e $dir/run.json ]] || fail "killed rank: a report was written"

# More tasks than CPUs: refused at once; with -O (--overcommit) the ranks
# share the CPUs, and rank 0 warns.
queue_empty
echo "srun -n $((cpus + 1)) on $cpus CPUs"
# srun waits with its job pending (reason PartitionConfig) until cancelled.
dir=$work_dir/srun-over
mkdir -p "$dir"
(cd "$dir" && exec timeout -k 5 60 srun --job-name=over --mpi=pmix -n $((cpus + 1)) "$whetstone" --mpi --seconds 0.5 \
  >out.txt 2>err.txt </dev/null) &
launcher_pid=$!
timeout 10 bash -c 'until [[ $(squeue -h -n over -o "%T %r") == "PENDING PartitionConfig" ]]; do sleep 0.2; done' ||
  fail "more tasks than CPUs: the job is not pending for PartitionConfig: $(squeue -h -o '%T %r')"
scancel --quiet --name=over
wait "$launcher_pid"
job_status=$?
job_time=-
show "$dir"
[[ $job_status == 1 ]] || fail "more tasks than CPUs: srun's status $job_status once cancelled"
[[ ! -e $dir/Whets.txt ]] || fail "more tasks than CPUs: a report was written"
queue_empty
echo "srun -O -n $((cpus + 1)) on $cpus CPUs"
run_in "$work_dir/srun-overcommit" 60 srun --mpi=pmix -O -n $((cpus + 1)) "$whetstone" --mpi --seconds 0.5 --json run.json
show "$work_dir/srun-overcommit"
[[ $job_status == 0 ]] || fail "srun -O: status $job_status"
grep -q 'share a CPU with another rank' "$work_dir/srun-overcommit/out.txt" || fail "srun -O: no warning of shared CPUs"
check_outputs "$work_dir/srun-overcommit" run.json

((failures == 0)) && echo "every Slurm check passed"
status=$((failures > 0))
exit $status
