#pragma once
// Who holds the far end of a loopback TCP connection. The simulator starts
// its C2X application and connects to a port of the loopback address, but
// any program of the machine may listen there (another user's, or the
// application of a second run on the same port). Before it hands the
// application anything, the simulator makes sure that the socket at the
// other end is an open file of the process it started or of a process that
// one started (a script that runs the application, say).
//
// The kernel's socket tables (/proc/net/tcp and tcp6) give the socket's
// inode from the connection's addresses; the open files of the processes
// (/proc/PID/fd) tell who holds it. Processes are related through the
// parent numbers of /proc/PID/stat. Everything needed is readable for the
// processes of the simulator's own user.

#include <sys/types.h>

#include <string>

namespace zolvan::c2x {

// Empty when the other end of the connected TCP socket `clientFd` (on the
// loopback address) is held by process `root` or one of its descendants;
// else why not, in English, for a message. The other end must have been
// accepted: a connection still waiting in the listener's queue belongs to
// nobody yet.
std::string WhyConnectionIsNotHeldBy(int clientFd, pid_t root);

}  // namespace zolvan::c2x
