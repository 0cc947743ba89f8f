#!/usr/bin/env bash
# Converts the same inputs on the mounts where musicians keep presets and
# compares each with the local disk: exFAT, FAT32 and NTFS images through their
# FUSE drivers, bindfs, sshfs to a private sshd on localhost, and rclone over a
# local folder. Needs root and FUSE; not part of ./test.sh.
#
# Prints one line per mount: PASS, FAIL with the reason, or SKIP when the
# machine cannot offer that mount. Exits 1 when a line failed or no mount
# could be checked. Everything it mounts and starts is stopped at exit.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-deps.sh

if [ "$(id -u)" -ne 0 ]; then
  echo "scripts/check-mounts.sh: needs root (it mounts file systems and starts an sshd)" >&2
  exit 2
fi
if [ ! -c /dev/fuse ]; then
  echo "scripts/check-mounts.sh: needs FUSE (/dev/fuse)" >&2
  exit 2
fi

velkor_ensure_deps
# A mount whose package cannot be installed is skipped, not the whole check.
velkor_ensure_deps exfat-fuse exfatprogs fusefat dosfstools ntfs-3g bindfs sshfs openssh-server rclone fuse3 \
  || echo "Some mount packages could not be installed: their mounts are skipped."

jobs=$(nproc)
if [ "$jobs" -gt 4 ]; then jobs=4; fi
cmake -S . -B build-mounts -DCMAKE_BUILD_TYPE=Release -DVELKOR_BUILD_GUI=OFF >/dev/null
cmake --build build-mounts --target velkor_convert -j "$jobs" >/dev/null
convert="$PWD/build-mounts/tests/tools/velkor_convert"

top=$(mktemp -d /var/tmp/velkor-mounts-XXXXXX)
mkdir "$top/logs" "$top/mnt" "$top/samples"

mounted=()   # mount points, unmounted last first
daemons=()   # FUSE drivers and rclone, each waited for after its unmount
loops=()     # loop devices attached for the exFAT image
sshd_pid=""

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

cleanup() {
  local i pid dev
  set +e
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    if mountpoint -q "${mounted[i]}"; then
      umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}"
    fi
  done
  for pid in "${daemons[@]}"; do stop_process "$pid"; done
  # sshfs is gone, and with it the connection sshd served; the server itself
  # never ends by itself.
  if [ -n "$sshd_pid" ]; then
    kill "$sshd_pid" 2>/dev/null
    wait "$sshd_pid" 2>/dev/null
  fi
  for dev in "${loops[@]}"; do losetup -d "$dev"; done
  rm -rf --one-file-system "$top"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

reason=""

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

mount_ntfs_3g() {
  have mkntfs ntfs-3g || return 1
  make_image ntfs mkntfs -q -F -f || return 1
  start_fuse "$1" ntfs-3g -o no_detach "$top/ntfs.img" "$1"
}

mount_bindfs() {
  have bindfs || return 1
  mkdir "$top/bindfs-source"
  start_fuse "$1" bindfs -f "$top/bindfs-source" "$1"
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

# A private sshd on 127.0.0.1: its own host key, configuration and port; it
# accepts only a key made for this run. Sets sshd_port.
start_sshd() {
  local ssh="$top/ssh" log="$top/logs/sshd.log" attempt i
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
Subsystem sftp internal-sftp
EOF
    # sshd must be started by its full path; -D: in the foreground, -e: log to stderr.
    /usr/sbin/sshd -D -e -f "$ssh/sshd_config" >"$log" 2>&1 &
    sshd_pid=$!
    for ((i = 0; i < 100; i++)); do
      grep -q "Server listening on" "$log" && return 0
      kill -0 "$sshd_pid" 2>/dev/null || break
      sleep 0.1
    done
    # Its port was taken meanwhile, or it cannot start at all.
    kill "$sshd_pid" 2>/dev/null
    wait "$sshd_pid" 2>/dev/null || true
    sshd_pid=""
  done
  reason="sshd did not start: $(tail -n 1 "$log")"
  return 1
}

mount_sshfs() {
  have sshfs ssh ssh-keygen /usr/sbin/sshd || return 1
  start_sshd || return 1
  mkdir "$top/sshfs-remote"
  # sshfs's own options are left at their defaults; these only make ssh use
  # this run's key and no configuration or known hosts of the machine's.
  start_fuse "$1" sshfs -f -p "$sshd_port" -F /dev/null \
    -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o IdentityFile="$top/ssh/client_key" \
    -o BatchMode=yes -o LogLevel=ERROR "root@127.0.0.1:$top/sshfs-remote" "$1"
}

mount_rclone() {
  have rclone || return 1
  mkdir "$top/rclone-remote"
  start_fuse "$1" rclone mount "$top/rclone-remote" "$1" --vfs-cache-mode writes --config /dev/null \
    --cache-dir "$top/rclone-cache"
}

# A program name that FAT-family file systems refuse, and what it becomes there.
odd_name='Lead: "Big"?'
odd_replaced=${odd_name//[\"*:<>?|]/_}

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

# $2, $3, ... with $1 between them.
joined() {
  local between=$1 text=$2 part
  shift 2
  for part in "$@"; do text+="$between$part"; done
  echo "$text"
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
if ! cmp -s "$top/samples/Lead.vzsp" "$local_work/Lead.vzsp" || [ ! -f "$local_work/Lead(1).vzsp" ] \
   || [ ! -f "$local_work/Factory/$odd_name.vjp" ]; then
  echo "FAIL local disk: the outputs are not where they belong; nothing to compare with"
  exit 1
fi
local_listing=$(listing "$local_work")

# Checks the mount at $2, named $1, against the local disk's run.
check_mount() {
  local name=$1 work="$2/work" expected=$local_listing actual missing extra hidden entry there problems=() refuses=""
  # Whether this file system takes the odd name decides where the bank's
  # preset of that name is expected.
  if (: >"$2/$odd_name.probe") 2>/dev/null; then
    rm -f "$2/$odd_name.probe"
  else
    refuses=" (refuses '$odd_name': expected as '$odd_replaced.vjp')"
    expected=${local_listing//"$odd_name"/"$odd_replaced"}
  fi

  convert_in "$work"
  if [ ${#failed[@]} -gt 0 ]; then
    problems+=("$(joined ', ' "${failed[@]}") failed")
  fi

  actual=$(listing "$work")
  hidden=$(grep -E '(^|/)\.' <<<"$actual" || true)
  [ -z "$hidden" ] || problems+=("hidden entries left $(some_of "$hidden")")
  missing=$(comm -23 <(echo "$expected") <(echo "$actual"))
  [ -z "$missing" ] || problems+=("missing $(some_of "$missing")")
  extra=$(comm -13 <(echo "$expected") <(echo "$actual") | grep -Ev '(^|/)\.' || true)
  [ -z "$extra" ] || problems+=("not expected $(some_of "$extra")")

  while IFS= read -r entry; do
    case $entry in */) continue ;; esac
    there=$entry
    [ -z "$refuses" ] || there=${entry//"$odd_name"/"$odd_replaced"}
    if [ -f "$work/$there" ] && ! cmp -s "$local_work/$entry" "$work/$there"; then
      problems+=("$there differs")
    fi
  done <<<"$local_listing"

  if [ ${#problems[@]} -eq 0 ]; then
    echo "PASS $name: pedal batch, legacy preset and bank as on the local disk$refuses"
    return 0
  fi
  echo "FAIL $name: $(joined '; ' "${problems[@]}")$refuses"
  return 1
}

passed=0
failures=0
for kind in exfat-fuse fusefat ntfs-3g bindfs sshfs rclone; do
  mnt="$top/mnt/$kind"
  mkdir "$mnt"
  reason=""
  if ! "mount_${kind//-/_}" "$mnt"; then
    echo "SKIP $kind: $reason"
    continue
  fi
  if check_mount "$kind" "$mnt"; then
    passed=$((passed + 1))
  else
    failures=$((failures + 1))
  fi
done

if [ "$failures" -gt 0 ]; then exit 1; fi
if [ "$passed" -eq 0 ]; then
  echo "No mount could be checked."
  exit 1
fi
