#include "host/output_guard.h"

#include <cerrno>

namespace quorix {
namespace {

const char* whatText(Guarded what) {
  switch (what) {
    case Guarded::HostFile: return "a host file";
    case Guarded::OptionFile: return "the option file";
    case Guarded::ReportFile: return "the report file";
    case Guarded::DataFile: return "a data file";
    case Guarded::StandardStream: return "a standard stream's file";
    case Guarded::InheritedFile: return "a file the run was started with open";
  }
  return "";
}

const char* outputText(OutputKind output) {
  switch (output) {
    case OutputKind::Report: return "a report file";
    case OutputKind::DataFile: return "a data file";
    case OutputKind::StateFile: return "a state file";
  }
  return "";
}

// The report named as standard output's or the error stream's file is
// written through that stream, never opened anew: the caller routes it.
bool routedByCaller(OutputKind output, Guarded what, int descriptor) {
  return output == OutputKind::Report && what == Guarded::StandardStream && (descriptor == 1 || descriptor == 2);
}

}  // namespace

void OutputGuard::protect(const std::string& path, Guarded what) {
  if (!path.empty()) entries_.push_back({path, what, FileIdentity(), -1});
}

void OutputGuard::protectInherited() {
  for (const InheritedFile& file : env_.inheritedFiles()) {
    const Guarded what = file.descriptor <= 2 ? Guarded::StandardStream : Guarded::InheritedFile;
    entries_.push_back({std::string(), what, file.identity, file.descriptor});
  }
}

Status OutputGuard::allow(const std::string& path, OutputKind output) const {
  FileIdentity candidate;
  if (Status looked = env_.identify(path, candidate); !looked.ok()) return looked;
  return check(path, candidate, output, true);
}

Status OutputGuard::allowOpened(const std::string& path, File& file, OutputKind output) const {
  FileIdentity opened;
  if (Status looked = file.identity(opened); !looked.ok()) return looked.on(path);
  return check(path, opened, output, false);
}

Status OutputGuard::check(const std::string& path, const FileIdentity& candidate, OutputKind output,
                          bool byName) const {
  for (const Entry& entry : entries_) {
    FileIdentity identity = entry.identity;
    if (!entry.path.empty()) {
      if (Status looked = env_.identify(entry.path, identity); !looked.ok()) return looked;
    }
    if (!sameIdentity(candidate, identity)) continue;
    if (!entry.path.empty() && output == OutputKind::StateFile && entry.what == Guarded::HostFile) continue;
    if (byName && entry.path.empty() && routedByCaller(output, entry.what, entry.descriptor)) continue;
    if (entry.what == Guarded::DataFile && output == OutputKind::DataFile) {
      return Status::failure(path, "is named for two data files");
    }
    return Status::failure(path, std::string("is ") + whatText(entry.what) + ", not " + outputText(output));
  }
  // A file that a running program holds under its lock (another run's
  // temporary file, a message being composed) is its, whatever its name.
  // Asked of a name only: the look opens and closes the file, and a close
  // of a file this run holds open under its lock would give up that lock.
  if (byName && candidate.exists && candidate.regular && env_.leaseHeld(path)) {
    return Status::failure(path, std::string("is held by a running program, not ") + outputText(output));
  }
  return {};
}

Status OutputGuard::allowStateFile(const std::string& path) const {
  FileIdentity identity;
  if (Status looked = env_.identify(path, identity); !looked.ok()) return looked;
  if (identity.kind == NameKind::Link) return Status::failure(path, "is a symbolic link");
  if (identity.kind == NameKind::Directory) return Status::systemError(path, EISDIR);
  if (identity.exists && !identity.regular) return Status::failure(path, File::kNotRegularText);
  if (identity.exists && identity.links > 1) return Status::failure(path, "has other names (hard links)");
  return allow(path, OutputKind::StateFile);
}

}  // namespace quorix
