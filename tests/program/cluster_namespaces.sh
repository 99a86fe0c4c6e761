#!/bin/sh
# Cluster runs across two hosts of their own: network namespaces whet-i47-a
# and whet-i47-b, each with its own addresses and, through the launch agent,
# its own UTS name; mpirun runs on host a and starts host b's daemon through
# the agent, as it would through ssh. Two links join them: a control network
# (10.247.47.0/24) for mpirun's daemons and a data network (10.247.48.0/24)
# for OpenMPI's TCP transport between the ranks. Then:
#   1. the data network dropped (nftables) 2.5 s into the loops: the job must
#      end within the deadline, rank 0 naming the silent host, nothing
#      written, with exit status 6;
#   2. the same drop lifted after 3 s: a normal report, status 0;
#   3. all of host b's traffic dropped during the loops (mpirun's link to
#      b's daemon too), with a short TCP retransmission limit on host a:
#      status 6, rank 0 naming host b, nothing written;
#   4. the data network dropped before the job starts: status 6 at the
#      deadline;
#   5. a node of two packages of two cores each (a synthetic hwloc
#      topology): OpenMPI binds ranks to a package, and every rank must
#      still have a CPU of its own;
#   6. eight ranks on four CPUs: the verdict names the ranks' share of their
#      CPUs, no rank is judged slow.
# Everything it makes carries i47 in its name and is removed however it ends.
# Usage: cluster_namespaces.sh WHETSTONE WORK_DIR. Not run (77) when not
# root or without ip, nft or mpirun, except under CI=true.
set -u
whetstone=$1
work=$2
not_run() {
    echo "NOT RUN: $1"
    [ "${CI:-}" = true ] && exit 1
    exit 77
}
fail() {
    echo "FAILED: $1"
    failed=1
}
failed=0
[ "$(id -u)" = 0 ] || not_run "namespaces need root"
for tool in ip nft mpirun unshare; do
    command -v $tool >/dev/null || not_run "$tool is not installed"
done

a=whet-i47-a
b=whet-i47-b
cleanup() {
    for ns in $a $b; do
        # The processes this script started there (a daemon whose mpirun was
        # lost would stay), then the namespace with its links and rules.
        for pid in $(ip netns pids $ns 2>/dev/null); do kill -9 "$pid" 2>/dev/null; done
        ip netns del $ns 2>/dev/null
    done
}
trap cleanup EXIT INT TERM
cleanup
ip netns add $a && ip netns add $b || not_run "ip netns add failed"
ip link add whet-i47-ca type veth peer name whet-i47-cb &&
    ip link add whet-i47-da type veth peer name whet-i47-db || not_run "veth links cannot be made"
for side in a b; do
    ns=whet-i47-$side
    ip link set whet-i47-c$side netns $ns
    ip link set whet-i47-d$side netns $ns
    n=$([ $side = a ] && echo 1 || echo 2)
    ip -n $ns addr add 10.247.47.$n/24 dev whet-i47-c$side
    ip -n $ns addr add 10.247.48.$n/24 dev whet-i47-d$side
    for link in lo whet-i47-c$side whet-i47-d$side; do ip -n $ns link set $link up; done
done

rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
cat >agent.sh <<'EOF'
#!/bin/sh
host=$1
shift
exec ip netns exec "$host" unshare --uts sh -c 'hostname "$0" && exec sh -c "$1"' "$host" "$*"
EOF
chmod +x agent.sh
printf '%s slots=2\n%s slots=2\n' $a $b >hosts
launcher="mpirun --allow-run-as-root --mca plm_rsh_agent $PWD/agent.sh --hostfile $PWD/hosts \
--mca btl tcp,self,vader --mca oob_tcp_if_include 10.247.47.0/24 --mca btl_tcp_if_include 10.247.48.0/24"

# Host b's data link dropped both ways, in b's own namespace; with "all" its
# control link too (all of b's traffic: a host that is gone).
drop() {
    links='"whet-i47-db"'
    [ "${1:-data}" = all ] && links='{ "whet-i47-cb", "whet-i47-db" }'
    ip netns exec $b nft -f - <<EOF
table inet whet_i47 {
  chain in { type filter hook input priority 0; policy accept; iifname $links drop; }
  chain out { type filter hook output priority 0; policy accept; oifname $links drop; }
}
EOF
}
lift() { ip netns exec $b nft delete table inet whet_i47 2>/dev/null; }

now() { date +%s.%N; }
# job NAME HEAL ARGUMENTS: a 4-rank job over both hosts, the drop 2.5 s into
# its loops (HEAL: lifted that many seconds later; "never"; "none": no drop;
# "launch": in place before the job starts). Jobs named lost... drop all of
# host b's traffic, the others its data link.
job() {
    name=$1 heal=$2
    shift 2
    what=data
    case $name in lost*) what=all ;; esac
    mkdir -p "$name" && cd "$name" || return
    if [ "$heal" = launch ]; then
        drop $what
        now >fault
    fi
    ip netns exec $a unshare --uts sh -c "hostname $a && exec timeout -k 5 200 $launcher -np 4 \
        '$whetstone' --mpi --json run.json $*" >out.txt 2>err.txt </dev/null &
    m=$!
    if [ "$heal" != none ] && [ "$heal" != launch ]; then
        # Rank 0 prints the pass count once it has calibrated; the loops start
        # after the self-checked pass.
        for i in $(seq 1200); do grep -q '^Use ' out.txt 2>/dev/null && break; sleep 0.05; done
        sleep 2.5
        drop $what
        now >fault
        [ "$heal" != never ] && (sleep "$heal" && lift) &
    fi
    wait $m
    echo $? >status
    now >ended
    lift
    cd ..
}
after_fault() { echo "$(cat "$1/ended") - $(cat "$1/fault")" | bc; }

# ended_silent NAME LIMIT LINE: the job ended with status 6 within LIMIT
# seconds of its fault, rank 0 said LINE, and nothing was written.
ended_silent() {
    s=$(cat "$1/status")
    t=$(after_fault "$1")
    echo "$1: status $s, ended $t s after the fault"
    [ "$s" = 6 ] || fail "$1: status $s, not 6"
    [ "$(echo "$t < $2" | bc)" = 1 ] || fail "$1: ended $t s after the fault"
    grep -qx "$3" "$1/err.txt" || fail "$1: rank 0 did not say: $3"
    [ ! -s "$1/Whets.txt" ] || fail "$1: a report was written"
    [ ! -e "$1/run.json" ] || fail "$1: a JSON document was written"
    grep -q '^Ranks:' "$1/out.txt" && fail "$1: the ranks' table was printed"
}
silent_b() {
    echo "whetstone: no word within the deadline of $1 s (the ranks' figures after the loops) from ranks 2,3 on $b, silent since [0-9:]*; the job ends: no report or JSON is written"
}

# 1. A partition: the deadline ends the job, rank 0 names the silent host.
# The limit: the loops' last 2.5 s, the deadline, and the launcher's end.
job partition never --seconds 5 --deadline 15
ended_silent partition "2.5 + 15 + 20" "$(silent_b 15)"

# 2. The same partition healed within the deadline: a normal report.
job healed 3 --seconds 5 --deadline 60
s=$(cat healed/status)
echo "healed: status $s, ended $(after_fault healed) s after the fault"
[ "$s" = 0 ] || fail "healed: status $s"
grep -q "^Ranks: 4 on 2 hosts," healed/out.txt || fail "healed: no table of 4 ranks on 2 hosts"
[ "$(grep -c '^ \*\*\*\*\*' healed/Whets.txt)" = 1 ] || fail "healed: not one report"
python3 -c "import json,sys; d=json.load(open('healed/run.json')); \
sys.exit(len(d['runs'][0]['ranks']) != 4 or d['runs'][0]['ranks'][2]['host'] != '$b')" ||
    fail "healed: the JSON does not hold the 4 ranks"

# 3. All of host b's traffic dropped (a host that is gone): rank 0 names it at
# the deadline as before, but mpirun ends the job only once its own TCP
# connection to b's daemon gives up, which the retransmissions' limit of
# mpirun's host bounds (net.ipv4.tcp_retries2, 15 by default: about 15
# minutes; 3 here, in host a's namespace alone: a few seconds).
ip netns exec $a sysctl -qw net.ipv4.tcp_retries2=3 || fail "lost: tcp_retries2 cannot be set in $a"
job lost never --seconds 5 --deadline 8
ended_silent lost "2.5 + 8 + 20" "$(silent_b 8)"

# 4. The data network already dropped when the job starts: the ranks' first
# exchange has the deadline too, rather than a split that waits forever.
job launch launch --seconds 5 --deadline 5
ended_silent launch "5 + 20" "whetstone: rank 0: the job's ranks did not all answer at its start within the deadline of 5 s; the job ends: no report or JSON is written"

# 5. Two packages of two cores: OpenMPI binds ranks 0 and 2 to the first
# package, 1 and 3 to the second; each pair must take both of its CPUs.
python3 - <<'EOF'
def obj(kind, index, mask, inner="", extra=""):
    m = "0x%08x" % mask
    return f'<object type="{kind}" os_index="{index}" cpuset="{m}" complete_cpuset="{m}" {extra}>{inner}</object>\n'
packages = ""
for p in range(2):
    nodes = f'nodeset="0x{1 << p:08x}" complete_nodeset="0x{1 << p:08x}"'
    numa = (f'<object type="NUMANode" os_index="{p}" cpuset="0x{3 << 2 * p:08x}" '
            f'complete_cpuset="0x{3 << 2 * p:08x}" {nodes} local_memory="1073741824"/>\n')
    cores = "".join(obj("Core", p * 2 + c, 1 << p * 2 + c, obj("PU", p * 2 + c, 1 << p * 2 + c))
                    for c in range(2))
    packages += obj("Package", p, 3 << 2 * p, numa + cores, nodes)
machine = obj("Machine", 0, 15, packages, 'allowed_cpuset="0x0000000f" nodeset="0x00000003" '
              'complete_nodeset="0x00000003" allowed_nodeset="0x00000003"')
open("topology.xml", "w").write('<?xml version="1.0" encoding="UTF-8"?>\n'
                                '<!DOCTYPE topology SYSTEM "hwloc2.dtd">\n'
                                f'<topology version="2.0">\n{machine}</topology>\n')
EOF
mkdir -p topology
(cd topology && timeout -k 5 120 mpirun --allow-run-as-root --mca hwloc_base_topo_file ../topology.xml \
    -np 4 "$whetstone" --mpi --seconds 0.5 --no-results --json run.json >out.txt 2>err.txt </dev/null)
echo $? >topology/status
places=$(python3 -c "import json; d=json.load(open('topology/run.json'))['runs'][0]; \
print(' '.join('%d:%s:%d' % (r['rank'], r['affinity'], r['cpu']) for r in d['ranks']))" 2>/dev/null)
echo "topology: status $(cat topology/status), rank:affinity:cpu $places"
[ "$(cat topology/status)" = 0 ] || fail "topology: status $(cat topology/status)"
[ "$places" = "0:0,1:0 1:2,3:2 2:0,1:1 3:2,3:3" ] || fail "topology: places $places"
grep -q 'share a CPU' topology/out.txt && fail "topology: warned of shared CPUs"

# 6. Eight ranks on four CPUs, not bound by OpenMPI: two on each CPU, each
# with about half of it (its own CPU time over its elapsed time). The
# verdict says so; none is a slow node.
mkdir -p oversubscribed
(cd oversubscribed && timeout -k 5 120 taskset -c 0-3 mpirun --allow-run-as-root --oversubscribe \
    --bind-to none -np 8 "$whetstone" --mpi --seconds 0.5 --no-results --json run.json \
    >out.txt 2>err.txt </dev/null)
s=$?
echo "oversubscribed: status $s"
[ "$s" = 0 ] || fail "oversubscribed: status $s"
grep -q '^Warning: 8 ranks share a CPU with another rank on the same host (more ranks than the CPUs they may use)' \
    oversubscribed/out.txt || fail "oversubscribed: no warning of shared CPUs"
# A verdict's reason is wrapped to the terminal's 80 columns: read it with its
# continuation lines joined.
sed -E ':a;N;$!ba;s/\n {11}([^ ])/ \1/g' oversubscribed/out.txt > oversubscribed/joined.txt
grep -q '^  because: ranks 0-7 had their CPUs for as little as [0-9]* % of the run (under 97 %)$' \
    oversubscribed/joined.txt || fail "oversubscribed: the verdict does not name the ranks' share of their CPUs"
python3 -c "import json,sys; d=json.load(open('oversubscribed/run.json'))['runs'][0]; \
sys.exit(any(r['cpu_share'] is None or r['cpu_share'] > 0.75 or r['slow'] for r in d['ranks']))" ||
    fail "oversubscribed: a rank's own share of its CPU is missing, too high, or it was judged slow"
grep -q 'Slow ranks, more than 10% below the median: none' oversubscribed/out.txt ||
    fail "oversubscribed: a rank sharing its CPU was judged slow"

if [ $failed != 0 ]; then
    for f in */out.txt */err.txt; do echo "== $f"; cat "$f"; done
    exit 1
fi
echo "all cases passed"
