/*
 * Keeps a file system as a map from path to shared contents, with a separate set of directories.
 * open hands out MemoryFile handles that share the contents with the map, so removing or renaming
 * a name leaves open handles working on the same bytes. Names are compared as plain text. A file
 * can be created only where its parent is in `directories`, and nothing here adds to that set, so
 * the test fills it first.
 */
#include "memory_env.h"

#include <cerrno>
#include <cstring>

#include "platform/path.h"

namespace quorix {
namespace {

// The bytes of a file in memory, stored into directly: valid while the
// file keeps its length, as nothing else writes it meanwhile.
class MemoryRange final : public MappedRange {
 public:
  MemoryRange(uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t size() const override { return size_; }
  Status storePieces(const MappedPiece* pieces, size_t count) override {
    for (size_t i = 0; i < count; ++i) {
      // Written with a subtraction so that a huge offset plus size cannot wrap round. With 10
      // bytes, a piece of 3 at offset 8 fails, as 3 > 2. Pieces before the failing one are already
      // stored.
      if (pieces[i].offset > size_ || pieces[i].size > size_ - pieces[i].offset) return Status::systemError("", EINVAL);
      std::memcpy(data_ + pieces[i].offset, pieces[i].data, pieces[i].size);
    }
    return {};
  }
  Status release() override { return {}; }

 private:
  uint8_t* data_;
  size_t size_;
};

// An open handle: the bytes are shared with the map and other handles of the file, the position is
// its own.
class MemoryFile final : public File {
 public:
  MemoryFile(std::shared_ptr<std::string> data, bool append) : data_(std::move(data)), append_(append) {}
  Status read(void* out, size_t size, size_t& got) override {
    // A position at or past the end reads 0 bytes, which is the end of the file. With 10 bytes and
    // position 8, a read of 5 gets 2.
    got = pos_ < data_->size() ? std::min(size, data_->size() - pos_) : 0;
    std::memcpy(out, data_->data() + pos_, got);
    pos_ += got;
    return {};
  }
  Status write(const void* in, size_t size) override {
    // Found anew at every write, so bytes another handle has added meanwhile are not overwritten.
    if (append_) pos_ = data_->size();
    writeAt(pos_, in, size).ignore();  // never fails in memory
    // writeAt leaves the position alone, so it is moved here.
    pos_ += size;
    return {};
  }
  Status writeAt(uint64_t offset, const void* in, size_t size) override {
    // A gap is filled with zero bytes: 2 bytes written at offset 5 of a 3-byte file make it 7
    // long, with bytes 3 and 4 zero. Growing may move the storage, which would leave a MemoryRange
    // pointing at freed memory.
    if (data_->size() < offset + size) data_->resize(offset + size);
    std::memcpy(data_->data() + offset, in, size);
    return {};
  }
  Status seek(int64_t offset, Whence whence, uint64_t& position) override {
    int64_t base = whence == Whence::Start     ? 0
                   : whence == Whence::Current ? static_cast<int64_t>(pos_)
                                               : static_cast<int64_t>(data_->size());
    // A refused seek leaves the position as it was. Going past the end is allowed, and the file
    // grows only when something is written there.
    if (base + offset < 0) return Status::systemError("", EINVAL);
    pos_ = static_cast<size_t>(base + offset);
    position = pos_;
    return {};
  }
  Status sync() override { return {}; }
  Status mapShared(uint64_t offset, size_t size, std::unique_ptr<MappedRange>& range) override {
    range.reset();
    if (offset >= data_->size() || size == 0) return Status::systemError("", EINVAL);
    // Cut at the end of the file: 10 bytes asked for at offset 96 of 100 give a range of 4. A
    // mapping never lengthens the file.
    size = std::min<size_t>(size, data_->size() - offset);
    range = std::make_unique<MemoryRange>(reinterpret_cast<uint8_t*>(data_->data()) + offset, size);
    return {};
  }
  Status truncate() override {
    // Empties the shared contents, so other handles and linked names see the file empty too.
    data_->clear();
    pos_ = 0;
    return {};
  }
  bool regular() override { return true; }
  // As MemoryEnv::identify tells the file: by its contents' place.
  Status identity(FileIdentity& identity) override {
    identity = FileIdentity();
    identity.kind = NameKind::Regular;
    identity.exists = identity.regular = true;
    identity.index = reinterpret_cast<uintptr_t>(data_.get());
    identity.links = 1;
    return {};
  }
  Status close() override { return {}; }

 private:
  std::shared_ptr<std::string> data_;
  bool append_;
  size_t pos_ = 0;
};

// The directory of a name, as the platform writes paths.
std::string parentOf(const std::string& path) { return parentDirectory(path); }

}  // namespace

// One process and no other: share modes, DenyAllWait's lock included,
// have nobody to keep out.
Status MemoryEnv::open(const std::string& path, OpenMode mode, Share, std::unique_ptr<File>& file) {
  // A failed open thus leaves no file from an earlier call in the caller's hands.
  file.reset();
  // A directory is no file to open, as on the disk.
  if (directories.count(path)) return Status::systemError(path, EISDIR);
  auto it = files.find(path);
  bool found = it != files.end();
  switch (mode) {
    case OpenMode::Read:
    case OpenMode::ReadWrite:
      if (!found) return Status::systemError(path, ENOENT);
      file = std::make_unique<MemoryFile>(it->second, false);
      return {};
    case OpenMode::CreateNew:
      if (found) return Status::systemError(path, EEXIST);
      [[fallthrough]];
    case OpenMode::Create:
    case OpenMode::Append:
    case OpenMode::CreateOrKeep:
    case OpenMode::CreateOrKeepNoLink: {
      if (!directories.count(parentOf(path))) return Status::systemError(path, ENOENT);
      if (!found || mode == OpenMode::Create) {
        // Create puts fresh contents under the name instead of clearing the old ones, so handles
        // opened earlier keep what they had. The other modes reach this only for a name not there
        // yet.
        files[path] = std::make_shared<std::string>();
      }
      file = std::make_unique<MemoryFile>(files[path], mode == OpenMode::Append);
      return {};
    }
  }
  return Status::systemError(path, EINVAL);
}

// The names of the files in `directory` that `wanted` takes.
Status MemoryEnv::namesOfFiles(const std::string& directory, const std::function<bool(const std::string&)>& wanted,
                               std::vector<std::string>& names) const {
  names.clear();
  if (!directories.count(directory)) return Status::systemError(directory, ENOENT);
  for (const auto& [path, data] : files) {
    // Only direct children count: a file in a subdirectory has that subdirectory as its parent.
    if (parentOf(path) != directory) continue;
    // The 1 is the separator: "/d/x.lst" in "/d" gives "x.lst". The map is ordered, so names come
    // out sorted.
    std::string name = path.substr(directory.size() + 1);
    if (wanted(name)) names.push_back(name);
  }
  return {};
}

Status MemoryEnv::listFiles(const std::string& directory, std::string_view pattern, std::vector<std::string>& names) {
  // Names starting with a dot are left out here, while listByPrefix returns them.
  return namesOfFiles(
      directory, [pattern](const std::string& name) { return name[0] != '.' && fileNameMatches(pattern, name); },
      names);
}

Status MemoryEnv::listByPrefix(const std::string& directory, std::string_view prefix, std::vector<std::string>& names) {
  // A name shorter than the prefix does not match, and an empty prefix takes every name.
  return namesOfFiles(
      directory, [prefix](const std::string& name) { return name.compare(0, prefix.size(), prefix) == 0; }, names);
}

Status MemoryEnv::listDirectories(const std::string& directory, std::vector<std::string>& names) {
  names.clear();
  if (!directories.count(directory)) return Status::systemError(directory, ENOENT);
  for (const std::string& path : directories) {
    // The first test keeps a directory out of its own list, should its parent be given as itself.
    if (path != directory && parentOf(path) == directory) names.push_back(path.substr(directory.size() + 1));
  }
  return {};
}

Status MemoryEnv::exists(const std::string& path) {
  return files.count(path) || directories.count(path) ? Status() : Status::systemError(path, ENOENT);
}

Status MemoryEnv::linkNoReplace(const std::string& from, const std::string& to) {
  // An existing target is reported first, even when the source is missing too.
  if (files.count(to)) return Status::systemError(to, EEXIST);
  auto it = files.find(from);
  if (it == files.end() || !directories.count(parentOf(to))) return Status::systemError(from, ENOENT);
  // Both names now share one contents, so a write through either shows in the other.
  files[to] = it->second;
  return {};
}

Status MemoryEnv::renameReplace(const std::string& from, const std::string& to) {
  auto it = files.find(from);
  if (it == files.end() || !directories.count(parentOf(to))) return Status::systemError(from, ENOENT);
  // Held before the erase, which destroys the map's entry. Renaming a file to its own name
  // therefore just puts it back.
  std::shared_ptr<std::string> data = it->second;
  files.erase(it);
  files[to] = data;
  return {};
}

Status MemoryEnv::remove(const std::string& path) {
  // Takes away the name of a file only. The contents last while another name or an open handle
  // holds them, and a directory's path gives ENOENT.
  return files.erase(path) ? Status() : Status::systemError(path, ENOENT);
}

}  // namespace quorix
