#!/bin/sh
# Installs the Debian packages that a step of the project needs and that are
# missing, and nothing else. The one place that lists them:
#   tools/setup.sh run    the program alone (make run)
#   tools/setup.sh install the program and its manual page (make install, make deb)
#   tools/setup.sh test   every test, the cross builds and their emulators
#                         included (make test, CI)
#   tools/setup.sh mpi    the program with cluster runs (make mpi)
#   tools/setup.sh fresh  what `make test-fresh` needs to lay a new root
# As root it installs with apt-get; as a user with sudo, through sudo.
# Otherwise it prints the exact command and exits 2 before anything is built.
# Nothing is downloaded but Debian's packages, from the machine's own sources.
# Plain sh: a fresh machine has no other shell for certain.
set -eu

step=${1:-run}

# Ninja is the build tool the Makefile has CMake generate for.
run_packages="make g++ cmake ninja-build libcli11-dev nlohmann-json3-dev"

# The tests: clang for the second compiler, GoogleTest,
# the sanitizer runtime, valgrind, python3 and scipy for the independent
# references, rsvg-convert for the charts, man-db and mandoc to check the
# manual page, dpkg-dev and lintian for the package, bash-completion for the
# completion test, debootstrap for the check on a new root, clang-format and
# clang-tidy for the layout and the static checks, libbenchmark-tools
# for Google Benchmark's compare.py, which must read our --json-format google-benchmark,
# OpenMPI (its mpirun and its headers and libraries) for the MPI build's
# cluster runs, and Slurm (its controller, node daemon and commands) with
# munge, its authentication, for the cluster runs under a scheduler of one
# node that the tests start themselves.
# For the tools around the program: nftables and iproute2 for the cluster test
# across network namespaces, chromium for the HTML report in a real browser,
# xmllint (libxml2-utils) for well-formed SVG and HTML, python3-jsonschema for
# the published schemas, prometheus for promtool, zsh and fish for their
# completions, python3-statsmodels as an independent statistical reference,
# and nodejs with npm for the HTML page's browser check (npm installs its two
# locked packages into the build folder; no browser is downloaded).
mpi_packages="openmpi-bin libopenmpi-dev"
test_packages="$run_packages clang libgtest-dev googletest valgrind python3
  librsvg2-bin libclang-rt-14-dev man-db mandoc lintian dpkg-dev file debootstrap bash-completion
  python3-scipy libbenchmark-tools clang-format clang-tidy $mpi_packages slurm-wlm munge
  nftables iproute2 chromium libxml2-utils python3-jsonschema prometheus zsh fish python3-statsmodels
  nodejs"

# The cross builds: the MinGW-w64 cross compilers for the Windows
# executables, Wine (its 64-bit half, and its 32-bit half from the i386
# architecture) to run them, Debian's i686 cross compiler and the i386 C
# library its programs run on, the aarch64 cross compiler, and
# qemu-user-static for the programs this kernel cannot run. These cross
# compilers install side by side (g++-multilib would not stay beside the
# aarch64 one).
cross_packages="g++-mingw-w64-i686-posix binutils-mingw-w64-i686 g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64 g++-i686-linux-gnu libc6:i386 qemu-user-static
  g++-aarch64-linux-gnu wine wine64 wine32:i386"

fresh_packages="debootstrap git ca-certificates"

case "$step" in
  run) wanted=$run_packages ;;
  install) wanted="$run_packages dpkg-dev" ;;
  mpi) wanted="$run_packages $mpi_packages" ;;
  test) wanted="$test_packages $cross_packages" ;;
  fresh) wanted=$fresh_packages ;;
  *) echo "usage: tools/setup.sh run|install|test|mpi|fresh" >&2; exit 2 ;;
esac

say() { printf 'setup: %s\n' "$*"; }

missing=""
for package in $wanted; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = installed ] || missing="$missing $package"
done
# npm comes as its own package in Debian, or inside another nodejs build
# already installed: the command is what counts.
case " $wanted " in
  *" nodejs "*) command -v npm >/dev/null 2>&1 || missing="$missing npm" ;;
esac
missing=${missing# }

# Wine's 32-bit half needs an i386 emulator that keeps mmap's
# MAP_FIXED_NOREPLACE where the kernel cannot run 32-bit code: QEMU 7.2,
# Debian 12's, takes it as a mere hint, and Wine then stops before any program
# starts ("failed to map the shared user data"). Debian 12's backports carry
# QEMU 10, with the same qemu-*-static names, signed like the main archive.
backports=""
if [ "$step" = test ] && grep -qx 'VERSION_CODENAME=bookworm' /etc/os-release 2>/dev/null; then
  qemu_version=$(dpkg-query -W -f='${Version}' qemu-user-static 2>/dev/null || echo 0)
  if dpkg --compare-versions "$qemu_version" lt 1:10; then
    backports=qemu-user-static
  fi
fi

[ -z "$missing" ] && [ -z "$backports" ] && exit 0

if [ "$(id -u)" = 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1 && { sudo -n true 2>/dev/null || [ -t 0 ]; }; then
  as_root="sudo"
else
  echo "setup: these Debian packages are needed and this user cannot install them:" >&2
  command="apt-get update && apt-get install -y $missing"
  case " $missing " in *:i386*) command="dpkg --add-architecture i386 && $command" ;; esac
  [ -n "$backports" ] && command="$command   # and qemu-user-static 10 from bookworm-backports"
  echo "  sudo sh -c '$command'" >&2
  exit 2
fi

# Only the tests take the recommended extras, as Wine
# wants its fonts and libraries.
recommends=""
[ "$step" = test ] || recommends="--no-install-recommends"
apt_install() {
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -qq $recommends "$@" >/dev/null
}

if [ -n "$missing" ]; then
  say "installing $missing"
  case " $missing " in
    *:i386*) dpkg --print-foreign-architectures | grep -qx i386 || $as_root dpkg --add-architecture i386 ;;
  esac
  $as_root apt-get update -qq
  # shellcheck disable=SC2086
  apt_install $missing
fi

if [ -n "$backports" ]; then
  if ! grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d; then
    . "$(dirname "$0")/debian_mirror.sh"
    mirror=$(debian_mirror bookworm | head -n 1)
    if [ -z "$mirror" ]; then
      echo "setup: no Debian bookworm source in /etc/apt to take bookworm-backports from" >&2
      exit 1
    fi
    printf '%s\n' 'Types: deb' "URIs: $mirror" 'Suites: bookworm-backports' 'Components: main' \
      'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
      $as_root tee /etc/apt/sources.list.d/bookworm-backports.sources >/dev/null
  fi
  say "installing qemu-user-static 10 from bookworm-backports"
  $as_root apt-get update -qq
  apt_install -t bookworm-backports qemu-user-static
fi
