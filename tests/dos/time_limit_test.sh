#!/usr/bin/env bash
# A session whose program waits for a key that never comes (the batch
# language's own PAUSE) must end at the session's time limit, kept short
# here, and say which step it was waiting for; the step before it ran.
#
# Usage: time_limit_test.sh <work directory>
set -euo pipefail
unset DOS_SESSION_TIMEOUT
work=$(realpath -m "$1")
source "$(dirname "$0")/dos_session.sh"

dos_session_begin "$work/c"
dos_time_limit 5
dos_run BEFORE 'echo before'
dos_run WAITKEY 'pause'
dos_run AFTER 'echo after'
code=0
dos_session_end 2>"$work/message.txt" || code=$?
message=$(cat "$work/message.txt")
echo "$message"

failed=0
[ "$code" != 0 ] || { echo "the session that never ends was reported as a success"; failed=1; }
expected='DOSBox was stopped at the session'"'"'s time limit of 5 s, waiting for step WAITKEY (pause)'
[ "$message" = "$expected" ] || { echo "expected the message: $expected"; failed=1; }
[ "$(dos_exit_code BEFORE)" = 0 ] || { echo "the step before the wait did not run"; failed=1; }
[ "$(dos_exit_code AFTER)" = none ] || { echo "a step after the wait ran"; failed=1; }
exit $failed
