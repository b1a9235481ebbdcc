// The registry of what quorix must never write, and the one guard that every
// open for writing asks. Protected are the host's files (zumek.cf, zumek.nd
// and the state files quorix keeps beside them), every option file the run
// names, the report file, each data file, and the files behind every
// descriptor the process was started with. Files are compared by identity
// (platform/file_identity.h), never by how they are spelled: a link, a hard
// link, "../", /proc/self/fd/N or a Windows short name all lead to the file
// they name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace quorix {

// What a protected file is to the run.
enum class Guarded {
  HostFile,        // zumek.cf, zumek.nd, quorix.ser, quorix.lck, quorix.db (-wal, -shm, .lck)
  OptionFile,      // named with -@, read or not
  ReportFile,      // the report of this run
  DataFile,        // a --csv, --json or --html file of this run
  StandardStream,  // behind standard input, output or the error stream
  InheritedFile,   // behind another descriptor the run was started with
  Mail,            // a message or packet in the host's netmail or packet directory
};

// What is about to be written.
enum class OutputKind {
  Report,     // the report file, opened and emptied or appended to
  DataFile,   // replaced by a rename
  StateFile,  // the serial book or the netmail lock, written in place
  // A data file written through standard output (--json=-): the file the
  // stream is redirected to, which must be none of the run's protected
  // files; the standard streams and inherited files are the caller's.
  StreamData,
};

class OutputGuard {
 public:
  explicit OutputGuard(Env& env) : env_(env) {}

  // Adds `path` to the files no output may be. Looked at when an output is
  // checked, so a file made later (a first serial book) is known by what
  // it is then.
  void protect(const std::string& path, Guarded what);
  // Adds the files behind the descriptors the process was started with.
  void protectInherited();
  // Adds the mail of a directory the host's tosser reads: every file there
  // whose name ends in `suffix` (".msg", ".pkt"; letters of any case), now
  // or to be made. A report or data file of such a name would replace mail
  // not yet sent, or be taken for mail (the tosser's high-water mark in
  // 1.msg among it). A directory that is not there holds none; the
  // failure of one that cannot be listed is returned.
  Status protectMail(const std::string& directory, const std::string& suffix);
  // Adds the files of `directory` whose names match `pattern` now (the
  // histories set aside beside quorix.db, whose bytes are kept for the
  // sysop). The failure of a directory that cannot be listed is returned.
  Status protectListed(const std::string& directory, std::string_view pattern, Guarded what);
  // Every output is refused with `why` from now on: what must not be
  // written could not be told (a mail directory that failed to list).
  void refuseAll(const Status& why) { refused_ = why; }

  // Success when `path` may be written as `output`; else why not, told of
  // `path`. A name that cannot be looked at is a failure: it cannot be told
  // from a protected file. The report is not refused for being the file of
  // standard output or the error stream: it is written through that
  // stream (see the run driver).
  Status allow(const std::string& path, OutputKind output) const;

  // Success when the file just opened by `path` for `output` may be
  // written: the file itself is asked, as the name may have come to lead to
  // another one since it was allowed (a link renamed over it while a lock
  // was waited for). Being a standard stream's file is a refusal here: that
  // file was opened anew, not reached through its stream; for StreamData,
  // `file` is standard output's stream itself, and the files it may not be
  // are the named ones and the mail.
  Status allowOpened(const std::string& path, File& file, OutputKind output) const;

  // Success when the state file `path` may be written in place: missing,
  // or a regular file of one name that is no link and no other protected
  // file. Else why not, told of `path`.
  Status allowStateFile(const std::string& path) const;

 private:
  Status check(const std::string& path, const FileIdentity& candidate, OutputKind output, bool byName) const;

  struct Entry {
    std::string path;  // empty for an inherited file
    Guarded what;
    FileIdentity identity;  // an inherited file's, taken at start
    int descriptor;         // an inherited file's; -1 for a named one
  };
  // A mail directory, for the names still to be made in it.
  struct MailDirectory {
    FileIdentity directory;
    std::string suffix;
  };
  Env& env_;
  std::vector<Entry> entries_;
  std::vector<MailDirectory> mail_;
  Status refused_;
};

}  // namespace quorix
