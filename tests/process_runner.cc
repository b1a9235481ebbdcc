/*
 * Starts a program with posix_spawn, waits for it and returns its exit code and both output
 * streams as text. The streams go to files in a temporary directory instead of pipes, so a child
 * that writes a lot cannot block while the parent waits. The child gets only the environment built
 * here and inherits nothing; a stopped clock preloads the library that haveFaketime() looks for.
 */
#include "process_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.h"

namespace quorix {
namespace {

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

// The search runs once per process, and an empty result is kept too.
const std::string& faketimeLibrary() {
  static const std::string library = findFaketime();
  return library;
}

}  // namespace

bool haveFaketime() { return !faketimeLibrary().empty(); }

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
  TempDir capture;
  std::string outPath = capture.path() + "/out";
  std::string errPath = capture.path() + "/err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!options.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.directory.c_str());

  std::map<std::string, std::string> env = options.env;
  // emplace() leaves a value the caller gave; the clock settings below overwrite theirs.
  env.emplace("PATH", "/usr/bin:/bin");
  env.emplace("TZ", "UTC");
  env.emplace("LANG", "C");
  if (options.frozenClock) {
    env["LD_PRELOAD"] = faketimeLibrary();
    env["FAKETIME"] = options.frozenAt.empty() ? kFrozenTime : options.frozenAt;
    env["FAKETIME_DONT_FAKE_MONOTONIC"] = "1";
    // AddressSanitizer stops a program whose runtime is not loaded first, and the preloaded
    // library comes before it.
    env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  }
  std::vector<std::string> envText;
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
  // The pointers lead into the strings of envText, so it must be complete before this loop and
  // outlive the spawn.
  std::vector<char*> envp;
  for (std::string& text : envText) envp.push_back(text.data());
  envp.push_back(nullptr);

  std::vector<std::string> argText = {program};
  argText.insert(argText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& text : argText) argv.push_back(text.data());
  argv.push_back(nullptr);

  ProcessResult result;
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gets the shell's code: signal 9 gives 137. Without a spawn the
    // code stays -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = readText(outPath);
  result.err = readText(errPath);
  return result;
}

}  // namespace quorix
