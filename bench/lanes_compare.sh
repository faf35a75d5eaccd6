#!/usr/bin/env bash
# The transfer queue's lanes through the program's commands (bench_queue_lanes)
# against lftp on the same servers in the same run:
#   bench/lanes_compare.sh BUILD_DIR SERVERS_ENV [FILES] [ROUNDS] [LARGE_MIB]
# - a folder of FILES files of 1 KiB (default 10000) up and down over FTP and
#   SFTP: ours with 1 lane and with 4, lftp's mirror one file at a time and
#   with --parallel=4 (over SFTP lftp drives OpenSSH's sftp); the fastest of
#   ROUNDS (default 2) counts on each side, as the machine is shared and the
#   minimum is the least disturbed; every tree that comes back is compared
#   with the original;
# - the same 4 lanes waited for in an event loop of their own (as the
#   program's main loop) instead of WaitForServerJob, and
#   the download with a caller told of its end (as the drag out is);
# - what a lane costs per file: the lane time 4 lanes spend beyond 1 lane's
#   whole time, per file, and 1 lane's time per file beside lftp's;
# - while 4 lanes move 8 files of LARGE_MIB/8 MiB each (default 2048 in all)
#   up and down: a listing on the browsing connection until shown, the
#   longest wait of a 10 ms GUI timer, and the peak memory growth.
# Goals: ours (4 lanes) <= 0.6x lftp's mirror and <= 1.0x lftp's mirror
# --parallel=4; listing <= 0.5 s, timer wait <= 100 ms, growth < 64 MiB.
# lftp is installed when missing.
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
ENV_FILE="$2"
FILES="${3:-10000}"
ROUNDS="${4:-2}"
LARGE_MIB="${5:-2048}"
LANES=4
# shellcheck disable=SC1090
source "$ENV_FILE"
# shellcheck source=../scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib/common.sh"
ensure_packages lftp openssh-client bc || { echo "lftp is missing: no reference" >&2; exit 1; }
TOOL="$BUILD/bin/bench_queue_lanes"
[ -x "$TOOL" ] || { echo "build bench_queue_lanes first" >&2; exit 1; }

WORK="$(mktemp -d "${TMPDIR:-/tmp}/tarnholm-lanes-bench.XXXXXX")"
NAME="bench-lanes-$$"
REMOTE_DIR="$TARNHOLM_TEST_ROOT/$NAME"
cleanup() { rm -rf "$WORK" "$REMOTE_DIR"; }
trap cleanup EXIT
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$WORK}"
mkdir -p "$REMOTE_DIR" "$WORK/src/tree" "$WORK/large/big" "$WORK/run"
chown "$TARNHOLM_TEST_USER:" "$REMOTE_DIR" 2>/dev/null || chmod 0777 "$REMOTE_DIR"
head -c "$((FILES * 1024))" /dev/urandom > "$WORK/all.bin"
(cd "$WORK/src/tree" && split -a 5 -d -b 1024 "$WORK/all.bin" file-)
rm "$WORK/all.bin"
for i in 1 2 3 4 5 6 7 8; do
  head -c "$((LARGE_MIB * 1024 * 1024 / 8))" /dev/urandom > "$WORK/large/big/part-$i.bin"
done
# Written out before the clock starts, so the first run does not pay for it.
sync

seconds() {  # runs the command, prints its wall time in seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; return 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
min() { if [ -z "$1" ] || [ "$(echo "$2 < $1" | bc -l)" -eq 1 ]; then echo "$2"; else echo "$1"; fi; }
max() { if [ -z "$1" ] || [ "$2" -gt "$1" ]; then echo "$2"; else echo "$1"; fi; }
same() { diff -r "$2" "$1" >/dev/null || { echo "tree differs: $1" >&2; exit 1; }; }
# A run of ours that failed or brought back a different tree: the times still
# print, the script ends with 1, and the queue file with the failed items is
# kept for a look.
FAILED=0
own_failed() {
  local kept="${TMPDIR:-/tmp}/tarnholm-lanes-failed-$$-$1.json"
  FAILED=1
  cp "$WORK/run/ftp-queue.json" "$kept" 2>/dev/null || kept="(no queue file)"
  echo "FAILED: $1 (failed items: $kept)" >&2
}
# Each run starts on empty folders, and without a queue file kept from the last.
fresh() { rm -rf "${REMOTE_DIR:?}"/* "$WORK/back" "$WORK/run"; mkdir -p "$WORK/back" "$WORK/run"; }
AUTH="$TARNHOLM_TEST_USER,$TARNHOLM_TEST_PASS"
# lftp speaks plain FTP here, as the program does on this port.
LFTP_FTP="set ftp:ssl-allow no; set cmd:fail-exit yes"
LFTP_SFTP="set sftp:connect-program 'ssh -a -x -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null'; set cmd:fail-exit yes"

# compare NAME PROTOCOL PORT SERVER_FOLDER: the folder of small files.
compare() {
  local name="$1" protocol="$2" port="$3" folder="$4"
  local url set t out up down gap lanes args variant key mode wait
  local ref_up="" ref_down="" par_up="" par_down="" worst=0
  local -A own_up=() own_down=()
  if [ "$name" = FTP ]; then url="ftp://127.0.0.1:$port"; set="$LFTP_FTP"; else url="sftp://127.0.0.1:$port"; set="$LFTP_SFTP"; fi
  for _ in $(seq 1 "$ROUNDS"); do
    for args in "" "--parallel=$LANES"; do
      fresh
      t=$(seconds lftp -u "$AUTH" -e "$set; mirror $args -R $WORK/src/tree ${folder}tree; bye" "$url")
      [ -z "$args" ] && ref_up=$(min "$ref_up" "$t") || par_up=$(min "$par_up" "$t")
      t=$(seconds lftp -u "$AUTH" -e "$set; mirror $args ${folder}tree $WORK/back/tree; bye" "$url")
      [ -z "$args" ] && ref_down=$(min "$ref_down" "$t") || par_down=$(min "$par_down" "$t")
      same "$WORK/back/tree" "$WORK/src/tree"
    done
    # KEY:LANES:MODE[:loop]: waited for with WaitForServerJob (as asked of
    # the commands' users), then in an event loop as the program's own, and
    # the download with a caller told of its end (as the drag out is).
    for variant in 1:1:folder "$LANES:$LANES:folder" loop:"$LANES":folder:loop told:"$LANES":folder-told:loop; do
      IFS=: read -r key lanes mode wait <<<"$variant"
      fresh
      out=$(cd "$WORK/run" && "$TOOL" "$mode" "$protocol" "$port" "$TARNHOLM_TEST_USER" "$TARNHOLM_TEST_PASS" \
        "$lanes" "$WORK/src/tree" "$folder" "$WORK/back" ${wait:+"$wait"}) &&
        diff -r "$WORK/src/tree" "$WORK/back/tree" >/dev/null || own_failed "$name-$key"
      read -r up down gap <<<"$out"
      own_up[$key]=$(min "${own_up[$key]:-}" "$up")
      own_down[$key]=$(min "${own_down[$key]:-}" "$down")
      worst=$(max "$worst" "$gap")
    done
  done
  local dir ours one ref par
  for dir in up down; do
    if [ "$dir" = up ]; then
      ours=${own_up[$LANES]}; one=${own_up[1]}; ref=$ref_up; par=$par_up
    else
      ours=${own_down[$LANES]}; one=${own_down[1]}; ref=$ref_down; par=$par_down
    fi
    printf "%-4s %-4s ours 1 lane %6.2fs, %d lanes %6.2fs   lftp mirror %6.2fs, --parallel=%d %6.2fs\n" \
      "$name" "$dir" "$one" "$LANES" "$ours" "$ref" "$LANES" "$par"
    printf "%-4s %-4s ours(%d lanes)/lftp mirror %4.2fx (goal <= 0.6)   ours(%d lanes)/lftp --parallel=%d %4.2fx (goal <= 1.0)\n" \
      "$name" "$dir" "$LANES" "$(echo "$ours / $ref" | bc -l)" "$LANES" "$LANES" "$(echo "$ours / $par" | bc -l)"
    printf "%-4s %-4s per file: 1 lane %5.2f ms (lftp mirror %5.2f ms); lane time beyond 1 lane's with %d lanes %+6.2f ms\n" \
      "$name" "$dir" "$(echo "$one * 1000 / $FILES" | bc -l)" "$(echo "$ref * 1000 / $FILES" | bc -l)" \
      "$LANES" "$(echo "($ours * $LANES - $one) * 1000 / $FILES" | bc -l)"
  done
  printf "%-4s %d lanes waited for in an event loop: up %6.2fs (%4.2fx lftp mirror), down %6.2fs (%4.2fx); down told of its end %6.2fs\n" \
    "$name" "$LANES" "${own_up[loop]}" "$(echo "${own_up[loop]} / $ref_up" | bc -l)" \
    "${own_down[loop]}" "$(echo "${own_down[loop]} / $ref_down" | bc -l)" "${own_down[told]}"
  printf "%-4s longest wait of a 10 ms timer on the GUI thread meanwhile: %d ms (<= 100)\n" "$name" "$worst"
}

# busy NAME PROTOCOL PORT SERVER_FOLDER: a listing while the lanes run.
busy() {
  local name="$1" protocol="$2" port="$3" folder="$4"
  local out up_list down_list growth gap up down
  fresh
  out=$(cd "$WORK/run" && "$TOOL" busy "$protocol" "$port" "$TARNHOLM_TEST_USER" "$TARNHOLM_TEST_PASS" \
    "$LANES" "$WORK/large/big" "$folder" "$WORK/back") &&
    diff -r "$WORK/large/big" "$WORK/back/big" >/dev/null || own_failed "$name-busy"
  read -r up_list down_list growth gap up down <<<"$out"
  printf "%-4s %d lanes moving %d MiB (up %5.2fs, down %5.2fs): listing shown in %5.2fs up, %5.2fs down (<= 0.5)   growth %4d MiB (< 64)   timer wait %4d ms (<= 100)\n" \
    "$name" "$LANES" "$LARGE_MIB" "$up" "$down" "$up_list" "$down_list" "$((growth / 1024))" "$gap"
}

echo "Folder of $FILES files of 1 KiB; the program's commands (transfer queue) vs lftp mirror, fastest of $ROUNDS"
compare FTP 1 "$TARNHOLM_FTP_PORT" "/$NAME/"
compare SFTP 2 "$TARNHOLM_SFTP_PORT" "$REMOTE_DIR/"
echo "Browsing while the lanes run"
busy FTP 1 "$TARNHOLM_FTP_PORT" "/$NAME/"
busy SFTP 2 "$TARNHOLM_SFTP_PORT" "$REMOTE_DIR/"
exit "$FAILED"
