// An Env that hands every call to another one, for test doubles that
// change a few operations and keep the rest of the real system.
#pragma once

#include "platform/env.h"

namespace quorix {

// Passes each call to target_ with its arguments, and hands the output parameters and the Status
// back as the target left them. A test double derives from it and overrides the operations it
// changes, calling target() where it still needs the real one. Forwarding runs one way: calls the
// target makes on itself stay inside the target and do not reach the double's overrides.
// MemoryEnv::createLeased, for example, calls its own open, which an override of open here would
// not see.
class EnvWrapper : public Env {
 public:
  // The target is borrowed, not owned, so it must outlive the wrapper.
  explicit EnvWrapper(Env& target) : target_(target) {}
  Env& target() { return target_; }

  // The File that comes back is the target's own, so its reads and writes bypass the wrapper. A
  // double that changes those must replace `file` with its own File after this call.
  Status open(const std::string& path, OpenMode mode, Share share, std::unique_ptr<File>& file) override {
    return target_.open(path, mode, share, file);
  }
  Status listFiles(const std::string& directory, std::string_view pattern, std::vector<std::string>& names) override {
    return target_.listFiles(directory, pattern, names);
  }
  Status listDirectories(const std::string& directory, std::vector<std::string>& names) override {
    return target_.listDirectories(directory, names);
  }
  Status exists(const std::string& path) override { return target_.exists(path); }
  Status linkNoReplace(const std::string& from, const std::string& to) override {
    return target_.linkNoReplace(from, to);
  }
  Status renameReplace(const std::string& from, const std::string& to) override {
    return target_.renameReplace(from, to);
  }
  void dropCachedPages(const std::string& path) override { target_.dropCachedPages(path); }
  Status remove(const std::string& path) override { return target_.remove(path); }
  Status syncDirectory(const std::string& directory) override { return target_.syncDirectory(directory); }
  void notePendingTemporary(const std::string& path) override { target_.notePendingTemporary(path); }
  void forgetPendingTemporary(const std::string& path) override { target_.forgetPendingTemporary(path); }
  int standardStreamOf(const std::string& path) override { return target_.standardStreamOf(path); }
  Status openConsoleStream(int which, std::unique_ptr<File>& file) override {
    return target_.openConsoleStream(which, file);
  }
  Status nameKind(const std::string& path, NameKind& kind) override { return target_.nameKind(path, kind); }
  Status identify(const std::string& path, FileIdentity& identity) override { return target_.identify(path, identity); }
  std::vector<InheritedFile> inheritedFiles() override { return target_.inheritedFiles(); }
  uint64_t randomBits() override { return target_.randomBits(); }
  void setLockWait(uint32_t milliseconds) override { target_.setLockWait(milliseconds); }
  std::optional<std::string> variable(const char* name) override { return target_.variable(name); }
  std::string processTag() override { return target_.processTag(); }
  std::string machineName() override { return target_.machineName(); }
  // Forwarded whole rather than built from open and takeLease, so a double that makes opens fail
  // must override this as well.
  Status createLeased(const std::string& path, std::unique_ptr<File>& file, std::unique_ptr<File>& lease) override {
    return target_.createLeased(path, file, lease);
  }
  Status takeLease(const std::string& path, std::unique_ptr<File>& lease) override {
    return target_.takeLease(path, lease);
  }
  bool leaseHeld(const std::string& path) override { return target_.leaseHeld(path); }
  Status listByPrefix(const std::string& directory, std::string_view prefix, std::vector<std::string>& names) override {
    return target_.listByPrefix(directory, prefix, names);
  }
  std::string programPath() override { return target_.programPath(); }
  // This is the target's own clock, so a time set on it is seen through the wrapper too.
  Clock& clock() override { return target_.clock(); }
  Console& console() override { return target_.console(); }

 private:
  Env& target_;
};

}  // namespace quorix
