#!/usr/bin/env bash
# scripts/lib/background-job.bash reads a background job's real exit status
# however long ago the job ended: the test ends a job, makes the next child of
# the same shell take the job's process id (so that bash's own `wait PID`
# would now report that child, or nothing), and then expects the job's status.
# The process id is reused on purpose in a process-id namespace of the test's
# own, where the next id can be set; where no such namespace can be made, the
# test is skipped (exit 77).
set -euo pipefail
library=$(cd "$(dirname "$0")/../../scripts/lib" && pwd)/background-job.bash

if [[ ${1:-} != --inside ]]; then
  as_root=()
  ((EUID == 0)) || as_root=(--user --map-root-user)
  if ! unshare "${as_root[@]}" --pid --fork --mount-proc true 2>/dev/null; then
    echo "SKIPPED: no process-id namespace can be made here (unshare --pid), so no process id can be reused on purpose"
    exit 77
  fi
  exec unshare "${as_root[@]}" --pid --fork --mount-proc bash "$0" --inside
fi

# shellcheck source=../../scripts/lib/background-job.bash
source "$library"
work=$(mktemp -d "${TMPDIR:-/tmp}/zav-background-job.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Makes the next process this shell starts get the process id given.
next_pid_is() {
  echo $(($1 - 1)) >/proc/sys/kernel/ns_last_pid
}

# A job that ends with the code given: ended, its process id reused by the
# next child, and then waited for.
for code in 0 7 1; do
  status=$work/exit-$code.status
  background_job_start "$status" "$work/exit-$code.log" bash -c "exit $code"
  job=$!
  while [[ ! -s $status ]]; do sleep 0.05; done
  while kill -0 "$job" 2>/dev/null; do sleep 0.05; done
  next_pid_is "$job"
  sleep 0.2 &
  reuser=$!
  if ((reuser != job)); then
    fail "exit $code: the process id $job was not reused (the next child got $reuser)"
  fi
  # What the plain `wait` would have said: the child that reused the id.
  plain=0
  wait "$job" 2>/dev/null || plain=$?
  ((plain != code || code == 0)) || fail "exit $code: the plain wait still knew the job, so this case shows nothing"
  got=0
  background_job_wait "$status" 30 || got=$?
  ((got == code)) || fail "exit $code: the job's status read as $got"
done

# A job killed before it could write its status: said at once, not after the
# limit.
status=$work/killed.status
background_job_start "$status" "$work/killed.log" sleep 60
job=$!
while ! pgrep -P "$job" sleep >/dev/null; do sleep 0.05; done
sleeper=$(pgrep -P "$job" sleep)
{ kill -KILL "$job"; wait "$job"; } 2>/dev/null || true
kill -KILL "$sleeper"
started=$SECONDS
got=0
background_job_wait "$status" 60 2>/dev/null || got=$?
((got == 125)) || fail "a killed job: $got, not 125"
((SECONDS - started < 10)) || fail "a killed job: found only after $((SECONDS - started)) s"

# A job that runs past the limit.
status=$work/slow.status
background_job_start "$status" "$work/slow.log" sleep 60
job=$!
got=0
background_job_wait "$status" 1 2>/dev/null || got=$?
((got == 124)) || fail "a job past the limit: $got, not 124"
sleeper=$(pgrep -P "$job" sleep)
{ kill -KILL "$job" "$sleeper"; wait "$job"; } 2>/dev/null || true

# A status file that holds no number.
status=$work/junk.status
echo 'not a number' >"$status"
got=0
background_job_wait "$status" 1 2>/dev/null || got=$?
((got == 125)) || fail "a status file of junk: $got, not 125"

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "background jobs: every status read as the job ended it, process ids reused"
