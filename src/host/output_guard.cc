#include "host/output_guard.h"

#include <chrono>
#include <thread>

#include "common/text.h"
#include "platform/path.h"

namespace quorix {
namespace {

// Whether a running program holds the file at `path` under its lock, and
// goes on holding it. A run that publishes a file renames its temporary
// file over the name and lets the file's lock go a moment later: a look in
// between would take the file just published (a data file that runs at
// once each replace) for one being composed. So a held lock is looked at
// again for a while (half a second at most) before it counts.
bool heldByAnother(Env& env, const std::string& path) {
  constexpr int kLooks = 50;
  constexpr auto kPause = std::chrono::milliseconds(10);
  for (int look = 1;; ++look) {
    if (!env.leaseHeld(path)) return false;
    if (look == kLooks) return true;
    std::this_thread::sleep_for(kPause);
  }
}

const char* whatText(Guarded what) {
  switch (what) {
    case Guarded::HostFile: return "a host file";
    case Guarded::OptionFile: return "the option file";
    case Guarded::ReportFile: return "the report file";
    case Guarded::DataFile: return "a data file";
    case Guarded::StandardStream: return "a standard stream's file";
    case Guarded::InheritedFile: return "a file the run was started with open";
    case Guarded::Mail: return "mail of the host's tosser";
  }
  return "";
}

const char* outputText(OutputKind output) {
  switch (output) {
    case OutputKind::Report: return "a report file";
    case OutputKind::DataFile: return "a data file";
    case OutputKind::StateFile: return "a state file";
    case OutputKind::StreamData: return "a data file";
  }
  return "";
}

// The report named as standard output's or the error stream's file is
// written through that stream, never opened anew: the caller routes it.
// Data through standard output is the stream's own: the files behind the
// descriptors the run was given are where it goes, not files it replaces.
bool routedByCaller(OutputKind output, Guarded what, int descriptor, bool byName) {
  if (output == OutputKind::StreamData) return what == Guarded::StandardStream || what == Guarded::InheritedFile;
  return byName && output == OutputKind::Report && what == Guarded::StandardStream &&
         (descriptor == 1 || descriptor == 2);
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

Status OutputGuard::protectMail(const std::string& directory, const std::string& suffix) {
  if (directory.empty()) return {};
  FileIdentity place;
  if (Status looked = env_.identify(directory, place); !looked.ok()) return looked;
  if (!place.exists || place.regular) return {};
  mail_.push_back({place, suffix});
  return protectListed(directory, "*" + suffix, Guarded::Mail);
}

Status OutputGuard::protectListed(const std::string& directory, std::string_view pattern, Guarded what) {
  std::vector<std::string> names;
  if (Status listed = env_.listFiles(directory, pattern, names); !listed.ok()) return listed;
  for (const std::string& name : names) {
    FileIdentity identity;
    if (Status looked = env_.identify(joinPath(directory, name), identity); !looked.ok()) return looked;
    if (identity.exists) entries_.push_back({std::string(), what, identity, -1});
  }
  return {};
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
  if (!refused_.ok()) return refused_;
  for (const Entry& entry : entries_) {
    FileIdentity identity = entry.identity;
    if (!entry.path.empty()) {
      if (Status looked = env_.identify(entry.path, identity); !looked.ok()) return looked;
    }
    if (!sameIdentity(candidate, identity)) continue;
    if (!entry.path.empty() && output == OutputKind::StateFile && entry.what == Guarded::HostFile) continue;
    if (entry.path.empty() && routedByCaller(output, entry.what, entry.descriptor, byName)) continue;
    if (entry.what == Guarded::DataFile && (output == OutputKind::DataFile || output == OutputKind::StreamData)) {
      return Status::failure(path, "is named for two data files");
    }
    return Status::failure(path, std::string("is ") + whatText(entry.what) + ", not " + outputText(output));
  }
  // A name still to be made in a mail directory, of mail's ending.
  for (const MailDirectory& mail : mail_) {
    if (candidate.exists || !candidate.placed || candidate.directoryVolume != mail.directory.volume ||
        candidate.directoryIndex != mail.directory.index || candidate.name.size() < mail.suffix.size()) {
      continue;
    }
    if (equalsIgnoringCase(std::string_view(candidate.name).substr(candidate.name.size() - mail.suffix.size()),
                           mail.suffix)) {
      return Status::failure(path, std::string("is ") + whatText(Guarded::Mail) + ", not " + outputText(output));
    }
  }
  // A file that a running program holds under its lock (another run's
  // temporary file, a message being composed) is its, whatever its name.
  // Asked of a name only: the look opens and closes the file, and a close
  // of a file this run holds open under its lock would give up that lock.
  // Not of a state file: the serial book and the netmail lock are held by
  // other runs as a matter of course, while they take serials or numbers.
  if (byName && output != OutputKind::StateFile && candidate.exists && candidate.regular && heldByAnother(env_, path)) {
    return Status::failure(path, std::string("is held by a running program, not ") + outputText(output));
  }
  return {};
}

Status OutputGuard::allowStateFile(const std::string& path) const {
  FileIdentity identity;
  if (Status looked = env_.identify(path, identity); !looked.ok()) return looked;
  if (identity.kind == NameKind::Link) return Status::failure(path, "is a symbolic link");
  if (identity.kind == NameKind::Directory) return Status::directoryNotFile(path);
  if (identity.exists && !identity.regular) return Status::failure(path, File::kNotRegularText);
  if (identity.exists && identity.links > 1) return Status::failure(path, "has other names (hard links)");
  return allow(path, OutputKind::StateFile);
}

}  // namespace quorix
