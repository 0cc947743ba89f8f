#!/usr/bin/env bash
# Converts the same inputs on the mounts where musicians keep presets, set up
# as users set them up, and compares each with the local disk: exFAT, FAT32
# and NTFS images through their FUSE drivers (NTFS also with Windows names, as
# desktop automounters mount it), bindfs, sshfs to private sshds on localhost
# (as it comes, without its directory cache, and to an SFTP server without
# the hardlink and posix-rename extensions), and rclone over a local folder
# (with its writes cache, and with no cache, its default); on each, two,
# three and four converters at once in one folder too. Then, on bindfs and sshfs, one call
# failing in the driver or the server behind it (on sshfs, to a server with
# hard links too, at each position after the probe's hard link, and to one
# without). Then, on bindfs, other
# programs in the folder holding removed files of the probe file's size, and
# on exfat-fuse a name it stores cut short, and on the mounts whose names
# are claimed, another program moving its file between an output's names.
# Needs root and FUSE; not part of ./test.sh.
#
# Prints one line per mount: PASS, FAIL with the reason, or SKIP when the
# machine cannot offer that mount. Exits 1 when a line failed or no mount
# could be checked. Each mount is stopped once checked, and everything the
# script mounts and starts is stopped at exit.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-deps.sh
# Program names are UTF-8: in this locale bash takes them a character at a
# time. Listings are still sorted and compared byte by byte (LC_ALL=C).
export LC_ALL=C.UTF-8

if [ "$(id -u)" -ne 0 ]; then
  echo "scripts/check-mounts.sh: needs root (it mounts file systems and starts sshds)" >&2
  exit 2
fi
if [ ! -c /dev/fuse ]; then
  echo "scripts/check-mounts.sh: needs FUSE (/dev/fuse)" >&2
  exit 2
fi

velkor_ensure_deps

# The packages of each driver, by the first word of its mounts' names.
declare -A packages=(
  [exfat-fuse]="exfat-fuse exfatprogs"
  [fusefat]="fusefat dosfstools"
  [ntfs-3g]="ntfs-3g"
  [bindfs]="bindfs"
  [sshfs]="sshfs openssh-server"
  [rclone]="rclone fuse3"
  [strace]="strace"
)

# Installs what is missing one package at a time: one that cannot be installed
# skips only the mounts that need it, not all of them.
install_mount_packages() {
  local missing p log
  # shellcheck disable=SC2068
  missing=$(velkor_missing_packages ${packages[@]})
  [ -n "$missing" ] || return 0
  echo "Installing missing mount packages one by one: $(echo $missing)"
  log=$(mktemp)
  apt-get update >"$log" 2>&1 || echo "apt-get update failed: $(tail -n 1 "$log")"
  for p in $missing; do
    if ! DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$p" >"$log" 2>&1; then
      echo "Cannot install $p ($(tail -n 1 "$log")): the mounts that need it are skipped."
    fi
  done
  rm -f "$log"
}
install_mount_packages

jobs=$(nproc)
if [ "$jobs" -gt 4 ]; then jobs=4; fi
cmake -S . -B build-mounts -DCMAKE_BUILD_TYPE=Release -DVELKOR_BUILD_GUI=OFF >/dev/null
cmake --build build-mounts --target velkor_convert -j "$jobs" >/dev/null
convert="$PWD/build-mounts/tests/tools/velkor_convert"

top=$(mktemp -d /var/tmp/velkor-mounts-XXXXXX)
mkdir "$top/logs" "$top/mnt" "$top/samples"

# What the mount being checked needs stopped.
mounted=()   # mount points, unmounted last first
daemons=()   # FUSE drivers and rclone, each waited for after its unmount
sshds=()     # the private sshd of an sshfs mount
loops=()     # loop devices attached for the exFAT image

# Waits up to 5 s for process $1 to end by itself, then ends it.
stop_process() {
  local i
  for ((i = 0; i < 50; i++)); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  kill "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}

# Unmounts what is mounted and stops what was started for it, as far as it can.
stop_mounts() {
  local - i pid dev
  set +e
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    if mountpoint -q "${mounted[i]}"; then
      umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}"
    fi
  done
  for pid in "${daemons[@]}"; do stop_process "$pid"; done
  # sshfs is gone, and with it the connection sshd served; the server itself
  # never ends by itself.
  for pid in "${sshds[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  for dev in "${loops[@]}"; do losetup -d "$dev"; done
  mounted=() daemons=() sshds=() loops=()
}

cleanup() {
  set +e
  stop_mounts
  rm -rf --one-file-system "$top"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

reason=""   # why a mount could not be had
stored=""   # the local folder a mount's driver stores into as it is asked, if any

# True when the packages of the driver of mount $1 are installed; otherwise
# says which are not.
installed() {
  local missing
  # shellcheck disable=SC2086
  missing=$(velkor_missing_packages ${packages[${1%%[ ,]*}]})
  [ -z "$missing" ] && return 0
  reason="not installed: $(echo $missing)"
  return 1
}

# True when every command named is there; otherwise says which is missing.
have() {
  local c
  for c in "$@"; do
    if ! command -v "$c" >/dev/null; then
      reason="no $c"
      return 1
    fi
  done
}

# Runs a FUSE driver in the foreground ($1: its mount point; the rest: the
# command) and waits for its mount.
start_fuse() {
  local mnt=$1 log i
  log="$top/logs/$(basename "$mnt").log"
  shift
  "$@" >"$log" 2>&1 &
  daemons+=($!)
  mounted+=("$mnt")
  for ((i = 0; i < 200; i++)); do
    mountpoint -q "$mnt" && return 0
    kill -0 "${daemons[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  reason="not mounted: $(tail -n 1 "$log")"
  return 1
}

# The image $top/$1.img, 64 MiB, formatted by the command that follows.
make_image() {
  local image="$top/$1.img" log="$top/logs/mkfs-$1.log"
  shift
  truncate -s 64M "$image"
  if ! "$@" "$image" >"$log" 2>&1; then
    reason="$1 failed: $(tail -n 1 "$log")"
    return 1
  fi
}

mount_exfat_fuse() {
  have mkfs.exfat mount.exfat-fuse losetup || return 1
  make_image exfat mkfs.exfat || return 1
  # Run as root, the driver mounts only a block device.
  local dev
  if ! dev=$(losetup --find --show "$top/exfat.img" 2>&1); then
    reason="no loop device: $dev"
    return 1
  fi
  loops+=("$dev")
  # -d: stays in the foreground (and logs each request).
  start_fuse "$1" mount.exfat-fuse -d "$dev" "$1"
}

mount_fusefat() {
  have mkfs.vfat fusefat || return 1
  make_image fat mkfs.vfat -F 32 || return 1
  start_fuse "$1" fusefat -f -o rw+ "$top/fat.img" "$1"
}

# $2: more options, if any.
mount_ntfs_3g() {
  local image
  have mkntfs ntfs-3g || return 1
  image=$(basename "$1")
  make_image "$image" mkntfs -q -F -f || return 1
  start_fuse "$1" ntfs-3g -o "no_detach${2:+,$2}" "$top/$image.img" "$1"
}

mount_bindfs() {
  have bindfs || return 1
  stored="$top/$(basename "$1")-source"
  mkdir "$stored"
  start_fuse "$1" bindfs -f "$stored" "$1"
}

# A port on 127.0.0.1 that nothing listens on now.
free_port() {
  local port i
  for ((i = 0; i < 50; i++)); do
    port=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

# A private sshd on 127.0.0.1 whose sftp subsystem is $2: its own host key,
# configuration and port, in the new folder $1; it accepts only a key made
# there for it. Sets sshd_port.
start_sshd() {
  local ssh=$1 subsystem=$2 log attempt i pid
  log="$top/logs/$(basename "$ssh").log"
  mkdir -m 700 "$ssh"
  ssh-keygen -q -t ed25519 -N '' -f "$ssh/host_key"
  ssh-keygen -q -t ed25519 -N '' -f "$ssh/client_key"
  cp "$ssh/client_key.pub" "$ssh/authorized_keys"
  # sshd will not start without its privilege separation folder, which the
  # package's service makes at boot; it stays, as it would there.
  [ -d /run/sshd ] || mkdir -m 755 /run/sshd

  for ((attempt = 0; attempt < 5; attempt++)); do
    sshd_port=$(free_port) || break
    # StrictModes off: the keys live under /var/tmp, which every user may write to.
    cat >"$ssh/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $sshd_port
HostKey $ssh/host_key
PidFile none
AuthorizedKeysFile $ssh/authorized_keys
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
UsePAM no
StrictModes no
Subsystem sftp $subsystem
EOF
    # sshd must be started by its full path; -D: in the foreground, -e: log to stderr.
    /usr/sbin/sshd -D -e -f "$ssh/sshd_config" >"$log" 2>&1 &
    pid=$!
    for ((i = 0; i < 100; i++)); do
      if grep -q "Server listening on" "$log"; then
        sshds+=("$pid")
        return 0
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    # Its port was taken meanwhile, or it cannot start at all.
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null || true
  done
  reason="sshd did not start: $(tail -n 1 "$log")"
  return 1
}

# sshfs at $1 to a private sshd whose sftp subsystem is $2; the rest: sshfs
# options.
mount_sshfs() {
  local mnt=$1 subsystem=$2 name
  shift 2
  have sshfs ssh ssh-keygen /usr/sbin/sshd || return 1
  name=$(basename "$mnt")
  start_sshd "$top/$name-ssh" "$subsystem" || return 1
  stored="$top/$name-remote"
  mkdir "$stored"
  # Past the options asked for, sshfs's own are left at their defaults; these
  # only make ssh use this run's key and no configuration or known hosts of
  # the machine's.
  start_fuse "$mnt" sshfs -f "$@" -p "$sshd_port" -F /dev/null \
    -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o IdentityFile="$top/$name-ssh/client_key" \
    -o BatchMode=yes -o LogLevel=ERROR "root@127.0.0.1:$stored" "$mnt"
}

# rclone at $1 over a local folder; the rest: rclone options. Without a
# cache, its default, rclone stores each file as it is closed, so the folder
# is checked after the unmount too; with the writes cache, it stores a file a
# while after it is closed, and what is left then at its next mount.
mount_rclone() {
  local mnt=$1 name
  shift
  have rclone || return 1
  name=$(basename "$mnt")
  mkdir "$top/$name-remote"
  [[ " $* " == *" --vfs-cache-mode "* ]] || stored="$top/$name-remote"
  start_fuse "$mnt" rclone mount "$top/$name-remote" "$mnt" "$@" --config /dev/null \
    --cache-dir "$top/$name-cache"
}

# The mounts checked, by name; `mount_named` mounts the one named $1 at $2.
mounts=(
  exfat-fuse
  fusefat
  ntfs-3g
  "ntfs-3g windows_names"
  bindfs
  sshfs
  "sshfs dir_cache=no"
  "sshfs (sftp-server -P hardlink,posix-rename)"
  "rclone --vfs-cache-mode writes"
  "rclone (default cache mode, off)"
)
mount_named() {
  case $1 in
    exfat-fuse) mount_exfat_fuse "$2" ;;
    fusefat) mount_fusefat "$2" ;;
    ntfs-3g) mount_ntfs_3g "$2" ;;
    "ntfs-3g windows_names") mount_ntfs_3g "$2" windows_names ;;
    bindfs) mount_bindfs "$2" ;;
    sshfs) mount_sshfs "$2" internal-sftp ;;
    "sshfs dir_cache=no") mount_sshfs "$2" internal-sftp -o dir_cache=no ;;
    # As some appliances and hosted SFTP services are: a plain rename, which
    # never replaces, and no hard link.
    "sshfs (sftp-server -P hardlink,posix-rename)")
      have /usr/lib/openssh/sftp-server || return 1
      mount_sshfs "$2" "/usr/lib/openssh/sftp-server -P hardlink,posix-rename"
      ;;
    # As internal-sftp, with its extensions (hard links among them), but a
    # process of its own that a tracer can be attached to.
    "sshfs (sftp-server, with hard links)")
      have /usr/lib/openssh/sftp-server || return 1
      mount_sshfs "$2" /usr/lib/openssh/sftp-server
      ;;
    "rclone --vfs-cache-mode writes") mount_rclone "$2" --vfs-cache-mode writes ;;
    "rclone (default cache mode, off)") mount_rclone "$2" ;;
    *)
      reason="no such mount"
      return 1
      ;;
  esac
}

# Copies the samples into the new folder $1 and converts them there: the
# pedal batch, the legacy preset, the bank. Sets `failed` to what failed.
convert_in() {
  local work=$1 log="$top/logs/convert.log"
  failed=()
  if ! { mkdir "$work" && cp -r "$top/samples/." "$work"; } 2>>"$log"; then
    failed+=("copying the samples")
    return
  fi
  "$convert" PelunarZS7708 0 "$work/Lead.repatch" "$work/Rhythm.repatch" "$work/Clean.repatch" 2>>"$log" \
    || failed+=("pedal batch")
  "$convert" TarvolinJolva 1 "$work/Old.vjp" 2>>"$log" || failed+=("legacy preset")
  "$convert" TarvolinJolva 2 "$work/Factory.vjb" 2>>"$log" || failed+=("bank")
}

# Converters at once: in the new folder $1, the pedal batch's inputs alone,
# converted by $2 converters started together. Sets `failed` to how many of
# them failed. Each round of a mount has one more converter: 2, 3, then 4.
at_once_rounds=(2 3 4)
convert_at_once_in() {
  local work=$1 at_once=$2 log="$top/logs/convert.log" pids=() i
  failed=()
  if ! { mkdir "$work" && cp "$top/samples/"{Lead,Rhythm,Clean}.repatch "$work"; } 2>>"$log"; then
    failed+=("copying the samples")
    return
  fi
  for ((i = 0; i < at_once; i++)); do
    "$convert" PelunarZS7708 0 "$work/Lead.repatch" "$work/Rhythm.repatch" "$work/Clean.repatch" 2>>"$log" &
    pids+=($!)
  done
  for i in "${pids[@]}"; do wait "$i" || failed+=("converter"); done
}

# Checks what $3 converters at once left in $1 (as named after $2): each
# input once, and for each the output of every converter under its own
# numbered name, each as on the local disk, and nothing else.
compare_at_once() {
  local work=$1 at=$2 at_once=$3 expected_here="" actual input name n
  for input in Clean Lead Rhythm; do
    expected_here+="$input.repatch"$'\n'"$input.vzsp"$'\n'
    for ((n = 1; n < at_once; n++)); do expected_here+="$input($n).vzsp"$'\n'; done
  done
  actual=$(listing "$work")
  [ "$actual" = "$(printf '%s' "$expected_here" | LC_ALL=C sort)" ] \
    || problems+=("${at}holds $(some_of "$actual")")
  for input in Clean Lead Rhythm; do
    for name in "$input.vzsp" "$input"'('{1..9}').vzsp'; do
      [ -f "$work/$name" ] || continue
      # The local run's output of this input (Lead's is numbered: a sample takes Lead.vzsp).
      if ! cmp -s "$work/$name" "$local_work/$input.vzsp" && ! cmp -s "$work/$name" "$local_work/$input(1).vzsp"; then
        problems+=("${at}$name differs")
      fi
    done
  done
}

# $2, $3, ... with $1 between them.
joined() {
  local between=$1 text=$2 part
  shift 2
  for part in "$@"; do text+="$between$part"; done
  echo "$text"
}

# One line for check $1: PASS with $2 when problems holds nothing, else FAIL
# with the problems; counted in passed or failures.
report() {
  if [ ${#problems[@]} -eq 0 ]; then
    echo "PASS $1: $2"
    passed=$((passed + 1))
  else
    echo "FAIL $1: $(joined '; ' "${problems[@]}")"
    failures=$((failures + 1))
  fi
}

# How many lines $1 holds, and the first three.
some_of() {
  local lines text
  mapfile -t lines <<<"$1"
  text=$(joined ', ' "${lines[@]:0:3}")
  [ ${#lines[@]} -le 3 ] || text+=", ..."
  echo "${#lines[@]}: $text"
}

# The entries under $1, one a line, folders ending in /.
listing() {
  (cd "$1" && find . -mindepth 1 \( -type d -printf '%P/\n' -o -printf '%P\n' \) | LC_ALL=C sort)
}

# The local disk's run, which every mount is compared with.
"$convert" --samples "$top/samples" 2>"$top/logs/samples.log" \
  || { echo "FAIL local disk: cannot write the samples: $(cat "$top/logs/samples.log")"; exit 1; }
local_work="$top/local"
convert_in "$local_work"
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAIL local disk: $(joined ', ' "${failed[@]}") failed; nothing to compare with"
  exit 1
fi
bank_presets=("$local_work"/Factory/*.vjp)
if ! cmp -s "$top/samples/Lead.vzsp" "$local_work/Lead.vzsp" || [ ! -f "$local_work/Lead(1).vzsp" ] \
   || [ ${#bank_presets[@]} -ne 24 ] || [ ! -f "$local_work/Factory/Lead: \"Big\"?.vjp" ] \
   || [ ! -f "$local_work/Factory/CON.vjp" ] || [ ! -f "$local_work/Factory/Crème Brûlée.vjp" ]; then
  echo "FAIL local disk: the outputs are not where they belong; nothing to compare with"
  exit 1
fi
local_listing=$(listing "$local_work")

# True when the file system at $1 takes a file named $2: one is made there
# and removed again.
takes() {
  if (: >"$1/$2") 2>/dev/null; then
    rm -f "$1/$2"
    return 0
  fi
  return 1
}

# What the file system at $1 is seen to do with each single character, found
# by trying it there once: the characters it takes and those it refuses.
taken_characters=""
refused_characters=""

# The name a bank preset named $2 on the local disk is expected to get on the
# file system at $1 (in `there`): the same name where the file system takes
# it; else each character it refuses made '_', then '_' after a name Windows
# reserves for a device, where it is still refused (such names are refused
# in any case and with any extension).
name_there() {
  local mnt=$1 name=$2 base ext c i
  there=$name
  takes "$mnt" "$name" && return 0
  base=${name%.*} ext=.${name##*.}
  there=""
  for ((i = 0; i < ${#base}; i++)); do
    c=${base:i:1}
    if [[ $taken_characters != *"$c"* && $refused_characters != *"$c"* ]]; then
      if takes "$mnt" "v${c}v"; then taken_characters+=$c; else refused_characters+=$c; fi
    fi
    if [[ $refused_characters == *"$c"* ]]; then there+=_; else there+=$c; fi
  done
  if ! takes "$mnt" "$there$ext" && [[ ${there,,} =~ ^(con|prn|aux|nul|com[1-9]|lpt[1-9])$ ]]; then
    there+=_
  fi
  there+=$ext
}

# Each mount gets the conversions in this many fresh folders, 1/, 2/, ...
# of its work folder: a leftover or failure that depends on timing shows in
# one or another.
rounds=3

# What the mount at $1 is expected to hold: `entries` (the local disk's) and
# `theres`, the same entries as named there; `expected`, the listing of its
# work folder; and the names the mount refuses, with what they are expected
# as. A name refused even so is a problem: nothing says what it should become.
expect_on() {
  local mnt=$1 entry r
  mapfile -t entries <<<"$local_listing"
  theres=() refused=() refused_as=()
  taken_characters="" refused_characters=""
  for entry in "${entries[@]}"; do
    # Only a bank's presets, in the bank's folder, are named by what they hold.
    if [[ $entry != */* || $entry == */ ]]; then
      theres+=("$entry")
      continue
    fi
    name_there "$mnt" "${entry##*/}"
    theres+=("${entry%/*}/$there")
    if [ "$there" != "${entry##*/}" ]; then
      refused+=("'${entry##*/}'")
      refused_as+=("'$there'")
      takes "$mnt" "$there" || problems+=("refuses '${entry##*/}' even as '$there'")
    fi
  done
  expected=$(for ((r = 1; r <= rounds; r++)); do printf '%s\n' "$r/" "${theres[@]/#/$r/}"; done | LC_ALL=C sort)
}

# Compares the work folder $1 with the local disk's run, entry by entry as
# named on this mount in each of its folders: what differs goes to
# `problems`, each after $2.
compare_work() {
  local work=$1 at=$2 actual hidden missing extra r i
  actual=$(listing "$work")
  hidden=$(grep -E '(^|/)\.' <<<"$actual" || true)
  [ -z "$hidden" ] || problems+=("${at}hidden entries left $(some_of "$hidden")")
  missing=$(LC_ALL=C comm -23 <(echo "$expected") <(echo "$actual"))
  [ -z "$missing" ] || problems+=("${at}missing $(some_of "$missing")")
  extra=$(LC_ALL=C comm -13 <(echo "$expected") <(echo "$actual") | grep -Ev '(^|/)\.' || true)
  [ -z "$extra" ] || problems+=("${at}not expected $(some_of "$extra")")

  for ((r = 1; r <= rounds; r++)); do
    for ((i = 0; i < ${#entries[@]}; i++)); do
      case ${entries[i]} in */) continue ;; esac
      if [ -f "$work/$r/${theres[i]}" ] \
         && ! cmp -s "$local_work/${entries[i]}" "$work/$r/${theres[i]}" 2>/dev/null; then
        problems+=("${at}$r/${theres[i]} differs")
      fi
    done
  done
}

# Checks the mount at $2, named $1, against the local disk's run, then
# unmounts it and, where its driver stores into a local folder as it is
# asked, checks what that folder holds too.
check_mount() {
  local name=$1 mnt=$2 problems=() refuses="" r what n all_failed=() failed_counts=()
  expect_on "$mnt"
  [ ${#refused[@]} -eq 0 ] \
    || refuses=" (refuses $(joined ', ' "${refused[@]}"): expected as $(joined ', ' "${refused_as[@]}"))"

  # When even this fails, so does each copy of the samples, and says so.
  mkdir "$mnt/work" 2>>"$top/logs/convert.log" || true
  for ((r = 1; r <= rounds; r++)); do
    convert_in "$mnt/work/$r"
    all_failed+=("${failed[@]}")
  done
  for what in "copying the samples" "pedal batch" "legacy preset" "bank"; do
    n=0
    for r in "${!all_failed[@]}"; do [ "${all_failed[r]}" != "$what" ] || n=$((n + 1)); done
    [ "$n" -eq 0 ] || failed_counts+=("$what ($n of $rounds)")
  done
  [ ${#failed_counts[@]} -eq 0 ] || problems+=("$(joined ', ' "${failed_counts[@]}") failed")
  compare_work "$mnt/work" ""

  # Two, three and four converters at once in one folder: each keeps its own outputs.
  mkdir "$mnt/at-once" 2>>"$top/logs/convert.log" || true
  for r in "${at_once_rounds[@]}"; do
    convert_at_once_in "$mnt/at-once/$r" "$r"
    [ ${#failed[@]} -eq 0 ] || problems+=("$r at once: $(joined ', ' "${failed[@]}") failed")
    compare_at_once "$mnt/at-once/$r" "$r at once: " "$r"
  done

  stop_mounts
  if [ -n "$stored" ]; then
    compare_work "$stored/work" "stored after the unmount: "
    for r in "${at_once_rounds[@]}"; do compare_at_once "$stored/at-once/$r" "stored after the unmount: $r at once: " "$r"; done
  fi

  if [ ${#problems[@]} -eq 0 ]; then
    echo "PASS $name: pedal batch, legacy preset and bank as on the local disk, 2 to 4 converters at once$refuses"
    return 0
  fi
  echo "FAIL $name: $(joined '; ' "${problems[@]}")$refuses"
  return 1
}

passed=0
failures=0
for name in "${mounts[@]}"; do
  mnt="$top/mnt/${name//[^A-Za-z0-9=_-]/-}"
  mkdir "$mnt"
  reason=""
  stored=""
  if ! installed "$name" || ! mount_named "$name" "$mnt"; then
    stop_mounts
    echo "SKIP $name: $reason"
    continue
  fi
  if check_mount "$name" "$mnt"; then
    passed=$((passed + 1))
  else
    failures=$((failures + 1))
  fi
done

# One call failing behind the mount, in the FUSE driver or the SFTP server,
# as network mounts fail single calls: the driver (bindfs) or the server
# behind sshfs is traced (strace -p), and its n-th unlink, or its n-th look at
# a file, fails with EIO, for each n up to a number of positions (a look at a
# file fails a create only at a few of them), while the pedal batch and the
# bank are converted, each in a fresh folder. With "after a hard link", n
# goes on until that many positions came after the server's first hard link
# (the folder probe's: a look failing right after it has sshfs report the
# link failed, though made). A conversion that reports success must leave
# exactly the local disk's entries, byte for byte, with nothing beside them
# (no hidden file, no .fuse_hidden entry); one that fails may leave what
# docs/writer.md says a failing server can leave.
failing_calls=(
  "bindfs|unlink|unlink,unlinkat|6"
  "sshfs (sftp-server -P hardlink,posix-rename)|unlink|unlink,unlinkat|6"
  "sshfs (sftp-server -P hardlink,posix-rename)|look at a file|stat,lstat,newfstatat,fstat,statx|24"
  "sshfs (sftp-server, with hard links)|look at a file|stat,lstat,newfstatat,fstat,statx|30 after a hard link"
)

# The process to trace behind the mount named $1, just mounted: its driver,
# or the SFTP server serving it.
traced_behind() {
  case $1 in
    bindfs) echo "${daemons[-1]}" ;;
    "sshfs (sftp-server -P hardlink,posix-rename)") pgrep -n -f "sftp-server -P hardlink,posix-rename" || true ;;
    "sshfs (sftp-server, with hard links)") pgrep -n -x -f /usr/lib/openssh/sftp-server || true ;;
  esac
}

# Checks what one conversion left in $1, named $2, after a success: the local
# disk's entries that `grep -E $3` picks, each byte for byte, and nothing else.
compare_success() {
  local work=$1 at=$2 wanted=$3 actual entry
  actual=$(listing "$work")
  [ "$actual" = "$(grep -E "$wanted" <<<"$local_listing")" ] || problems+=("${at}holds $(some_of "$actual")")
  while IFS= read -r entry; do
    case $entry in */) continue ;; esac
    [ ! -f "$work/$entry" ] || cmp -s "$work/$entry" "$local_work/$entry" || problems+=("${at}$entry differs")
  done <<<"$actual"
}

for i in "${!failing_calls[@]}"; do
  IFS='|' read -r name what calls positions <<<"${failing_calls[i]}"
  after_link=""
  if [[ $positions == *" after a hard link" ]]; then
    positions=${positions%% *}
    after_link=0
  fi
  label="$name, one $what failing behind it"
  [ -z "$after_link" ] || label+=", at each position after the probe's hard link"
  mnt="$top/mnt/failing-$i-${name//[^A-Za-z0-9=_-]/-}"
  mkdir "$mnt"
  reason=""
  stored=""
  if ! installed strace || ! installed "$name" || ! mount_named "$name" "$mnt"; then
    stop_mounts
    echo "SKIP $label: $reason"
    continue
  fi
  ls "$mnt" >/dev/null
  traced=$(traced_behind "$name")
  problems=()
  conversions=0 failed_conversions=0
  for ((n = 1; ; n++)); do
    if [ -n "$after_link" ]; then
      # Up to a bound, should the server make no hard link.
      [ "$after_link" -lt "$positions" ] && [ "$n" -le 400 ] || break
    else
      [ "$n" -le "$positions" ] || break
    fi
    work="$mnt/$n"
    mkdir -p "$work/pedal" "$work/bank"
    cp "$top/samples/"{Lead,Rhythm,Clean}.repatch "$top/samples/Lead.vzsp" "$work/pedal"
    cp "$top/samples/Factory.vjb" "$work/bank"
    trace_log="$top/logs/strace-$i-$n.log"
    strace -qq -f -p "$traced" -o "$trace_log" -e trace="link,linkat,$calls" -e inject="$calls":error=EIO:when="$n" \
      2>>"$top/logs/strace.log" &
    tracer=$!
    sleep 0.5
    conversions=$((conversions + 2))
    if "$convert" PelunarZS7708 0 "$work/pedal/"{Lead,Rhythm,Clean}.repatch 2>>"$top/logs/convert.log"; then
      compare_success "$work/pedal" "$n/pedal/: " '^(Lead|Rhythm|Clean)[.(]'
    else
      failed_conversions=$((failed_conversions + 1))
    fi
    if "$convert" TarvolinJolva 2 "$work/bank/Factory.vjb" 2>>"$top/logs/convert.log"; then
      compare_success "$work/bank" "$n/bank/: " '^Factory'
    else
      failed_conversions=$((failed_conversions + 1))
    fi
    kill "$tracer" 2>/dev/null
    wait "$tracer" 2>/dev/null || true
    if [ -n "$after_link" ]; then
      # Whether the failed call came after a hard link of the server's; none
      # failed: n is past the calls the conversions made.
      case $(awk '/(^| )link(at)?\(/ { linked = 1 } /INJECTED/ { print (linked ? "after" : "before"); exit }' "$trace_log") in
        after) after_link=$((after_link + 1)) ;;
        before) ;;
        *) break ;;
      esac
    fi
  done
  stop_mounts
  if [ -z "$traced" ]; then
    problems+=("nothing to trace")
  fi
  if [ -n "$after_link" ] && [ "$after_link" -eq 0 ]; then
    problems+=("no failed look came after a hard link: the server made none")
  fi
  report "$label" "every success as on the local disk ($failed_conversions of $conversions conversions failed${after_link:+; $after_link positions after a hard link})"
done

# Other programs in the folder of a bindfs mount: each makes file after file
# of the probe file's size (30 bytes), removes each while it holds it open
# (the FUSE library hides it as .fuse_hidden...), and holds it 300 ms; the
# pedal batch converts there meanwhile, in each of several fresh folders. Every batch
# must succeed, as on the local disk, and no hidden file of theirs may go
# from its name while they hold it.
neighbours=2
neighbour_rounds=10
cat >"$top/neighbour.py" <<'EOF_NEIGHBOUR'
import os, sys, time
folder, stop = sys.argv[1], sys.argv[2]
own = os.path.join(folder, ".neighbour%d" % os.getpid())
held = []  # (descriptor, hidden name, when made)
made = gone = 0

def hidden_name(ino):
    for n in os.listdir(folder):
        try:
            if n.startswith(".fuse_hidden") and os.lstat(os.path.join(folder, n)).st_ino == ino:
                return n
        except FileNotFoundError:
            pass
    return None

def let_go(fd, name):
    global gone
    if name is None or not os.path.lexists(os.path.join(folder, name)):
        gone += 1
    os.close(fd)

while not os.path.exists(stop):
    fd = os.open(own, os.O_RDWR | os.O_CREAT | os.O_EXCL, 0o600)
    os.write(fd, b"n" * 30)
    os.unlink(own)
    held.append((fd, hidden_name(os.fstat(fd).st_ino), time.monotonic()))
    made += 1
    if made == 1:
        open("%s.ready-%d" % (stop, os.getpid()), "w").close()
    while held and time.monotonic() - held[0][2] >= 0.3:
        let_go(*held.pop(0)[:2])
    time.sleep(0.005)
for fd, name, _ in held:
    let_go(fd, name)
print(made, gone)
EOF_NEIGHBOUR
label="bindfs, other programs holding removed files of the probe file's size"
mnt="$top/mnt/neighbours-bindfs"
mkdir "$mnt"
reason=""
stored=""
if ! have python3 || ! installed bindfs || ! mount_named bindfs "$mnt"; then
  stop_mounts
  echo "SKIP $label: $reason"
else
  problems=()
  hidden_made=0
  for ((n = 1; n <= neighbour_rounds; n++)); do
    work="$mnt/$n"
    mkdir "$work"
    cp "$top/samples/"{Lead,Rhythm,Clean}.repatch "$top/samples/Lead.vzsp" "$work"
    pids=()
    for ((i = 0; i < neighbours; i++)); do
      python3 "$top/neighbour.py" "$work" "$top/stop-neighbours" >"$top/logs/neighbour-$n-$i.log" 2>&1 &
      pids+=($!)
    done
    # Each has a hidden file of its own before the batch starts.
    for ((i = 0; i < 100; i++)); do
      ready=("$top/stop-neighbours.ready-"*)
      [ ! -e "${ready[0]}" ] || [ ${#ready[@]} -lt "$neighbours" ] || break
      sleep 0.1
    done
    if ! "$convert" PelunarZS7708 0 "$work/"{Lead,Rhythm,Clean}.repatch 2>>"$top/logs/convert.log"; then
      problems+=("$n/: the batch failed")
    fi
    touch "$top/stop-neighbours"
    for i in "${pids[@]}"; do wait "$i" || problems+=("$n/: a neighbour failed"); done
    rm -f "$top/stop-neighbours" "$top/stop-neighbours.ready-"*
    # Their hidden files go as the library handles their closes.
    for ((i = 0; i < 20; i++)); do
      [ -n "$(find "$work" -maxdepth 1 -name '.fuse_hidden*' -print -quit)" ] || break
      sleep 0.1
    done
    for ((i = 0; i < neighbours; i++)); do
      read -r made gone <"$top/logs/neighbour-$n-$i.log" || { made=0 gone=0; }
      hidden_made=$((hidden_made + made))
      [ "$gone" = 0 ] || problems+=("$n/: $gone of another program's hidden files went while it held them")
    done
    compare_success "$work" "$n/: " '^(Lead|Rhythm|Clean)[.(]'
  done
  stop_mounts
  report "$label" "$neighbour_rounds batches as on the local disk beside $hidden_made hidden files of theirs, none touched"
fi

# Another program moving a file of its own back and forth between Clean.vzsp
# and Clean(1).vzsp while Clean.repatch converts, on the mounts named by a
# claim and a rename over it: it moves its file onto a name only when it sees
# nothing there, by a plain rename, which replaces what came there meanwhile
# (the writer's claim, say). A conversion that reports success must leave its
# output whole under one of Clean.vzsp to Clean(2).vzsp, one that fails
# nothing of it, and nothing else beside the mover's file. Counted, not failed,
# as what a plain rename cannot keep from happening (docs/writer.md, "What
# another program racing in the same folder can still do"): the mover's file
# replaced by the rename over a claim it was renamed onto after the writer's
# last look; an output replaced by the mover's own rename; a conversion
# failed for its output replaced before its check.
mover_rounds=30
cat >"$top/mover.py" <<'EOF_MOVER'
import os, sys
folder, stop = sys.argv[1], sys.argv[2]
names = [os.path.join(folder, "Clean.vzsp"), os.path.join(folder, "Clean(1).vzsp")]
content = b"the mover's own file\n"
fd = os.open(names[0], os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
os.write(fd, content)
os.close(fd)
at, moves, lost = 0, 0, ""
open(stop + ".ready", "w").close()

def holds(name):
    try:
        with open(name, "rb") as f:
            return f.read() == content
    except OSError:
        return False

while not lost and not os.path.exists(stop):
    to = 1 - at
    if not os.path.lexists(names[to]):
        try:
            os.rename(names[at], names[to])
            at, moves = to, moves + 1
        except OSError as e:
            lost = "its rename failed: %s" % e
    if not lost and not holds(names[at]):
        lost = "gone from %s after %d moves" % (os.path.basename(names[at]), moves)
print(lost or "kept at %s after %d moves" % (os.path.basename(names[at]), moves))
sys.exit(1 if lost else 0)
EOF_MOVER
for name in exfat-fuse fusefat sshfs "rclone (default cache mode, off)"; do
  label="$name, another program moving its file between the output's names"
  mnt="$top/mnt/mover-${name//[^A-Za-z0-9=_-]/-}"
  mkdir "$mnt"
  reason=""
  stored=""
  if ! have python3 || ! installed "$name" || ! mount_named "$name" "$mnt"; then
    stop_mounts
    echo "SKIP $label: $reason"
    continue
  fi
  problems=()
  moved_total=0 mover_lost=0 output_replaced=0 conversions_failed=0
  for ((n = 1; n <= mover_rounds; n++)); do
    work="$mnt/$n"
    mkdir "$work"
    cp "$top/samples/Clean.repatch" "$work"
    rm -f "$top/stop-mover" "$top/stop-mover.ready"
    python3 "$top/mover.py" "$work" "$top/stop-mover" >"$top/logs/mover-$n.log" 2>&1 &
    mover=$!
    for ((i = 0; i < 100; i++)); do
      [ ! -e "$top/stop-mover.ready" ] || break
      sleep 0.05
    done
    converted=1
    "$convert" PelunarZS7708 0 "$work/Clean.repatch" 2>>"$top/logs/convert.log" || converted=0
    touch "$top/stop-mover"
    kept=1
    wait "$mover" || kept=0
    moves=$(grep -o 'after [0-9]* moves' "$top/logs/mover-$n.log" | grep -o '[0-9]*' || echo 0)
    moved_total=$((moved_total + moves))
    [ "$kept" -eq 1 ] || mover_lost=$((mover_lost + 1))
    [ "$converted" -eq 1 ] || conversions_failed=$((conversions_failed + 1))
    # The output and the mover's file, each under one of the first three names.
    actual=$(listing "$work")
    outputs=0 theirs=0
    while IFS= read -r f; do
      case $f in
        Clean.repatch) ;;
        "Clean.vzsp" | "Clean(1).vzsp" | "Clean(2).vzsp")
          if cmp -s "$work/$f" "$local_work/Clean.vzsp"; then
            outputs=$((outputs + 1))
          elif [ "$(cat "$work/$f")" = "the mover's own file" ]; then
            theirs=$((theirs + 1))
          else
            problems+=("$n/$f holds neither the output nor the mover's file")
          fi
          ;;
        *) problems+=("$n/$f left") ;;
      esac
    done <<<"$actual"
    if [ "$converted" -eq 1 ] && [ "$outputs" -eq 0 ] && [ "$kept" -eq 1 ]; then
      output_replaced=$((output_replaced + 1))
    elif [ "$outputs" -ne "$converted" ]; then
      problems+=("$n/: $outputs outputs after a $([ "$converted" -eq 1 ] && echo success || echo failure)")
    fi
    [ "$theirs" -eq "$kept" ] || problems+=("$n/: $theirs files of the mover's though it $([ "$kept" -eq 1 ] && echo kept || echo lost) its own")
  done
  stop_mounts
  report "$label" "$mover_rounds conversions, each output whole with nothing beside it and the mover's file ($moved_total moves); counted: the mover's file replaced $mover_lost times, an output replaced by the mover's rename $output_replaced times, $conversions_failed conversions failed leaving nothing"
done

# exfat-fuse stores the name A\xc0\x80B.repatch as "A", cut at the overlong
# NUL, and then shows that "A" under every numbered name of its output: the
# conversion must fail within a minute, leaving nothing beside "A".
label="exfat-fuse, a name stored cut short"
mnt="$top/mnt/cut-exfat-fuse"
mkdir "$mnt"
reason=""
stored=""
if ! installed exfat-fuse || ! mount_named exfat-fuse "$mnt"; then
  stop_mounts
  echo "SKIP $label: $reason"
else
  problems=()
  work="$mnt/cut"
  mkdir "$work"
  cp "$top/samples/Lead.repatch" "$work/"$'A\xc0\x80B.repatch'
  [ "$(listing "$work")" = "A" ] || problems+=("the name is stored as $(some_of "$(listing "$work")"), not cut short")
  start=$SECONDS
  if timeout 60 "$convert" PelunarZS7708 0 "$work/"$'A\xc0\x80B.repatch' 2>>"$top/logs/convert.log"; then
    problems+=("the conversion reported success")
  elif [ $((SECONDS - start)) -ge 60 ]; then
    problems+=("the conversion did not end within a minute")
  fi
  [ "$(listing "$work")" = "A" ] || problems+=("left $(some_of "$(listing "$work")")")
  stop_mounts
  report "$label" "failed in $((SECONDS - start)) s, leaving nothing"
fi

if [ "$failures" -gt 0 ]; then exit 1; fi
if [ "$passed" -eq 0 ]; then
  echo "No mount could be checked."
  exit 1
fi
