// An Env kept in memory, for the fuzz targets and the unit tests where the
// disk is not the point: files in a map, a fixed clock and a console that
// records. Fast enough for many thousand runs a second, and nothing
// touches the disk. It keeps the platform's contract as far as one
// process without locks can (tests/platform/env_contract_test.cc holds it
// to the same promises as the real platform files).
#pragma once

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/env.h"
#include "test_support.h"

namespace quorix {

class MemoryEnv : public Env {
 public:
  std::map<std::string, std::shared_ptr<std::string>> files;
  std::set<std::string> directories;
  FakeClock fakeClock;
  CapturingConsole capture;

  Status open(const std::string& path, OpenMode mode, Share share, std::unique_ptr<File>& file) override;
  Status listFiles(const std::string& directory, std::string_view pattern, std::vector<std::string>& names) override;
  Status listDirectories(const std::string& directory, std::vector<std::string>& names) override;
  Status exists(const std::string& path) override;
  Status linkNoReplace(const std::string& from, const std::string& to) override;
  Status renameReplace(const std::string& from, const std::string& to) override;
  Status remove(const std::string& path) override;
  Status nameKind(const std::string& path, NameKind& kind) override {
    kind = files.count(path) ? NameKind::Regular : directories.count(path) ? NameKind::Directory : NameKind::Missing;
    return {};
  }
  // Files are told apart by their contents' place in memory; a name not
  // there by its text.
  Status identify(const std::string& path, FileIdentity& identity) override {
    identity = FileIdentity();
    auto it = files.find(path);
    if (it != files.end()) {
      identity.kind = NameKind::Regular;
      identity.exists = identity.regular = true;
      identity.index = reinterpret_cast<uintptr_t>(it->second.get());
      identity.links = 1;
      return {};
    }
    if (directories.count(path)) {
      identity.kind = NameKind::Directory;
      identity.exists = true;
      identity.volume = 1;
      identity.index = std::hash<std::string>()(path);
      return {};
    }
    identity.placed = true;
    identity.name = path;
    return {};
  }
  std::vector<InheritedFile> inheritedFiles() override { return {}; }
  uint64_t randomBits() override { return 0x5eed; }
  void setLockWait(uint32_t) override {}
  Status syncDirectory(const std::string& directory) override {
    return directories.count(directory) ? Status() : Status::systemError(directory, ENOENT);
  }
  void notePendingTemporary(const std::string&) override {}
  void forgetPendingTemporary(const std::string&) override {}
  std::optional<std::string> variable(const char*) override { return std::nullopt; }
  std::string processTag() override { return "fuzz"; }
  std::string machineName() override { return "fuzzhost"; }
  int standardStreamOf(const std::string&) override { return -1; }
  Status openConsoleStream(int, std::unique_ptr<File>& file) override {
    file.reset();
    return Status::systemError("console", ENOTSUP);
  }
  // A memory file system gives no locks.
  Status createLeased(const std::string& path, std::unique_ptr<File>& file, std::unique_ptr<File>& lease) override {
    lease.reset();
    return open(path, OpenMode::CreateNew, Share::Any, file);
  }
  Status takeLease(const std::string& path, std::unique_ptr<File>& lease) override {
    lease.reset();
    return Status::systemError(path, files.count(path) ? ENOLCK : ENOENT);
  }
  bool leaseHeld(const std::string&) override { return false; }
  Status listByPrefix(const std::string& directory, std::string_view prefix, std::vector<std::string>& names) override;
  std::string programPath() override { return ""; }
  Clock& clock() override { return fakeClock; }
  Console& console() override { return capture; }

  std::string text(const std::string& path) const {
    auto it = files.find(path);
    return it == files.end() ? std::string() : *it->second;
  }

 private:
  Status namesOfFiles(const std::string& directory, const std::function<bool(const std::string&)>& wanted,
                      std::vector<std::string>& names) const;
};

}  // namespace quorix
