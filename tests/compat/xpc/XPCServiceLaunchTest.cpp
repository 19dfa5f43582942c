// Tests of starting services: one instance for simultaneous clients, ending when idle, starting
// again, a service that dies mid-request or before taking a connection, unknown names, no
// zombies, and a start lock that a forked child does not keep.
#include "XPCTestSupport.h"

#include "compat/xpc/XPCServiceLocation.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <thread>

namespace {

using namespace tbx_test;
using namespace std::chrono_literals;

// Asks the test service for its process id through a new connection; 0 when it does not answer.
pid_t servicePid() {
  xpc_object_t reply = requestOnce(kTestServiceName, "pid");
  pid_t pid = reply && xpc_get_type(reply) == XPC_TYPE_DICTIONARY
                  ? static_cast<pid_t>(xpc_dictionary_get_int64(reply, "pid"))
                  : 0;
  if (reply)
    xpc_release(reply);
  return pid;
}

bool processGone(pid_t pid) {
  for (int attempt = 0; attempt < 600; ++attempt) {
    if (kill(pid, 0) != 0)
      return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

// The children of this process, zombies included.
std::string childrenOfThisProcess() {
  std::string children;
  for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream list(task.path() / "children");
    std::string line;
    std::getline(list, line);
    children += line;
  }
  return children;
}

TEST(XPCServiceLaunch, EightClientsAtOnceStartOneInstance) {
  XPCScratch scratch("30");
  std::vector<pid_t> pids(8);
  std::vector<std::thread> clients;
  for (size_t index = 0; index < pids.size(); ++index)
    clients.emplace_back([&pids, index] { pids[index] = servicePid(); });
  for (auto &client : clients)
    client.join();
  std::set<pid_t> distinct(pids.begin(), pids.end());
  ASSERT_EQ(distinct.size(), 1u);
  EXPECT_NE(*distinct.begin(), 0);
  // The service is no child of ours: nothing is left for us to reap.
  EXPECT_EQ(childrenOfThisProcess().find_first_not_of(' '), std::string::npos);
  kill(*distinct.begin(), SIGTERM);
  EXPECT_TRUE(processGone(*distinct.begin()));
}

TEST(XPCServiceLaunch, AnIdleServiceEndsAndTheNextConnectionStartsItAgain) {
  XPCScratch scratch("1");
  pid_t first = servicePid();
  ASSERT_NE(first, 0);
  EXPECT_TRUE(processGone(first));
  pid_t second = servicePid();
  ASSERT_NE(second, 0);
  EXPECT_NE(second, first);
  EXPECT_TRUE(processGone(second));
}

TEST(XPCServiceLaunch, AServiceDyingMidRequestInterruptsAtOnce) {
  XPCScratch scratch;
  // Nothing but the service's end can answer the request: without the interruption the reply
  // would never come, so the default wait, generous for a loaded machine, shows it.
  expectRequestInterrupted(kTestServiceName, "die");
  // The next connection starts a new instance.
  EXPECT_NE(servicePid(), 0);
}

// The dying instance's listening socket is still open when its client has already seen the end:
// a connection made then waits in that socket's queue and is dropped unaccepted. It must reach a
// new instance as a connection made a moment later would.
TEST(XPCServiceLaunch, AConnectionTheDyingInstanceNeverTookReachesANewOne) {
  XPCScratch scratch;
  const pid_t dying = servicePid();
  ASSERT_NE(dying, 0);
  expectRequestInterrupted(kTestServiceName, "die-leaving-listener");
  // The service's socket is open and takes no connection until the next client waits on it.
  const pid_t next = servicePid();
  EXPECT_NE(next, 0);
  EXPECT_NE(next, dying);
}

TEST(XPCServiceLaunch, AnUnknownServiceGivesTheInvalidConnectionError) {
  XPCScratch scratch;
  EventLog events, replies;
  xpc_connection_t connection = xpc_connection_create("org.tabrix.test.NoSuchService", nullptr);
  xpc_connection_set_event_handler(connection, events.handler());
  xpc_connection_resume(connection);
  EXPECT_EQ(events.waitForNext(), XPC_ERROR_CONNECTION_INVALID);
  xpc_object_t request = makeRequest("pid");
  xpc_connection_send_message_with_reply(connection, request, nullptr, replies.handler());
  EXPECT_EQ(xpc_get_type(replies.waitForNext()), XPC_TYPE_ERROR);
  xpc_connection_cancel(connection);
  // The invalid-connection error came once.
  EXPECT_EQ(events.waitForNext(300ms), nullptr);
  xpc_release(request);
  xpc_release(connection);
}

// A process that forks a child which does not exec (a converter's interpreter) while it holds
// the start lock: once the holder lets go, the lock is free although the child keeps a copy of
// its descriptor, so that the next client does not wait for the child to end.
TEST(XPCServiceLaunch, TheStartLockIsFreeOnceLetGoWhileAForkedChildRuns) {
  XPCScratch scratch;
  std::filesystem::create_directories(scratch.serviceFolder());
  const std::string name = "org.tabrix.test.LockedService";
  pid_t child = -1;
  {
    tbx_xpc::ServiceLock lock(scratch.serviceFolder().string(), name);
    ASSERT_TRUE(lock.held());
    child = fork();
    if (child == 0) {
      pause();
      _exit(0);
    }
    ASSERT_GT(child, 0);
  }
  const std::string path = tbx_xpc::serviceLockPath(scratch.serviceFolder().string(), name);
  const int probe = open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(probe, 0);
  EXPECT_EQ(flock(probe, LOCK_EX | LOCK_NB), 0) << "the forked child keeps the lock";
  close(probe);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

} // namespace
