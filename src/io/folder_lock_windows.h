// How the Windows folder lock judges a failed open of its lock file: held by
// another run, about to be gone, not this user's to open, or no lock to be had;
// and whether a lock file this user may not open still stands for a run. Apart
// from the lock itself so that each judgement can be tried with the NT statuses
// a real file server gives and with the holder texts such a file may hold (Wine
// cannot refuse an open for want of a right).
#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

#include "io/folder_lock.h"

namespace converter::io {

// The lock file, as GetFileAttributesW found it after the open failed.
enum class LockFileState { Absent, ReadOnly, Present };

enum class LockOpenFailure {
  Held,           // another run has it open: wait until it lets go
  DeletePending,  // the last run let go, another handle (a scanner's, a backup's,
                  // an indexer's) keeps the file until it closes: wait until it is gone
  Denied,         // this user may not open it: judged by its holder text
  Vanished,       // refused, and gone when looked at (its holder let go in between):
                  // open again at once, creating a new file only, whose own answer
                  // decides; never judge the refusal by the file's absence
  NoLock,         // the folder takes no lock file from this user: go on unguarded
};

// `error` is GetLastError() of the open, `nt_status` the thread's last NT status
// (RtlGetLastNtStatus) right after it, 0 where it is not known; `state` is what
// GetFileAttributesW said of the lock file after that; `created_new` tells that
// the open was the one made at once after a Vanished, with CREATE_NEW.
// "No lock" only where the open itself says that nothing holds the file: an
// error that is no refusal of an open file (the folder is gone, the medium
// read-only), a lock file made read-only by hand (which no run can hold, as a
// run opens it for writing), or an access denied on the creation of a new lock
// file (a folder that takes no new file from this user, or Controlled Folder
// Access): a file that is there fails that with ERROR_FILE_EXISTS, a run's,
// waited for as held ("CREATE_NEW: If the specified file exists, the function
// fails and the last-error code is set to ERROR_FILE_EXISTS", CreateFile), so
// no look at the file decides, which a client's cache of file information may
// answer as it was seconds before (Get-SmbClientConfiguration: FileInfoCache,
// FileNotFoundCache). An access denied on the first open has these causes: a
// file whose deletion is pending (STATUS_DELETE_PENDING), waited for whatever
// the attribute check says, since the file may go between the two; a file the
// user may not open (STATUS_ACCESS_DENIED: another user's lock file without the
// right to delete it, held by that user's run or left behind by a file server
// that lost the run, or restored from a backup); or no file to be made, told
// by the creation that follows. A cause not known is judged as the one that
// asks for the holder text.
LockOpenFailure judge_lock_open_failure(DWORD error, LONG nt_status, LockFileState state, bool created_new);

// No run lasts this long: a lock file whose holder began longer ago stands for none.
inline constexpr int kLongestRunHours = 24;
// A lock file that may not be opened and stands for no run is waited for this
// long (it may be one whose holder has not written its text yet, or one that IT
// removes meanwhile), then the run ends without touching the folder.
inline constexpr int kStaleLockWaitSeconds = 120;

// Whether a lock file this user may not open stands for no run that could still
// be going on: its holder text is unreadable (`holder` empty) or names a start
// ("2027-01-01 10:42", local time) more than kLongestRunHours before `now`
// (the same form). A start after `now` (another PC's clock ahead) is a run's.
bool stands_for_no_run(const std::optional<LockHolder>& holder, std::string_view now);

}  // namespace converter::io
