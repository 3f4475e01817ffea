/*
 * Exercises the simulator's side of the C2X link against real loopback sockets and real child
 * processes. The exchange tests put a scripted peer at the far end of a Communicator and compare
 * the text of the exception that comes back. The application tests start programs through
 * ApplicationStartup in a temporary folder and judge them by exit state, process table and files
 * left behind. The wait limit and the port variable are process-wide, so a test that sets one has
 * to undo it.
 */
#include "c2x/application_startup.h"
#include "c2x/connection_owner.h"
#include "c2x/side_zolvan.h"
#include "tests/c2x/c2x_fixture.h"
#include "tests/common/message_capture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace zolvan::c2x {
namespace {

using namespace testing;
using Bytes = std::vector<unsigned char>;

// A read that returns normally gives "no error", which matches none of the expected messages.
std::string receiveError(Communicator* communicator) {
  try {
    ReceiveFromPeer(communicator);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

TEST(C2XExchange, WithoutAConnectionTheSocketIsNotInitialized) {
  EXPECT_EQ(receiveError(nullptr), "Error: Socket not initialized.");
  Communicator unconnected("127.0.0.1", FreePort());
  EXPECT_EQ(receiveError(&unconnected), "Error: Socket not initialized.");
  try {
    Send2Peer(&unconnected, EncodeReply(true));
    ADD_FAILURE() << "sent";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Error: Socket not initialized.");
  }
}

TEST(C2XExchange, OnlyTheLoopbackAddressIsReached) {
  for (const char* host : {"10.0.0.1", "192.168.1.5", "localhost", "::1", ""}) {
    SCOPED_TRACE(host);
    EXPECT_THROW(Communicator(host, kC2XPort), std::system_error);
  }
  EXPECT_NO_THROW(Communicator("127.0.0.1", kC2XPort));
  EXPECT_NO_THROW(Communicator("127.1.2.3", kC2XPort));
}

// A peer that plays `script`, and what ReceiveFromPeer makes of it.
std::string errorAgainst(const std::function<void(FrameSocket&)>& script) {
  // The peer comes first because its port is needed to build the communicator. Closing before the
  // return ends a script that is still reading, such as the stalling one.
  ScriptedPeer peer(script);
  Communicator communicator("127.0.0.1", peer.Port());
  communicator.Connect(std::chrono::seconds(5));
  std::string error = receiveError(&communicator);
  communicator.Close();
  return error;
}

TEST(C2XExchange, BrokenPeersEndTheReadWithTheirError) {
  const std::chrono::milliseconds saved = GetC2XWaitLimit();
  // 300 ms lies well below the five seconds the scripts allow themselves, so the simulator's side
  // gives up first and its timeout is the error seen.
  SetC2XWaitLimit(std::chrono::milliseconds(300));
  const std::string socketPrefix = "ReceiveFromPeer: boost::system::system_error: read";
  const std::string archivePrefix = "ReceiveFromPeer: boost::archive::archive_exception: ";
  Bytes unknown = EncodeCommand(SetSpeedCommand{1, 1.0});
  // Six bytes come before the class name, two for the class id and four for the name's length, so
  // index 6 is the S of SetSpeedCommand.
  unknown[6] = 'X';
  struct Row {
    const char* why;
    std::function<void(FrameSocket&)> script;
    std::string error;
  };
  // A frame whose body is `bytes`, cut after `keep` bytes of header and body.
  auto cut = [](const Bytes& body, std::size_t keep) {
    // Both values are captured by copy, since the script runs after cut has returned. With keep =
    // 12 the peer sends the 8-byte header, which announces 47 bytes, and then 4 bytes of body.
    return [body, keep](FrameSocket& socket) {
      Bytes frame = EncodeFrame(body);
      frame.resize(keep);
      socket.WriteBytes(frame, Clock::now() + std::chrono::seconds(5));
    };
  };
  const Row rows[] = {
      {"a header that is no number",
       [](FrameSocket& s) { s.WriteBytes({'h', 'e', 'l', 'l', 'o', '!', '!', '!'}, Clock::now() + std::chrono::seconds(5)); },
       socketPrefix + ": frame header is not a hexadecimal length"},
      {"a frame cut short", cut(EncodeCommand(SetSpeedCommand{1, 1.0}), 12), socketPrefix},
      {"an unknown command", [unknown](FrameSocket& s) { s.WriteFrame(unknown, Clock::now() + std::chrono::seconds(5)); },
       archivePrefix + "unregistered class - \"XetSpeedCommand\""},
      {"a peer that closes", [](FrameSocket&) {}, socketPrefix},
      {"a peer that stalls",
       [](FrameSocket& s) {
         try {
           s.ReadFrame(Clock::now() + std::chrono::seconds(5));  // until the simulator gives up and closes
         } catch (const std::system_error&) {
         }
       },
       socketPrefix + ": Connection timed out"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const std::string error = errorAgainst(r.script);
    EXPECT_EQ(error.rfind(r.error, 0), 0u) << error;
  }
  // 4 GB announced: refused at the header, nothing allocated.
  const std::string huge = errorAgainst([](FrameSocket& s) {
    s.WriteBytes({'f', 'f', 'f', 'f', 'f', 'f', 'f', 'f'}, Clock::now() + std::chrono::seconds(5));
  });
  EXPECT_NE(huge.find("frame of 4294967295 bytes is longer than"), std::string::npos) << huge;
  // The checks above are EXPECTs, so a failed row still reaches this line and later tests get the
  // old limit back.
  SetC2XWaitLimit(saved);
}

TEST(C2XExchange, ConnectionIsTriedFiftyTimesATenthOfASecondApart) {
  int attempts = 0;
  std::vector<std::chrono::milliseconds> waits;
  // The sleep is handed in and merely records its argument, so the 50 waits of 100 ms, five
  // seconds in all, cost no time here.
  auto sleep = [&waits](std::chrono::milliseconds ms) { waits.push_back(ms); };
  try {
    ConnectWithRetries([&attempts] { return ++attempts, false; }, kConnectAttempts, kConnectRetryWait, sleep);
    ADD_FAILURE() << "connected";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Cannot connect to C2X application.");
  }
  EXPECT_EQ(attempts, 50);
  // As many waits as tries: a pause goes with the last failed try too, not just with the gaps
  // between tries.
  EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>(50, std::chrono::milliseconds(100)));

  attempts = 0;
  waits.clear();
  ConnectWithRetries([&attempts] { return ++attempts == 3; }, kConnectAttempts, kConnectRetryWait, sleep);
  EXPECT_EQ(attempts, 3) << "the first success ends the loop";
  attempts = 0;
  // The last argument reports whether the application has ended. It stops the loop after one
  // failed try, so a first attempt is made even when it says yes from the start.
  EXPECT_THROW(ConnectWithRetries([&attempts] { return ++attempts, false; }, kConnectAttempts, kConnectRetryWait,
                                  sleep, [] { return true; }),
               std::runtime_error);
  EXPECT_EQ(attempts, 1) << "an application that ended is not waited for";
}

TEST(C2XApplication, CommandLineWordsAreSplitAtBlanksAndKeptWholeInQuotes) {
  using Words = std::vector<std::string>;
  struct Row {
    const char* line;
    Words words;
  };
  // A closing quote does not end the word, so "a b"c gives the single word a bc. An empty pair of
  // quotes is a word of no characters, whereas an empty line has no words.
  const Row rows[] = {
      {"peer --port 9321", {"peer", "--port", "9321"}},
      {"  peer\t a  ", {"peer", "a"}},
      {"\"my peer\" \"a b\"c", {"my peer", "a bc"}},
      {"peer; rm -rf / $(id) `x` > f", {"peer;", "rm", "-rf", "/", "$(id)", "`x`", ">", "f"}},
      {"\"\"", {""}},
      {"", {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    EXPECT_EQ(SplitCommandLine(r.line), r.words);
  }
}

TEST(C2XApplication, SettingsComeFromTheFoldersIni) {
  zolvan::testing::TempFolder folder;
  {
    zolvan::testing::MessageCapture messages;
    EXPECT_EQ(ReadC2XSettings(folder.Path()).commandLine, "");
    EXPECT_TRUE(messages.Has(L"Config file c2x.ini not found in inp directory.")) << messages.All();
  }
  folder.Write("c2x.ini", "# the peer\ncmdline = peer --radius 50\n");
  EXPECT_EQ(ReadC2XSettings(folder.Path()).commandLine, "peer --radius 50");
  EXPECT_EQ(ReadC2XSettings(folder.Path()).port, kC2XPort) << "without a port the usual one";
  folder.Write("c2x.ini", "cmdline = peer\nport = 9400\n");
  EXPECT_EQ(ReadC2XSettings(folder.Path()).port, 9400);
  EXPECT_EQ(ReadC2XSettings(folder.Path()).commandLine, "peer");
  // One bad line voids the whole file: the port rows have a usable cmdline, yet commandLine comes
  // back empty. 0 and 65536 lie just outside the port range, and 9x shows that trailing text
  // spoils a number.
  for (const char* bad : {"cmdline = a\ncmdline = b\n", "program = peer\n", "[broken\n", "cmdline = a\nport = 0\n",
                          "cmdline = a\nport = 65536\n", "cmdline = a\nport = 9x\n", "cmdline = a\nport = -1\n",
                          // Words a message is made from once held it for ever.
                          "%invalid_line% and no key\n", "%option% = a\n"}) {
    SCOPED_TRACE(bad);
    folder.Write("c2x.ini", bad);
    zolvan::testing::MessageCapture messages;
    const C2XSettings settings = ReadC2XSettings(folder.Path());
    EXPECT_EQ(settings.commandLine, "");
    EXPECT_NE(settings.problem.find("c2x.ini: "), std::string::npos) << settings.problem;
    EXPECT_TRUE(messages.Has(L"Error reading c2x.ini.")) << messages.All();
  }
}

TEST(C2XApplication, TheProgramIsFoundBesideTheNetworkThenAmongTheModulesThenInPath) {
  // The tests' module search path holds the build's modules folder.
  const fs::path modules = fs::path(ZOLVAN_BINARY_DIR) / "modules";
  zolvan::testing::TempFolder folder;
  folder.Write("own_app", "#!/bin/sh\n");
  struct Row {
    const char* why;
    std::string word;
    fs::path program;
  };
  // The second row names a path that fits the folder the network came from, not the temporary one,
  // and is still resolved in the modules folder. An empty path leaves a bare name to the search
  // through PATH.
  const Row rows[] = {
      {"a bare shipped name", "zolvan_c2x_peer", modules / "zolvan_c2x_peer"},
      {"a name relative to a folder the network was copied from", "../modules/zolvan_c2x_peer",
       modules / "zolvan_c2x_peer"},
      {"a program beside the network", "own_app", folder.Path() / "own_app"},
      {"relative to the network's folder", "./own_app", folder.Path() / "own_app"},
      {"a bare name of the system: through PATH", "sh", fs::path()},
      {"an absolute name as it is", "/bin/sh", "/bin/sh"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // fs::path compares element by element, so "./own_app" has to come back without its dot.
    EXPECT_EQ(FindC2XProgram(row.word, folder.Path()), row.program);
  }
}

TEST(C2XApplication, StartsTheProgramWithoutAShellInTheFolderAndEndsIt) {
  zolvan::testing::TempFolder folder;
  pid_t pid = -1;
  {
    // touch receives two arguments and creates two files. They are looked for after the block, so
    // the destructor must let a program that ends by itself finish before it resorts to ending it.
    ApplicationStartup application(folder.Path(), {"/usr/bin/touch \"a b\" ;rm", 9400, ""});
    pid = application.Pid();
    EXPECT_GT(pid, 0);
  }
  // Reaped: no such child any more.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "a b"));
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / ";rm")) << "no shell took ';' for a separator";

  {
    ApplicationStartup application(folder.Path(), {"/bin/sleep 30", 9400, ""});
    pid = application.Pid();
    EXPECT_FALSE(application.HasEnded());
    EXPECT_EQ(application.EndText(), "");
  }
  // Signal 0 merely asks whether the process exists. An unreaped child would still answer, so
  // ESRCH shows that sleep was both ended and collected.
  EXPECT_EQ(::kill(pid, 0), -1) << "a program that does not end by itself is ended";
  EXPECT_EQ(errno, ESRCH);

  {
    // Here the shell is the program itself and gets exit 3 as one quoted word.
    ApplicationStartup application(folder.Path(), {"sh -c \"exit 3\"", 9400, ""});
    while (!application.HasEnded()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(application.EndText(), "exit code 3");
  }
}

TEST(C2XApplication, TheApplicationLearnsItsPortFromTheEnvironment) {
  zolvan::testing::TempFolder folder;
  ::setenv(kC2XPortVariable, "1", 1);  // the simulator's own is not passed on
  {
    // The dollar sign passes through the word splitting, so the started sh expands the variable
    // from its own environment. The relative port.txt lands in the temporary folder, which is thus
    // the child's working directory.
    ApplicationStartup application(folder.Path(), {"sh -c \"echo $ZOLVAN_C2X_PORT > port.txt\"", 9417, ""});
  }
  ::unsetenv(kC2XPortVariable);
  std::ifstream written(folder.Path() / "port.txt");
  std::string port;
  std::getline(written, port);
  EXPECT_EQ(port, "9417");
}

TEST(C2XApplication, AFailingStartNamesTheProgramAndTheReason) {
  zolvan::testing::TempFolder folder;
  struct Row {
    const char* why;
    std::string commandLine;
    std::string error;
  };
  const Row rows[] = {
      {"no such file", "./no_such_program --radius 1",
       "Cannot start the C2X application \"./no_such_program\" (as " + (folder.Path() / "no_such_program").string() +
           "): No such file or directory"},
      {"not in PATH either", "no_such_program_anywhere",
       "Cannot start the C2X application \"no_such_program_anywhere\" (found in no folder of the network, the "
       "modules or PATH): No such file or directory"},
      {"not a program", "./data.txt",
       "Cannot start the C2X application \"./data.txt\" (as " + (folder.Path() / "data.txt").string() +
           "): Permission denied"},
  };
  // The file exists but is not executable, which gives Permission denied instead of No such file
  // or directory.
  folder.Write("data.txt", "no program\n");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    zolvan::testing::MessageCapture messages;
    try {
      ApplicationStartup application(folder.Path(), {row.commandLine, kC2XPort, ""});
      ADD_FAILURE() << "started";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), row.error);
    }
    EXPECT_TRUE(messages.Has(L"C2X: Cannot start C2X-application process.")) << messages.All();
  }
}

// The test process holds the accepted end of a connection it makes to itself.
TEST(C2XConnectionOwner, TheOtherEndIsFoundWithTheProcessThatHoldsIt) {
  FrameListener listener(0);
  Communicator client("127.0.0.1", listener.Port());
  client.Connect(std::chrono::seconds(5));
  EXPECT_NE(WhyConnectionIsNotHeldBy(client.NativeHandle(), ::getpid()), "")
      << "waiting in the listener's queue, the connection is nobody's yet";
  // Accept gives the connection a descriptor in this process, and accepted has to stay open until
  // the last check.
  std::unique_ptr<FrameSocket> accepted = listener.Accept(Clock::now() + std::chrono::seconds(5));
  EXPECT_EQ(WhyConnectionIsNotHeldBy(client.NativeHandle(), ::getpid()), "");
  // From the parent of the test process on, the test process is a
  // descendant: its socket counts.
  EXPECT_EQ(WhyConnectionIsNotHeldBy(client.NativeHandle(), ::getppid()), "");

  zolvan::testing::TempFolder folder;
  // The started program is a child of the test process, and a socket held by its parent does not
  // count. The expected answer also requires that sleep has inherited no copy of the accepted
  // socket.
  ApplicationStartup other(folder.Path(), {"/bin/sleep 30", kC2XPort, ""});
  const std::string why = WhyConnectionIsNotHeldBy(client.NativeHandle(), other.Pid());
  EXPECT_EQ(why, "neither process " + std::to_string(other.Pid()) + " nor a process it started holds the other end");
  accepted->Close();
}

}  // namespace
}  // namespace zolvan::c2x
