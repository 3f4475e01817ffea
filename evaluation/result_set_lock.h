#pragma once
// The lock on a run's result set: the result files "<name>_<run>.<ext>" and
// the evaluation database "<name>.db" that a run of the network "<name>"
// writes into its output folder. Two programs running the same network into
// the same folder would both number their runs from 1 and write the same
// files and database rows; the second is refused at its start instead.
//
// The lock is an advisory lock (flock) on the file "<name>.lock" in the
// output folder, which names the process that holds it. The operating system
// releases it when that process ends, however it ends; the file itself stays.

class CNetwork;

namespace zolvan::evaluation {

// Takes the lock of `network`'s result set for this run. False, with an
// error naming the folder, the network and the process that writes there,
// when another process holds it. A network without a file name, or a folder
// where no lock file can be made (the result files will say why), is not
// locked and not refused. Taking it again in the same run changes nothing.
bool AcquireResultSetLock(const CNetwork& network);
// Releases the lock this process holds, if any.
void ReleaseResultSetLock();

}  // namespace zolvan::evaluation
