#include "run/console_guard.h"

#include <optional>
#include <string>
#include <vector>

#include "host/host_files.h"
#include "platform/file_identity.h"
#include "run/run_context.h"
#include "run/run_reporter.h"

namespace quorix {
namespace {

// The path of the host file that `identity` is, or none.
std::optional<std::string> hostFileOf(Env& env, const HostFiles& host, const FileIdentity& identity) {
  for (const std::string& path : hostFilePaths(host)) {
    FileIdentity candidate;
    if (env.identify(path, candidate).ok() && candidate.exists && sameIdentity(candidate, identity)) return path;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ExitCode> refuseConsoleOntoHostFile(RunContext& run) {
  // Where the host files are depends on ZUMEK only: known before the
  // options are read, and before any line is written.
  const HostFiles host = locateHostFiles(run.env);
  std::optional<std::string> intoOut;
  std::optional<std::string> intoErr;
  for (const InheritedFile& file : run.env.inheritedFiles()) {
    if (file.descriptor == 1 && !intoOut) intoOut = hostFileOf(run.env, host, file.identity);
    if (file.descriptor == 2 && !intoErr) intoErr = hostFileOf(run.env, host, file.identity);
  }
  if (!intoOut && !intoErr) return std::nullopt;
  if (intoOut && !intoErr) run.reporter.consoleOntoHostFile(true, *intoOut);
  if (intoErr && !intoOut) run.reporter.consoleOntoHostFile(false, *intoErr);
  return ExitCode::HostFileFailed;
}

}  // namespace quorix
