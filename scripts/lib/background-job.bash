# A background job whose exit status is kept in a file, for a script that
# waits for it long after it was started. Bash's own `wait PID` knows a
# finished job only until another child of the shell gets the same process
# id: a long run forks past pid_max and wraps, and then `wait` says "not a
# child of this shell", or reports the newer child's status as the job's.
# Here the job writes its status to a file when it ends, and the waiter reads
# that file; a lock the job holds while it runs tells a job that was killed
# before it could write its status from one that is still running.
#
#   background_job_start STATUS LOG COMMAND...
#   background_job_wait STATUS LIMIT   the job's exit status as the return code;
#                                      124 past LIMIT seconds, 125 when the job
#                                      ended without writing its status

# Starts COMMAND in the background, its output into LOG. STATUS is written
# when it ends, through a temporary file renamed into place, so that a reader
# never sees half of it.
background_job_start() {
  local status=$1 log=$2 lock
  shift 2
  rm -f "$status" "$status.tmp"
  # The lock is taken before the job starts, so that a waiter never finds it
  # free while the job has yet to begin; the job inherits it and holds it
  # until it ends, and this shell lets go of its own descriptor.
  exec {lock}>"$status.lock"
  if ! flock -n "$lock"; then
    exec {lock}>&-
    echo "background job: another run writes $status" >&2
    return 1
  fi
  (
    code=0
    "$@" >"$log" 2>&1 || code=$?
    echo "$code" >"$status.tmp" && mv -f "$status.tmp" "$status"
  ) &
  exec {lock}>&-
}

# Waits for the job that writes STATUS, at most LIMIT seconds, and returns its
# exit status.
background_job_wait() {
  local status=$1 limit=$2 started=$SECONDS lock code
  while [[ ! -s $status ]]; do
    if ((SECONDS - started >= limit)); then
      echo "background job: no status in $status after $limit s" >&2
      return 124
    fi
    exec {lock}>"$status.lock"
    if flock -n "$lock"; then
      exec {lock}>&-
      # The job writes its status before it lets go of the lock.
      [[ -s $status ]] && break
      echo "background job: it ended without writing its status to $status (killed?)" >&2
      return 125
    fi
    exec {lock}>&-
    sleep 2
  done
  code=$(<"$status")
  [[ $code =~ ^[0-9]+$ ]] || { echo "background job: $status holds no exit status: $code" >&2; return 125; }
  return "$code"
}
