/*
 * Tells whether the far end of a connected TCP socket belongs to a given process or one of its
 * descendants, using only what Linux shows under /proc. The socket's two addresses are written the
 * way the kernel's tables print them, the matching row gives the inode of the far socket, and that
 * inode is then sought among the open files of the process tree. Nothing is kept between calls:
 * each one reads /proc afresh, so the answer holds for that moment only. Processes may come and go
 * during the reading, and entries that vanish are passed over.
 */
#include "c2x/connection_owner.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace zolvan::c2x {
namespace {

constexpr const char* kTcpTables[] = {"/proc/net/tcp", "/proc/net/tcp6"};

// An address as the kernel's socket tables write it: each 32-bit word of
// the address as it lies in memory, in hexadecimal.
std::string tableAddress(const std::uint32_t* words, int count) {
  std::string text;
  // Eight hexadecimal digits and the terminating zero.
  char word[9];
  for (int i = 0; i < count; ++i) {
    std::snprintf(word, sizeof word, "%08X", static_cast<unsigned>(words[i]));
    text += word;
  }
  return text;
}

struct Endpoint {
  std::string v4;      // in /proc/net/tcp
  std::string mapped;  // the same address in /proc/net/tcp6 (::ffff:a.b.c.d)
  unsigned port = 0;
};

bool endpointOf(const sockaddr_in& address, Endpoint& endpoint) {
  if (address.sin_family != AF_INET) return false;
  const std::uint32_t v4 = address.sin_addr.s_addr;
  endpoint.v4 = tableAddress(&v4, 1);
  const std::uint32_t mapped[4] = {0, 0, htonl(0x0000FFFFu), v4};
  endpoint.mapped = tableAddress(mapped, 4);
  // Unlike the address, the port is printed as a plain number, so it is compared in host order:
  // 9321 appears as "2469".
  endpoint.port = ntohs(address.sin_port);
  return true;
}

bool matches(const std::string& field, const Endpoint& endpoint) {
  const std::size_t colon = field.find(':');
  if (colon == std::string::npos) return false;
  const std::string address = field.substr(0, colon);
  unsigned port = 0;
  if (std::sscanf(field.c_str() + colon + 1, "%X", &port) != 1) return false;
  return port == endpoint.port && (address == endpoint.v4 || address == endpoint.mapped);
}

// The inode of the socket whose local end is `server` and whose far end is
// `client`: 0 when the connection has no socket file yet (not accepted),
// -1 when no table lists it.
long long serverSocketInode(const Endpoint& server, const Endpoint& client) {
  for (const char* table : kTcpTables) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the column titles
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
      long long inode = -1;
      if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
        continue;
      // With both ends on this machine the client's socket has a row too, but with the addresses
      // swapped; demanding the server's end as the local one picks the right row.
      if (matches(local, server) && matches(remote, client)) return inode;
    }
  }
  return -1;
}

// Every process's parent, from /proc/PID/stat.
std::map<pid_t, pid_t> parents() {
  std::map<pid_t, pid_t> result;
  DIR* proc = ::opendir("/proc");
  if (!proc) return result;
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string text;
    std::getline(stat, text);
    // "PID (COMMAND) STATE PPID ...": the command may hold blanks and parentheses.
    const std::size_t close = text.rfind(')');
    // A process that ended after the listing yields an empty text and is left out here.
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 1));
    std::string state;
    long parent = 0;
    if (rest >> state >> parent) result[static_cast<pid_t>(pid)] = static_cast<pid_t>(parent);
  }
  ::closedir(proc);
  return result;
}

// `root` and its descendants.
std::vector<pid_t> processTree(pid_t root) {
  const std::map<pid_t, pid_t> parentOf = parents();
  std::vector<pid_t> tree{root};
  std::set<pid_t> seen{root};
  // The vector grows while it is walked, hence the index: push_back may invalidate iterators.
  // `seen` lets each process in once, so the loop ends even if the parents, read one after
  // another, form a circle.
  for (std::size_t i = 0; i < tree.size(); ++i)
    for (const auto& [pid, parent] : parentOf)
      if (parent == tree[i] && seen.insert(pid).second) tree.push_back(pid);
  return tree;
}

enum class Holds { Yes, No, Unreadable };

Holds holdsSocket(pid_t pid, long long inode) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* fds = ::opendir(folder.c_str());
  // ENOENT means the process has ended and holds nothing; any other failure leaves the question
  // open.
  if (!fds) return errno == ENOENT ? Holds::No : Holds::Unreadable;
  const std::string wanted = "socket:[" + std::to_string(inode) + "]";
  Holds result = Holds::No;
  char target[64];
  while (const dirent* entry = ::readdir(fds)) {
    if (entry->d_name[0] == '.') continue;
    // readlink writes no terminating zero, so one byte is kept free for it. A longer link is cut
    // at 63 characters, which cannot equal the much shorter `wanted`.
    const ssize_t length = ::readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    target[length] = '\0';
    if (wanted == target) {
      result = Holds::Yes;
      break;
    }
  }
  ::closedir(fds);
  return result;
}

}  // namespace

// An empty result means the connection is held as required; otherwise the text gives the reason.
// The other side must have accepted the connection before the call, or the inode is still 0.
std::string WhyConnectionIsNotHeldBy(int clientFd, pid_t root) {
  sockaddr_in own{};
  sockaddr_in peer{};
  socklen_t ownLength = sizeof own;
  socklen_t peerLength = sizeof peer;
  Endpoint client;
  Endpoint server;
  if (::getsockname(clientFd, reinterpret_cast<sockaddr*>(&own), &ownLength) != 0 ||
      ::getpeername(clientFd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 || !endpointOf(own, client) ||
      !endpointOf(peer, server))
    return "the connection has no IPv4 addresses on both ends";
  const long long inode = serverSocketInode(server, client);
  if (inode < 0) return "no socket of this machine holds the other end of the connection";
  if (inode == 0) return "no program has taken the connection";
  bool unreadable = false;
  for (pid_t pid : processTree(root)) {
    switch (holdsSocket(pid, inode)) {
      case Holds::Yes: return {};
      // The search goes on, since another process of the tree may still prove to hold the socket.
      case Holds::Unreadable: unreadable = true; break;
      case Holds::No: break;
    }
  }
  return unreadable ? "the open files of process " + std::to_string(root) + " and those it started cannot be read"
                    : "neither process " + std::to_string(root) + " nor a process it started holds the other end";
}

}  // namespace zolvan::c2x
