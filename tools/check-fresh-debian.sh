#!/usr/bin/env bash
# Tries the README's building section as a new user would, on a fresh Debian 12:
# a minbase root made by debootstrap from this machine's own apt sources, with
# only git and make installed, the project cloned, and `make test` run in it:
#   root  as root;
#   user  as an ordinary user: first without sudo, then with sudo that
#         refuses the user (each time install-deps.sh must say on one line
#         what to do, and stop), then as a user of group sudo.
# It tests a commit (HEAD unless given), not the work tree's uncommitted changes,
# and ends with one line for each step that failed. Not part of `make test`:
# it takes a while, needs root and the package mirror. Run it after any change
# to the install lists.
#   tools/check-fresh-debian.sh [--only root|user] [--jobs N] [--work DIR] [--keep] [REV]
# --jobs N is passed to make as JOBS=N (default: make's, all cores); --work
# chooses the scratch folder (default a new one under /var/tmp); --keep keeps
# the roots there for a look afterwards. The logs stay in the scratch folder.
set -euo pipefail

# All of it in braces: bash reads the whole before it runs any, so editing
# the script during a run (which takes a while) leaves the run alone.
{
usage() { sed -n '2,/^set -e/{/^set -e/d;s/^# \{0,1\}//;p}' "$0" >&2; exit 2; }

only=(root user)
jobs=""
work=""
keep=0
rev=HEAD
while [ $# -gt 0 ]; do
  case "$1" in
    --only) [ $# -ge 2 ] || usage; only=("$2"); shift 2 ;;
    --jobs) [ $# -ge 2 ] || usage; jobs=$2; shift 2 ;;
    --work) [ $# -ge 2 ] || usage; work=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) usage ;;
    -*) usage ;;
    *) rev=$1; shift ;;
  esac
done
for who in "${only[@]}"; do
  case "$who" in root|user) ;; *) usage ;; esac
done
if [ -n "$jobs" ] && ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then usage; fi

say() { echo "check-fresh-debian: $*"; }
if [ "$(id -u)" -ne 0 ]; then
  say "needs root (debootstrap, chroot, mounts): run it with sudo" >&2
  exit 2
fi

repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
commit=$(git -C "$repo" rev-parse --verify "$rev^{commit}")
"$repo/tools/install-deps.sh" fresh-check

# The machine's own Debian mirror: the first source for bookworm, in either
# the one-line or the deb822 format.
mirror=$(
  {
    cat /etc/apt/sources.list 2>/dev/null || true
    for f in /etc/apt/sources.list.d/*.list; do if [ -e "$f" ]; then cat "$f"; fi; done
  } | awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/) { u = $i; s = $(i + 1); break }
                        if (s == "bookworm") { print u; exit } }'
)
if [ -z "$mirror" ]; then
  mirror=$(for f in /etc/apt/sources.list.d/*.sources; do if [ -e "$f" ]; then cat "$f"; echo; fi; done |
    awk 'BEGIN { RS = ""; FS = "\n" }
         { uri = ""; ok = 0
           for (i = 1; i <= NF; i++) {
             if ($i ~ /^URIs:/) { split($i, a, /[ \t]+/); uri = a[2] }
             if ($i ~ /^Suites:/ && $i ~ /[ \t]bookworm([ \t]|$)/) ok = 1
             if ($i ~ /^Types:/ && $i !~ /[ \t]deb([ \t]|$)/) ok = -1
           }
           if (ok == 1 && uri != "") { print uri; exit } }')
fi
if [ -z "$mirror" ]; then
  say "no source for bookworm in /etc/apt: this machine's sources are not Debian 12's" >&2
  exit 2
fi

work=${work:-$(mktemp -d /var/tmp/sapienta-fresh.XXXXXX)}
mkdir -p "$work/logs" "$work/archives"
work=$(cd "$work" && pwd)
pids=()
# The chroots run in mount and PID namespaces of their own: their mounts and
# every process started in them (X servers, buses, sound servers) end with
# them, whatever happens here. The roots go only once nothing is mounted in them.
remove_root() {
  [ -d "$1" ] || return 0
  if findmnt -rn -o TARGET | grep -q "^$1/"; then
    say "left $1: something is still mounted in it" >&2
  else
    rm -rf "$1"
  fi
}
cleanup() {
  local status=$?
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ "$keep" -eq 0 ]; then
    for dir in "$work/base" "$work/root" "$work/user"; do remove_root "$dir"; done
  fi
  say "logs in $work/logs"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

say "commit $(git -C "$repo" log -1 --format='%h %s' "$commit")"
say "debootstrap --variant=minbase bookworm from $mirror"
if ! debootstrap --variant=minbase bookworm "$work/base" "$mirror" >"$work/logs/debootstrap.log" 2>&1; then
  tail -n 20 "$work/logs/debootstrap.log" >&2
  say "FAILED: debootstrap (log: $work/logs/debootstrap.log)" >&2
  exit 1
fi
# The project as a repository to clone, its HEAD the commit under test.
git clone -q --bare --no-local "$repo" "$work/sapienta.git"
git -C "$work/sapienta.git" update-ref refs/heads/fresh-check "$commit"
git -C "$work/sapienta.git" symbolic-ref HEAD refs/heads/fresh-check

# What runs inside the chroot, as its root: $1 is root or user, $2 JOBS or "".
cat >"$work/inside.sh" <<'INSIDE'
#!/bin/bash
set -u
who=$1
jobs=$2
failed=0
fail() { echo "FAILED: $*"; failed=1; }
step() { echo "---- $*"; }
make_args=()
if [ -n "$jobs" ]; then make_args=("JOBS=$jobs"); fi

# What a new user does first: the README's `apt install git make`.
step "apt-get install git make"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q || { fail "apt-get update"; exit 1; }
apt-get install -y -q git make || { fail "apt-get install git make"; exit 1; }

if [ "$who" = root ]; then
  cd /root
  step "git clone, as root"
  git clone -q /srv/sapienta.git sapienta || { fail "git clone"; exit 1; }
  cd sapienta
  step "make test, as root"
  make test "${make_args[@]}" || fail "make test as root (status $?)"
  # The README's make install and make uninstall, into the system's own
  # /usr/local: afterwards it is as it was, folders included.
  step "make install; make uninstall, as root"
  find /usr/local | sort >/tmp/usr-local.before
  if make install "${make_args[@]}" >/tmp/install.log 2>&1 && make uninstall >>/tmp/install.log 2>&1; then
    find /usr/local | sort >/tmp/usr-local.after
    diff /tmp/usr-local.before /tmp/usr-local.after || fail "make uninstall did not leave /usr/local as it was"
  else
    cat /tmp/install.log
    fail "make install or make uninstall as root"
  fi
else
  useradd -m -s /bin/bash ann
  # The user's own clone, as from a server: git refuses a repository of another user.
  chown -R ann: /srv/sapienta.git
  as_ann() {
    runuser -u ann -- env -i HOME=/home/ann USER=ann LOGNAME=ann SHELL=/bin/bash \
      PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 TERM=dumb bash -c "cd ~ && $1"
  }
  step "git clone, as a user"
  as_ann "git clone -q /srv/sapienta.git sapienta" || { fail "git clone as a user"; exit 1; }
  # No sudo yet: the script must say what to do, on one line, and stop.
  step "make test, as a user without sudo"
  as_ann "cd sapienta && make test ${make_args[*]}" >/tmp/nosudo.log 2>&1
  status=$?
  # Indented, so that the summary takes its make errors for no failure.
  sed 's/^/  | /' /tmp/nosudo.log
  if [ "$status" -eq 0 ]; then
    fail "make test without sudo passed, although nothing could be installed"
  elif ! grep -q '^install-deps: not root and no sudo: as root, run ' /tmp/nosudo.log; then
    fail "make test without sudo: install-deps.sh did not say what to run as root"
  elif [ "$(grep -c '^install-deps:' /tmp/nosudo.log)" -ne 1 ]; then
    fail "make test without sudo: install-deps.sh said more than one line"
  fi
  step "apt-get install sudo"
  apt-get install -y -q sudo || { fail "apt-get install sudo"; exit 1; }
  # sudo there, but the user not allowed to use it: the same one line.
  step "make test, as a user sudo refuses"
  # No terminal to ask a password on (a session of its own), and a bound.
  timeout 600 setsid -w bash -c "$(declare -f as_ann); as_ann 'cd sapienta && make test ${make_args[*]}'" \
    </dev/null >/tmp/refused.log 2>&1
  status=$?
  sed 's/^/  | /' /tmp/refused.log
  if [ "$status" -eq 0 ]; then
    fail "make test as a user sudo refuses passed, although nothing could be installed"
  elif ! grep -q '^install-deps: installing through sudo failed: as root, run ' /tmp/refused.log; then
    fail "make test as a user sudo refuses: install-deps.sh did not say what to run as root"
  fi
  step "the user in group sudo"
  usermod -aG sudo ann
  # Password prompts cannot be answered here; the user is otherwise the
  # installer's first user.
  echo 'ann ALL=(ALL:ALL) NOPASSWD: ALL' >/etc/sudoers.d/ann
  chmod 440 /etc/sudoers.d/ann
  step "make test, as a user with sudo"
  as_ann "cd sapienta && make test ${make_args[*]}" || fail "make test as a user with sudo (status $?)"
fi
exit "$failed"
INSIDE

report=()
for who in "${only[@]}"; do
  root="$work/$who"
  log="$work/logs/$who.log"
  say "$who: copying the fresh root"
  remove_root "$root"
  cp -a "$work/base" "$root"
  cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  # The machine's name resolves there as here (sudo looks it up).
  cp -L /etc/hosts "$root/etc/hosts" 2>/dev/null || true
  # The machine's own sources (debootstrap wrote only the main suite).
  rm -f "$root/etc/apt/sources.list"
  cp /etc/apt/sources.list "$root/etc/apt/" 2>/dev/null || true
  for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    if [ -e "$f" ]; then cp "$f" "$root/etc/apt/sources.list.d/"; fi
  done
  mkdir -p "$root/srv"
  cp -a "$work/sapienta.git" "$root/srv/"
  install -m 755 "$work/inside.sh" "$root/inside.sh"
  say "$who: running (log: $log)"
  unshare --mount --pid --fork --kill-child --propagation private -- bash -c '
    set -e
    root=$1
    mount -t proc proc "$root/proc"
    mount -t sysfs -o ro sysfs "$root/sys"
    mkdir -p "$root/dev/pts" "$root/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts "$root/dev/pts"
    rm -f "$root/dev/ptmx" && ln -s pts/ptmx "$root/dev/ptmx"
    mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
    mount -t tmpfs -o mode=1777,nosuid,nodev tmp "$root/tmp"
    # Downloaded packages are kept between the roots (only the download is saved).
    mount --bind "$2" "$root/var/cache/apt/archives"
    exec chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      LANG=C.UTF-8 TERM=dumb /inside.sh "$3" "$4"
  ' bash "$root" "$work/archives" "$who" "$jobs" >"$log" 2>&1 &
  pids=($!)
  status=0
  wait "${pids[0]}" || status=$?
  pids=()
  # What failed: the steps, and the tests ctest names.
  mapfile -t lines < <(grep -E '^FAILED: ' "$log" || true)
  mapfile -t tests < <(awk '/The following tests FAILED:/ { on = 1; next }
                            on && /^[ \t]+[0-9]+ - / { sub(/^[ \t]+/, ""); print; next }
                            { on = 0 }' "$log")
  mapfile -t makes < <(grep -E '^make(\[[0-9]+\])?: \*\*\*' "$log" || true)
  if [ "$status" -eq 0 ] && [ ${#lines[@]} -eq 0 ]; then
    report+=("$who: passed")
  else
    [ ${#lines[@]} -gt 0 ] || lines=("FAILED: the run ended with status $status")
    for line in "${lines[@]}"; do report+=("$who: $line"); done
    for t in "${tests[@]}"; do report+=("$who:   test $t"); done
    for m in "${makes[@]}"; do report+=("$who:   $m"); done
  fi
  if [ "$keep" -eq 0 ]; then remove_root "$root"; fi
done

echo
say "summary"
bad=0
for line in "${report[@]}"; do
  echo "  $line"
  case "$line" in *": passed") ;; *) bad=1 ;; esac
done
exit "$bad"
}
