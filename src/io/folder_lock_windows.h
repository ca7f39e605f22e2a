// How the Windows folder lock judges a failed open of its lock file: held by
// another run, about to be gone, or no lock to be had. Apart from the lock
// itself so that the judgement can be tried with the NT statuses a real file
// server gives (Wine cannot refuse an open for want of a right).
#pragma once

#include <windows.h>

namespace converter::io {

// The lock file, as GetFileAttributesW found it after the open failed.
enum class LockFileState { Absent, ReadOnly, Present };

enum class LockOpenFailure {
  Held,           // another run has it open: wait until it lets go
  DeletePending,  // the last run let go, a scanner still looks: a moment
  NoLock,         // the folder takes no lock file from this user: go on unguarded
};

// `error` is GetLastError() of the open, `nt_status` the thread's last NT status
// (RtlGetLastNtStatus) right after it, 0 where it is not known.
// An access denied has three causes: a file whose deletion is pending
// (STATUS_DELETE_PENDING), a file the user may not open (STATUS_ACCESS_DENIED:
// another user's lock file without the right to delete it, so a held lock), and
// a folder that takes no new file from the user (the file is absent) or a lock
// file made read-only by hand (which no run holds).
LockOpenFailure judge_lock_open_failure(DWORD error, LONG nt_status, LockFileState state);

}  // namespace converter::io
