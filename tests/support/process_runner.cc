#include "process_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "test_support.h"

namespace quorix {
namespace {

// libfaketime gives each process it is loaded into a shared memory object
// and a semaphore named after the process id (/dev/shm/faketime_shm_PID,
// sem.faketime_sem_PID), created exclusively and removed when the process
// exits. A child killed by a test leaves them behind, and a later child
// that gets the same process id then fails to start ("shm_open failed:
// File exists"). So the runner removes a child's leftovers once the child
// has ended but before it is reaped (its id cannot be reused before), and,
// once a test process, those of every process id no longer alive.
void removeFaketimeLeftovers(pid_t pid) {
  const std::string id = std::to_string(pid);
  ::unlink(("/dev/shm/faketime_shm_" + id).c_str());
  ::unlink(("/dev/shm/sem.faketime_sem_" + id).c_str());
}

void removeStaleFaketimeLeftovers() {
  static std::once_flag once;
  std::call_once(once, [] {
    DIR* directory = ::opendir("/dev/shm");
    if (directory == nullptr) return;
    while (const dirent* entry = ::readdir(directory)) {
      const char* name = entry->d_name;
      const char* digits = nullptr;
      for (const char* prefix : {"faketime_shm_", "sem.faketime_sem_"}) {
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0) digits = name + std::strlen(prefix);
      }
      if (digits == nullptr || *digits == '\0') continue;
      char* end = nullptr;
      const long pid = std::strtol(digits, &end, 10);
      if (*end != '\0' || pid <= 0) continue;
      if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) ::unlinkat(::dirfd(directory), name, 0);
    }
    ::closedir(directory);
  });
}

// Waits for the child to end (or only looks, with WNOHANG), removes its
// libfaketime leftovers and reaps it: the child's pid when it ended, 0
// when it still runs, -1 on an error.
pid_t reapChild(pid_t pid, int* status, int flags) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | flags) != 0) return -1;
  if (info.si_pid != pid) return 0;
  removeFaketimeLeftovers(pid);
  return ::waitpid(pid, status, 0);
}

// Where Debian and other systems install libfaketime: the multiarch
// directory of this build's architecture first.
std::string findFaketime() {
  const std::string architecture = QUORIX_LIBRARY_ARCHITECTURE;
  std::vector<std::string> directories;
  if (!architecture.empty()) directories.push_back("/usr/lib/" + architecture + "/faketime");
  for (const char* directory : {"/usr/lib/faketime", "/usr/lib64/faketime", "/usr/local/lib/faketime"}) {
    directories.push_back(directory);
  }
  for (const std::string& directory : directories) {
    const std::string library = directory + "/libfaketime.so.1";
    if (::access(library.c_str(), R_OK) == 0) return library;
  }
  return "";
}

const std::string& faketimeLibrary() {
  static const std::string library = findFaketime();
  return library;
}

}  // namespace

bool haveFaketime() { return !faketimeLibrary().empty(); }

RunningProcess::RunningProcess(const std::string& program, const std::vector<std::string>& args,
                               const ProcessOptions& options)
    : capture_(std::make_unique<TempDir>()), timeoutSeconds_(options.timeoutSeconds) {
  std::string outPath = capture_->path() + "/out";
  std::string errPath = capture_->path() + "/err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  int pipeEnds[2] = {-1, -1};
  if (options.outputToClosedPipe && ::pipe2(pipeEnds, O_CLOEXEC) == 0) {
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (int fd : options.closedDescriptors) posix_spawn_file_actions_addclose(&actions, fd);
  if (!options.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.directory.c_str());
  // The reader of a closed pipe is gone before the child writes.
  if (pipeEnds[0] >= 0) ::close(pipeEnds[0]);

  std::map<std::string, std::string> env = options.env;
  env.emplace("PATH", "/usr/bin:/bin");
  env.emplace("TZ", "UTC");
  env.emplace("LANG", "C");
  if (options.frozenClock) {
    removeStaleFaketimeLeftovers();
    // Beside a preload library of the test's own (the fault shim).
    env["LD_PRELOAD"] = env.count("LD_PRELOAD") ? env["LD_PRELOAD"] + ":" + faketimeLibrary() : faketimeLibrary();
    env["FAKETIME"] = options.frozenAt.empty() ? kFrozenTime : options.frozenAt;
    env["FAKETIME_DONT_FAKE_MONOTONIC"] = "1";
    // Files keep their own times: a stopped clock would make every file
    // one of this instant, and the sweep of temporary files looks at their
    // age.
    env["NO_FAKE_STAT"] = "1";
    env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  }
  std::vector<std::string> envText;
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& text : envText) envp.push_back(text.data());
  envp.push_back(nullptr);

  std::vector<std::string> argText = {program};
  argText.insert(argText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& text : argText) argv.push_back(text.data());
  argv.push_back(nullptr);

  // The child starts with the default signal actions and none blocked,
  // whatever the test runner has set.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t handled;
  sigemptyset(&handled);
  for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&handled, signal);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &handled);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  if (posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
}

RunningProcess::~RunningProcess() {
  if (!finished_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    reapChild(pid_, nullptr, 0);
  }
}

ProcessResult RunningProcess::finish() {
  if (finished_) return result_;
  finished_ = true;
  if (pid_ > 0) {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds_);
    for (;;) {
      pid_t done = reapChild(pid_, &status, WNOHANG);
      if (done == pid_) break;
      if (done < 0) return result_;
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        reapChild(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    result_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  result_.out = readText(capture_->path() + "/out");
  result_.err = readText(capture_->path() + "/err");
  return result_;
}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
  return RunningProcess(program, args, options).finish();
}

}  // namespace quorix
