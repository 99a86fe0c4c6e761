#!/usr/bin/env bash
# Stands in for a new machine: lays a minimal Debian root that has only make,
# git and the CA certificates (debootstrap --variant=minbase, from the mirror
# the machine's own apt sources name), clones this repository into it, and
# runs one of the README's commands there as a new user would.
#   tools/test_fresh.sh run    `make run`, after checking that a user who
#                              cannot install stops with the command and
#                              status 2; then the report is read back whole
#   tools/test_fresh.sh test   `make test` (long: every package and test)
# Needs root (debootstrap, chroot). The root lives in a folder of its own and
# is removed at the end; its mounts exist only in a private mount namespace.
set -euo pipefail
cd "$(dirname "$0")/.."
step=${1:-run}
suite=${WHETSTONE_FRESH_SUITE:-bookworm}
say() { printf '== fresh: %s\n' "$*"; }

[[ $step == run || $step == test ]] || { echo "usage: tools/test_fresh.sh run|test" >&2; exit 2; }
[[ $(id -u) == 0 ]] || { echo "tools/test_fresh.sh needs root (debootstrap, chroot)" >&2; exit 2; }

. tools/debian_mirror.sh
mirror=$(debian_mirror "$suite" | head -n 1)
[[ -n $mirror ]] || { echo "no Debian source for $suite in /etc/apt" >&2; exit 1; }

root=$(mktemp -d /var/tmp/whetstone-fresh.XXXXXX)
chmod 755 "$root"
cleanup() {
  # Nothing is mounted outside the namespace, which is gone by now.
  if findmnt -rn -o TARGET | grep -q "^$root"; then
    echo "== fresh: $root still has mounts; left in place" >&2
  else
    rm -rf "$root"
  fi
}
trap cleanup EXIT

# Packages are kept between runs; the root itself is always new.
cache=/var/cache/whetstone-fresh/$suite
mkdir -p "$cache"
started=$SECONDS
say "laying a minimal $suite root from $mirror"
debootstrap --variant=minbase --include=make,git,ca-certificates --cache-dir="$cache" \
  "$suite" "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
  { tail -n 20 "$root.debootstrap.log" >&2; rm -f "$root.debootstrap.log"; exit 1; }
rm -f "$root.debootstrap.log"
say "root laid in $((SECONDS - started)) s: $(chroot "$root" dpkg-query -W -f='${Package}\n' | wc -l) packages;" \
    "$(chroot "$root" sh -c 'command -v g++ cmake || true' | wc -l) of g++ and cmake"
cp /etc/resolv.conf "$root/etc/resolv.conf"

# The committed tree, as a new user's clone would have it.
git clone -q "$PWD" "$root/opt/whetstone"
chmod -R a+rX "$root/opt/whetstone"

# Runs a command in the root, in a mount namespace of its own.
in_root() {  # user, command
  unshare --mount --propagation private -- sh -c '
    root=$1; user=$2; shift 2
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
    mount -t tmpfs tmpfs "$root/dev/shm" 2>/dev/null || true
    mkdir -p "$root/dev/pts" && mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts" &&
      ln -sf pts/ptmx "$root/dev/ptmx"
    exec chroot --userspec="$user" "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      HOME=/tmp LANG=C.UTF-8 TERM=dumb CI="${CI:-}" CHECK_PACKAGE=0 sh -c "$*"
  ' in_root "$root" "$@"
}

status=0
if [[ $step == run ]]; then
  # Someone who cannot install: told the command, and nothing is built.
  set +e
  denied=$(in_root 65534:65534 'cd /opt/whetstone && make run </dev/null' 2>&1)
  denied_status=$?
  set -e
  if [[ $denied_status == 2 && $denied == *"apt-get install"* && ! -e $root/opt/whetstone/build ]]; then
    say "as a user without sudo: status 2, told: $(grep -m1 'apt-get' <<<"$denied" | sed 's/^ *//')"
  else
    echo "as a user without sudo: status $denied_status, expected 2 with the apt-get command:" >&2
    echo "$denied" >&2
    status=1
  fi
fi

say "make $step in the new root"
started=$SECONDS
set +e
in_root 0:0 "cd /opt/whetstone && make $step </dev/null" >"$root.log" 2>&1
made=$?
set -e
took=$((SECONDS - started))
say "make $step: status $made after $((took / 60)) min $((took % 60)) s; its last lines:"
tail -n 25 "$root.log" | sed 's/^/    /'
grep -m1 '^setup: installing' "$root.log" | sed 's/^/== fresh: /' || true
rm -f "$root.log"
((made == 0)) || status=1

if [[ $step == run && $made == 0 ]]; then
  # The report is whole: the program's own reader finds exactly one report,
  # whose self-check passed and whose three system lines are there.
  report=$root/opt/whetstone/Whets.txt
  if in_root 0:0 '/opt/whetstone/build/whetstone compare --csv /opt/whetstone/Whets.txt' >"$root.csv" 2>&1 &&
     [[ $(grep -c . "$root.csv") == 2 ]] && grep -q $'^ Numeric results were as expected\r$' "$report" &&
     grep -q $'^ Linux Version ' "$report" && grep -q $'^ CPU ' "$report" && grep -q $'^ Memory ' "$report"; then
    say "Whets.txt holds one whole report ($(wc -c <"$report") bytes), read back by whetstone compare"
  else
    echo "Whets.txt is not one whole report:" >&2
    cat "$root.csv" "$report" >&2 || true
    status=1
  fi
  rm -f "$root.csv"
fi
exit $status
