#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The README's recipes for many machines, as they stand there, over ssh to
# two machines started on this one: OpenSSH servers of their own on
# 127.0.0.2 and 127.0.0.3 (a high port, host and client keys made here, a
# config of their own; no system service touched), each login kept in a
# folder of its own, which stands for that machine's disk, with zidizaz on
# its PATH. GNU parallel reaches them through a client config of ours
# (PARALLEL_SSH, which it also hands to rsync).
#   1. A batch of films, each sent with --transferfile, filtered there and
#      brought back with --return: each output's frames byte for byte those
#      of a single run here, and nothing left on the machines (--cleanup).
#   2. One film in parts: `zidizaz ranges`, the parts filtered there (the
#      film sent for each), `zidizaz join`: the joined FFV1 film's frames
#      byte for byte those of one run over the whole film, its sound
#      packets the film's.
# Skipped (77) where sshd is missing or cannot run here.
#   check_parallel_ssh.sh ZIDIZAZ
set -euo pipefail
zidizaz=$(realpath "$1")
sshd=/usr/sbin/sshd
skip() { echo "skipped: $1"; exit 77; }
[ -x "$sshd" ] || skip "$sshd is missing (scripts/install-cli-deps.sh installs openssh-server)"
command -v parallel >/dev/null || { echo "GNU parallel is missing (scripts/install-release-deps.sh installs it)"; exit 1; }
command -v rsync >/dev/null || { echo "rsync is missing (scripts/install-cli-deps.sh installs it)"; exit 1; }

work=$(mktemp -d)
pids=()
stop() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap stop EXIT
cd "$work"
mkdir keys bin films clean single
ln -s "$zidizaz" bin/zidizaz
export PATH=$work/bin:$PATH

# Run as root, sshd separates its privileges into /run/sshd, which only the
# package's service makes.
if [ "$(id -u)" -eq 0 ] && [ ! -d /run/sshd ]; then
  mkdir -p -m 0755 /run/sshd
fi
ssh-keygen -q -t ed25519 -N '' -f keys/host -C 'test host'
ssh-keygen -q -t ed25519 -N '' -f keys/client -C 'test client'
cp keys/client.pub keys/authorized_keys

# A login lands in the machine's own folder, as its home, with zidizaz on
# its PATH, and runs what it was asked as sshd would.
cat >keys/login <<EOF
#!/bin/sh
cd "\$MACHINE_HOME" || exit 1
export HOME="\$MACHINE_HOME" PATH="$work/bin:\$PATH"
[ -n "\${SSH_ORIGINAL_COMMAND:-}" ] || exec /bin/bash -l
exec /bin/bash -c "\$SSH_ORIGINAL_COMMAND"
EOF
chmod +x keys/login

# A port no one listens on at either address.
listening() { (exec 3<>"/dev/tcp/$1/$2") 2>/dev/null; }
for _ in $(seq 20); do
  port=$((20000 + RANDOM % 20000))
  listening 127.0.0.2 "$port" || listening 127.0.0.3 "$port" || break
done
: >keys/known_hosts
: >keys/client_config
for host in 2 3; do
  mkdir "machine$host"
  cat >"keys/sshd_$host.conf" <<EOF
ListenAddress 127.0.0.$host
Port $port
HostKey $work/keys/host
AuthorizedKeysFile $work/keys/authorized_keys
PidFile $work/keys/sshd_$host.pid
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
SetEnv MACHINE_HOME=$work/machine$host
ForceCommand $work/keys/login
Subsystem sftp internal-sftp
EOF
  "$sshd" -f "keys/sshd_$host.conf" -D -e 2>>"keys/sshd_$host.log" &
  pids+=($!)
  echo "[127.0.0.$host]:$port $(cut -d' ' -f1,2 keys/host.pub)" >>keys/known_hosts
  cat >>keys/client_config <<EOF
Host machine$host
  HostName 127.0.0.$host
  Port $port
  User $(id -un)
  IdentityFile $work/keys/client
  IdentitiesOnly yes
  UserKnownHostsFile $work/keys/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  BatchMode yes
  LogLevel ERROR
EOF
done
export PARALLEL_SSH="ssh -F $work/keys/client_config"
# rsync from 3.2.4 on quotes the names it sends itself; GNU parallel before
# 2023 quotes them too, and a name with a space comes back with --return
# only with rsync's old way (the README says so).
export RSYNC_OLD_ARGS=1

# Up within a few seconds, or not at all (no root, no loopback address).
for host in 2 3; do
  for _ in $(seq 50); do
    $PARALLEL_SSH "machine$host" true 2>/dev/null && continue 2
    kill -0 "${pids[$((host - 2))]}" 2>/dev/null || break
    sleep 0.1
  done
  skip "sshd cannot serve here on 127.0.0.$host:$port: $(tail -n 1 "keys/sshd_$host.log" 2>/dev/null)"
done
[ "$($PARALLEL_SSH machine2 'pwd; command -v zidizaz')" = "$work/machine2
$work/bin/zidizaz" ] || { echo "FAILED: a login does not land in its machine with zidizaz on its PATH"; exit 1; }

# The decoded frames, as a digest; a container's own bytes (a segment's
# random identifier) differ from run to run.
frames() { ffmpeg -v error -i "$1" -map 0:v -f rawvideo - | sha256sum | cut -d' ' -f1; }
# What a machine still holds but the folders the recipe made.
leftovers() { find machine2 machine3 -type f; }

# 1. A batch of films.
ffmpeg -v error -f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 6 -f yuv4mpegpipe "films/test card.y4m"
ffmpeg -v error -f lavfi -i mandelbrot=size=128x96:rate=25 -frames:v 5 -pix_fmt yuv420p -f yuv4mpegpipe films/zoom.y4m
ffmpeg -v error -f lavfi -i testsrc2=size=128x72:rate=25 -frames:v 5 -c:v mpeg2video -q:v 20 "films/old film.mpg"
ffmpeg -v error -f lavfi -i smptehdbars=size=192x108:rate=25 -frames:v 4 -c:v mpeg2video -q:v 20 films/bars.mpg

parallel --sshlogin 2/machine2,2/machine3 --transferfile {} --return clean/{/.}.mkv --cleanup \
  'mkdir -p clean && zidizaz -q --threads 1 {} -o clean/{/.}.mkv' ::: films/*

count=0
for film in films/*; do
  name=${film#films/}
  name=${name%.*}.mkv
  zidizaz -q --threads 1 "$film" -o "single/$name"
  [ -f "clean/$name" ] || { echo "FAILED: clean/$name did not come back"; exit 1; }
  [ "$(frames "clean/$name")" = "$(frames "single/$name")" ] || { echo "FAILED: clean/$name differs from a single run"; exit 1; }
  count=$((count + 1))
done
[ "$(ls clean | wc -l)" -eq 4 ] || { echo "FAILED: clean/ holds $(ls clean | wc -l) files, expected 4"; exit 1; }
[ -z "$(leftovers)" ] || { echo "FAILED: --cleanup left files on the machines:"; leftovers; exit 1; }
echo "GNU parallel over ssh: $count films filtered on two machines, each byte for byte as a single run here"

# 2. One film in parts, each on one of the machines.
ffmpeg -v error -f lavfi -i testsrc2=size=176x144:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 \
  -t 4 -c:v mpeg2video -q:v 8 -c:a mp2 film.mkv
# Twelve parts: their numbers take two digits, so the shell's order of
# part*.mkv is the film's only where {0#} pads them.
zidizaz ranges film.mkv 12 | parallel --plus --sshlogin 1/machine2,1/machine3 --transferfile film.mkv --return part{0#}.mkv \
  --cleanup 'zidizaz -q --codec ffv1 --range {} film.mkv -o part{0#}.mkv'
zidizaz join -q part*.mkv --streams-from film.mkv -o clean.mkv
zidizaz -q --codec ffv1 film.mkv -o whole.mkv
[ "$(ls part*.mkv | wc -l)" -eq 12 ] || { echo "FAILED: $(ls part*.mkv | wc -l) parts came back, expected 12"; exit 1; }
[ "$(frames clean.mkv)" = "$(frames whole.mkv)" ] || { echo "FAILED: the joined film's frames differ from a single run's"; exit 1; }
sound() { ffprobe -v error -select_streams a -show_data_hash md5 -show_entries packet=pts,duration,data_hash -of csv "$1"; }
[ -n "$(sound film.mkv)" ] && [ "$(sound clean.mkv)" = "$(sound film.mkv)" ] ||
  { echo "FAILED: the joined film's sound packets are not the film's"; exit 1; }
[ -z "$(leftovers)" ] || { echo "FAILED: --cleanup left files on the machines:"; leftovers; exit 1; }
echo "GNU parallel over ssh: a film in 12 parts on two machines, joined byte for byte as a single run here"
