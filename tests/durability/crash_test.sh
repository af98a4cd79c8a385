#!/bin/bash
# The log and "site.dat" survive a crash at any moment, and a full disk:
# the real program runs a long scripted watch (counts, notes, plots) and is
# killed with SIGKILL, many times, at pseudo-random points (fixed seed):
#   - instead of its Nth sync (the host layer's test hook, see src/host/host.h);
#   - in the middle of its Nth write (half of it on the disk, as a power cut);
#   - from outside, after a random delay;
#   - at each sync of a short watch in turn (the site file, the log's
#     creation and header, the summary).
# After each kill the log is a prefix, line for line, of the log of the same
# watch run to its end (a write cut in the middle: a prefix, byte for byte),
# "site.dat" is whole, and the next start in the same folder works and
# appends its header on a line of its own. Then the disk fills up (the same
# hook, /dev/full, and a tiny tmpfs when run as root): the last line is taken
# back, the failure is reported once, and a restart appends as above.
#
# usage: crash_test.sh TALVINE [KILLS]
# Exit status: 0 passed, 1 failed.
set -u
program=${1:?usage: crash_test.sh TALVINE [KILLS]}
kills=${2:-40}
RANDOM=20240811  # fixed seed: the same kill points every run
clock="2024-08-11 21:05:09"
log=11082024.log

scratch=$(mktemp -d "${TMPDIR:-/tmp}/talvine-crash.XXXXXX")
mounted=
cleanup() {
  [[ -n "$mounted" ]] && umount "$mounted" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A site other than the defaults, in the bytes the program writes it: a
# confirmed site is saved again, the same.
site=$'Qu\x82bec\r\n-71.2 \r\n 46.8 \r\n-4 \r\n 75.5 \r\nMarie Curie\r\n'
start=$'key O\nkey O\nkey enter\n'
end=$'key esc\nkey esc\nkey esc\nkey esc\n'
{
  printf '%s' "$start"
  for ((i = 0; i < 25; i++)); do
    printf 'wait 1\nkey backspace\n'
    printf 'key enter\ntype Nuages au nord %d, vent faible\nkey enter\n' "$i"
    printf 'mouse %d 120\nclick left\nmouse %d 110\nclick left\nmouse %d 150\nclick left\n' \
      $((300 + i)) $((330 + i)) $((380 + i))
  done
  printf '%s' "$end"
} >"$scratch/long.txt"
printf '%s%s' "$start" "$end" >"$scratch/short.txt"

# Runs script $2 in a fresh or the same folder $1 (which gets "site.dat"
# when fresh); further arguments are environment settings. Sets rc.
run() {
  local folder=$1 script=$2
  shift 2
  # In a shell of its own, whose note of a killed program goes nowhere.
  rc=$(cd "$folder" && {
    env "$@" "$program" --headless --script "$scratch/$script" --clock "$clock" \
      >"$folder.stdout" 2>"$folder.stderr"
    echo $?
  } 2>/dev/null)
}
fresh() {
  rm -rf "$1"
  mkdir -p "$1"
  printf '%s' "$site" >"$1/site.dat"
}

# The references: both watches run to their end.
fresh "$scratch/full"
t0=$(date +%s%N)
run "$scratch/full" long.txt
t1=$(date +%s%N)
((rc == 0)) || { echo "FAIL: the long watch ended with $rc: $(cat "$scratch/full.stderr")" >&2; exit 1; }
full="$scratch/full/$log"
fresh "$scratch/short"
run "$scratch/short" short.txt
((rc == 0)) || { echo "FAIL: the short watch ended with $rc" >&2; exit 1; }
short="$scratch/short/$log"
lines=$(grep -c $'\r$' "$full")
run_us=$(((t1 - t0) / 1000))
echo "the long watch: $lines log lines, $run_us us"

# $1 is a prefix of the full log: "lines" (whole lines only) or "bytes".
is_prefix() {
  local file=$1 how=$2 size
  [[ -f "$file" ]] || return 0
  size=$(stat -c %s "$file")
  cmp -s -n "$size" "$file" "$full" || return 1
  [[ "$how" == bytes || "$size" -eq 0 ]] && return 0
  [[ "$(tail -c 2 "$file" | od -An -tx1 | tr -d ' \n')" == 0d0a ]]
}

# After a kill in folder $1 (what: $2): the checks, then the next start.
# What the next start must leave: the killed log, its last line ended if a
# write was cut, then the short watch's log.
after_restart() {
  cat "$1"
  case "$(tail -c 1 "$1" | od -An -tx1 | tr -d ' \n')" in
    '' | 0a) ;;
    0d) printf '\n' ;;
    *) printf '\r\n' ;;
  esac
  cat "$short"
}

check_after_kill() {
  local folder=$1 what=$2 how=${3:-lines} expected
  is_prefix "$folder/$log" "$how" || { fail "$what: the log is not a prefix of the whole watch's"; return; }
  cmp -s "$folder/site.dat" <(printf '%s' "$site") || { fail "$what: site.dat is not whole"; return; }
  cp "$folder/$log" "$folder/killed.log" 2>/dev/null || : >"$folder/killed.log"
  # A kill in the middle of a save may leave its temporary site file
  # (site.dat.new. and six letters); a whole start leaves none of its own.
  local temporaries_before
  temporaries_before=$(cd "$folder" && ls -d site.dat.new* 2>/dev/null)
  run "$folder" short.txt
  ((rc == 0)) || { fail "$what: the next start ended with $rc: $(head -c 300 "$folder.stderr")"; return; }
  expected="$folder/expected.log"
  after_restart "$folder/killed.log" >"$expected"
  cmp -s "$folder/$log" "$expected" || fail "$what: the next start's log is not the killed log then a header on a line of its own"
  [[ "$(cd "$folder" && ls -d site.dat.new* 2>/dev/null)" == "$temporaries_before" ]] ||
    fail "$what: a whole start left a temporary site file"
}

total=0 whole_lines_kept=0
# Kills instead of the Nth sync, and in the middle of the Nth write.
for ((k = 0; k < kills; k++)); do
  n=$((RANDOM % (lines + 4) + 1))
  folder="$scratch/k$k"
  if ((k % 3 == 2)); then kind=kill-at-write; how=bytes; else kind=kill-at-sync; how=lines; fi
  fresh "$folder"
  run "$folder" long.txt TALVINE_TEST_HOST_FAULT="$kind:$n"
  ((rc == 137 || rc == 0)) || fail "$kind:$n: ended with $rc: $(head -c 300 "$folder.stderr")"
  ((rc == 0)) && ! cmp -s "$folder/$log" "$full" && fail "$kind:$n: ran to its end with another log"
  check_after_kill "$folder" "$kind:$n" "$how"
  total=$((total + 1))
  rm -rf "$folder"
done

# Kills from outside at random moments of the run.
for ((k = 0; k < kills / 2; k++)); do
  delay_us=$((RANDOM * 32768 + RANDOM))
  delay_us=$((delay_us % (run_us + 1)))
  folder="$scratch/r$k"
  fresh "$folder"
  (cd "$folder" && exec "$program" --headless --script "$scratch/long.txt" --clock "$clock" \
    >"$folder.stdout" 2>"$folder.stderr") &
  pid=$!
  sleep "$(printf '0.%06d' "$delay_us")"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  check_after_kill "$folder" "SIGKILL after ${delay_us} us"
  total=$((total + 1))
  rm -rf "$folder"
done

# Each sync of a short watch's start-up (and of its summary) in turn, then
# each of its writes cut in the middle.
startup=0
for kind in kill-at-sync kill-at-write; do
  for ((n = 1; n < 50; n++)); do
    folder="$scratch/s$n"
    what="start-up $kind:$n"
    fresh "$folder"
    run "$folder" short.txt TALVINE_TEST_HOST_FAULT="$kind:$n"
    if ((rc == 0)); then
      cmp -s "$folder/$log" "$short" || fail "$what: the short watch ran to its end with another log"
      break
    fi
    ((rc == 137)) || fail "$what: ended with $rc"
    # A prefix of the short watch's own log.
    cp "$folder/$log" "$folder/killed.log" 2>/dev/null || : >"$folder/killed.log"
    cmp -s -n "$(stat -c %s "$folder/killed.log")" "$folder/killed.log" "$short" ||
      fail "$what: the log is not a prefix of the short watch's"
    cmp -s "$folder/site.dat" <(printf '%s' "$site") || fail "$what: site.dat is not whole"
    run "$folder" short.txt
    ((rc == 0)) || fail "$what: the next start ended with $rc: $(head -c 300 "$folder.stderr")"
    expected="$folder/expected.log"
    after_restart "$folder/killed.log" >"$expected"
    cmp -s "$folder/$log" "$expected" ||
      fail "$what: the next start's log is not the killed log then a header on a line of its own"
    startup=$((startup + 1))
    total=$((total + 1))
    rm -rf "$folder"
  done
done
# Syncs: the site file and its folder, the log's folder, the header, the
# summary; writes: the site file, the header, the summary.
((startup >= 8)) || fail "the short watch was killed at $startup points only"

# A disk that fills up from the Nth write: the program ends with one
# message, the log holds whole lines only, and a restart goes on.
disk_full() {
  local folder=$1 what=$2 name=$3
  ((rc == 1)) || { fail "$what: ended with $rc, expected 1"; return 1; }
  [[ "$(cat "$folder.stderr")" == "talvine: Disk full: $name" ]] ||
    { fail "$what: standard error is not one \"Disk full: $name\": $(head -c 300 "$folder.stderr")"; return 1; }
}
for ((k = 0; k < 10; k++)); do
  n=$((RANDOM % (lines - 20) + 1))
  folder="$scratch/f$k"
  fresh "$folder"
  run "$folder" long.txt TALVINE_TEST_HOST_FAULT="full-at-write:$n"
  if ((n == 1)); then name=site.dat; else name=$log; fi
  disk_full "$folder" "full-at-write:$n" "$name" && check_after_kill "$folder" "full-at-write:$n"
  total=$((total + 1))
  rm -rf "$folder"
done

# A real full device: the log is /dev/full.
if [[ -w /dev/full ]]; then
  folder="$scratch/devfull"
  fresh "$folder"
  ln -s /dev/full "$folder/$log"
  run "$folder" long.txt
  disk_full "$folder" "a log on /dev/full" "$log"
fi

# A real full file system, as root: a tmpfs of two 4 KiB pages, room for
# "site.dat" and its replacement, then for the first 4 KiB of the log.
if [[ "$(id -u)" -eq 0 ]] && mkdir -p "$scratch/tiny" && mount -t tmpfs -o size=8k tmpfs "$scratch/tiny" 2>/dev/null; then
  mounted="$scratch/tiny"
  printf '%s' "$site" >"$mounted/site.dat"
  run "$mounted" long.txt
  if disk_full "$mounted" "a tmpfs of 8 KiB" "$log"; then
    is_prefix "$mounted/$log" lines || fail "a tmpfs of 8 KiB: the log is not whole lines of the whole watch's"
    echo "a tmpfs of 8 KiB: the log kept $(grep -c $'\r$' "$mounted/$log") whole lines of $lines"
  fi
  umount "$mounted" && mounted=
else
  echo "note: no tmpfs test (needs root and mount)"
fi

echo "kills and disk failures tried: $total; failures: $failures"
((failures == 0))
