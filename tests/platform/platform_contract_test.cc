// The promises of the platform layer, kept by whichever platform file the
// build took: posix_env.cc in the Linux tests, win32_env.cc in the Windows
// tests under wine. Sharing and locks against another program's handle,
// the directory search, the move into place without replacing, the clock's
// fields and the error numbers the callers rely on.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "platform/path.h"
#include "test_support.h"

namespace quorix {
namespace {

// Another program's open handle on a file, as the host mail processor
// would hold it: on Windows an open with write access, on POSIX an
// open-file-description write lock, which a lock of this process conflicts
// with just as another process's lock would.
class OtherProgram {
 public:
  explicit OtherProgram(const std::string& path, bool writing) {
#ifdef _WIN32
    DWORD access = writing ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    handle_ = ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    ok_ = handle_ != INVALID_HANDLE_VALUE;
#else
    fd_ = ::open(path.c_str(), writing ? O_RDWR : O_RDONLY);
    ok_ = fd_ >= 0;
    if (ok_ && writing) {
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      ok_ = ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
    }
#endif
  }
  ~OtherProgram() {
#ifdef _WIN32
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
#else
    if (fd_ >= 0) ::close(fd_);
#endif
  }
  // Whether the other program got what it asked for.
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
#ifdef _WIN32
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
};

// Makes a file hidden the way this system hides files.
std::string hiddenName(const std::string& directory, const std::string& name) {
#ifdef _WIN32
  std::string path = joinPath(directory, name);
  writeText(path, "hidden");
  ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
  return name;
#else
  writeText(joinPath(directory, "." + name), "hidden");
  return "." + name;
#endif
}

TEST(PlatformContract, DenyWriteKeepsOtherWritersOutAndLetsReadersIn) {
  TempDir dir;
  const std::string path = joinPath(dir.path(), "zumek.nd");
  writeText(path, "records");
  Env& env = systemEnv();
  {
    OtherProgram writer(path, true);
    ASSERT_TRUE(writer.ok());
    std::unique_ptr<File> denied;
    const Status deniedStatus = env.open(path, OpenMode::ReadWrite, Share::DenyWrite, denied);
    EXPECT_EQ(denied, nullptr);
    EXPECT_NE(deniedStatus.error(), 0);
    // Without a share restriction the open is not refused.
    EXPECT_NE(openFile(env, path, OpenMode::Read, Share::Any), nullptr);
  }
  std::unique_ptr<File> held = openFile(env, path, OpenMode::ReadWrite, Share::DenyWrite);
  ASSERT_NE(held, nullptr);
  EXPECT_FALSE(OtherProgram(path, true).ok());
  EXPECT_TRUE(OtherProgram(path, false).ok());
  // The holder itself writes and reads back.
  ASSERT_TRUE(held->writeAt(0, "R", 1).ok());
  uint64_t at = 0;
  ASSERT_TRUE(held->seek(0, Whence::Start, at).ok());
  char bytes[8] = {};
  size_t got = 0;
  ASSERT_TRUE(held->read(bytes, sizeof bytes, got).ok());
  EXPECT_EQ(std::string(bytes, got), "Records");
  ASSERT_TRUE(held->close().ok());
  EXPECT_TRUE(OtherProgram(path, true).ok());
}

TEST(PlatformContract, DenyAllIsRefusedAtOnceAndKeepsOthersOut) {
  // A reset's hold on the node file: refused, without waiting, while
  // another program holds the file; while held, no other program gets it.
  TempDir dir;
  const std::string path = joinPath(dir.path(), "zumek.nd");
  writeText(path, "records");
  Env& env = systemEnv();
  {
    OtherProgram writer(path, true);
    ASSERT_TRUE(writer.ok());
    std::unique_ptr<File> denied;
    const Status deniedStatus = env.open(path, OpenMode::ReadWrite, Share::DenyAll, denied);
    EXPECT_EQ(denied, nullptr);
    EXPECT_NE(deniedStatus.error(), 0);
  }
  {
    // A report of this process reading the node file keeps a reset of
    // another run out; here the report is the other side.
    std::unique_ptr<File> report = openFile(env, path, OpenMode::Read, Share::DenyWrite);
    ASSERT_NE(report, nullptr);
#ifdef _WIN32
    EXPECT_EQ(openStatus(env, path, OpenMode::ReadWrite, Share::DenyAll).error(), EACCES);
#endif
  }
  std::unique_ptr<File> held = openFile(env, path, OpenMode::ReadWrite, Share::DenyAll);
  ASSERT_NE(held, nullptr);
  EXPECT_FALSE(OtherProgram(path, true).ok());
#ifdef _WIN32
  // No sharing at all: not even a reader gets in.
  EXPECT_FALSE(OtherProgram(path, false).ok());
  EXPECT_EQ(openStatus(env, path, OpenMode::Read, Share::DenyWrite).error(), EACCES);
#endif
  ASSERT_TRUE(held->writeAt(0, "R", 1).ok());
  ASSERT_TRUE(held->close().ok());
  EXPECT_TRUE(OtherProgram(path, true).ok());
  EXPECT_EQ(readText(path), "Records");
}

TEST(PlatformContract, CreateOrKeepKeepsTheFileUntilTruncated) {
  // The report file's pattern: opened without emptying, locked, then cut.
  TempDir dir;
  Env& env = systemEnv();
  const std::string path = joinPath(dir.path(), "nodestat.lst");
  {
    std::unique_ptr<File> created = openFile(env, path, OpenMode::CreateOrKeep, Share::DenyAllWait);
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->regular());
    ASSERT_TRUE(created->write("another run's report", 20).ok());
  }
  std::unique_ptr<File> kept = openFile(env, path, OpenMode::CreateOrKeep, Share::DenyAllWait);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(readText(path), "another run's report");
  char bytes[32] = {};
  size_t got = 0;
  ASSERT_TRUE(kept->read(bytes, 7, got).ok());
  EXPECT_EQ(std::string(bytes, got), "another");
  ASSERT_TRUE(kept->truncate().ok());
  EXPECT_EQ(readText(path), "");
  uint64_t at = 0;
  ASSERT_TRUE(kept->seek(0, Whence::Start, at).ok());
  ASSERT_TRUE(kept->write("ours", 4).ok());
  ASSERT_TRUE(kept->seek(0, Whence::Start, at).ok());
  ASSERT_TRUE(kept->read(bytes, sizeof bytes, got).ok());
  EXPECT_EQ(std::string(bytes, got), "ours");
  ASSERT_TRUE(kept->close().ok());
  EXPECT_EQ(readText(path), "ours");
}

TEST(PlatformContract, DevicesAndPipesAreNoRegularFiles) {
  // Each opens at once, also a pipe nobody writes to, and says it is no
  // regular file; truncating one changes nothing.
  Env& env = systemEnv();
  TempDir dir;
  std::vector<std::string> others;
#ifdef _WIN32
  others = {"NUL", joinPath(dir.path(), "NUL")};
  const std::string pipe = "\\\\.\\pipe\\quorix-contract-" + std::to_string(::GetCurrentProcessId());
  HANDLE server = ::CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  others.push_back(pipe);
#else
  const std::string pipe = joinPath(dir.path(), "fifo");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  others = {"/dev/null", "/dev/zero", pipe};
#endif
  for (const std::string& path : others) {
    std::unique_ptr<File> opened = openFile(env, path, OpenMode::Read, Share::DenyWrite);
    ASSERT_NE(opened, nullptr) << path;
    EXPECT_FALSE(opened->regular()) << path;
    EXPECT_TRUE(opened->truncate().ok()) << path;
  }
#ifdef _WIN32
  ::CloseHandle(server);
  // The console, where there is one.
  std::unique_ptr<File> console = openFile(env, "CON", OpenMode::Read, Share::DenyWrite);
  if (console) {
    EXPECT_FALSE(console->regular());
  }
  // The report's open of the null device, for a report nobody posts.
  std::unique_ptr<File> report = openFile(env, "NUL", OpenMode::CreateOrKeep, Share::DenyAllWait);
  ASSERT_NE(report, nullptr);
  EXPECT_FALSE(report->regular());
  EXPECT_TRUE(report->truncate().ok());
  EXPECT_TRUE(report->write("report", 6).ok());
#endif
  const std::string plain = joinPath(dir.path(), "zumek.cf");
  writeText(plain, "config");
  std::unique_ptr<File> file = openFile(env, plain, OpenMode::Read, Share::DenyWrite);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->regular());
}

// A name is looked at as it stands, a symbolic link not followed; the
// files of the standard descriptors are known by their names.
TEST(PlatformContract, NamesAreToldWithoutFollowingLinks) {
  Env& env = systemEnv();
  TempDir dir;
  const std::string plain = joinPath(dir.path(), "page.html");
  writeText(plain, "page");
  auto kindOf = [&env](const std::string& path) {
    NameKind kind = NameKind::Regular;
    Status looked = env.nameKind(path, kind);
    EXPECT_TRUE(looked.ok()) << looked.line();
    return kind;
  };
  EXPECT_EQ(kindOf(plain), NameKind::Regular);
  EXPECT_EQ(kindOf(dir.path()), NameKind::Directory);
  EXPECT_EQ(kindOf(joinPath(dir.path(), "missing")), NameKind::Missing);
#ifdef _WIN32
  EXPECT_NE(kindOf("NUL"), NameKind::Regular);
#else
  EXPECT_EQ(kindOf("/dev/null"), NameKind::Other);
  const std::string link = joinPath(dir.path(), "link");
  ASSERT_EQ(::symlink(plain.c_str(), link.c_str()), 0);
  EXPECT_EQ(kindOf(link), NameKind::Link);
  ASSERT_EQ(::symlink("nowhere", (link + "2").c_str()), 0);
  EXPECT_EQ(kindOf(link + "2"), NameKind::Link);
#endif

  // Standard input taken from the file for a moment.
  EXPECT_EQ(env.standardStreamOf(plain), -1);
#ifdef _WIN32
  HANDLE file = ::CreateFileA(plain.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE saved = ::GetStdHandle(STD_INPUT_HANDLE);
  ::SetStdHandle(STD_INPUT_HANDLE, file);
  const int known = env.standardStreamOf(plain);
  ::SetStdHandle(STD_INPUT_HANDLE, saved);
  ::CloseHandle(file);
#else
  const int saved = ::dup(STDIN_FILENO);
  const int file = ::open(plain.c_str(), O_RDONLY);
  ASSERT_GE(file, 0);
  ::dup2(file, STDIN_FILENO);
  const int known = env.standardStreamOf(plain);
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  ::close(file);
#endif
  EXPECT_EQ(known, 0);
  EXPECT_EQ(env.standardStreamOf(joinPath(dir.path(), "missing")), -1);
}

// A lock file's open goes through no link: a link at the name, to a file
// or to none, fails the open and nothing is made or changed where it
// leads; a plain name is made or kept as CreateOrKeep does.
TEST(PlatformContract, CreateOrKeepNoLinkFollowsNoLink) {
  Env& env = systemEnv();
  TempDir dir;
  const std::string lock = joinPath(dir.path(), "quorix.lck");
  std::unique_ptr<File> file;
  ASSERT_TRUE(env.open(lock, OpenMode::CreateOrKeepNoLink, Share::DenyAllWait, file).ok());
  EXPECT_TRUE(file->regular());
  ASSERT_TRUE(file->close().ok());
#ifndef _WIN32
  const std::string kept = joinPath(dir.path(), "zumek.nd");
  writeText(kept, "records");
  const std::string nowhere = joinPath(dir.path(), "made-by-nobody");
  for (const std::string& target : {kept, nowhere}) {
    SCOPED_TRACE(target);
    const std::string link = joinPath(dir.path(), "quorix.db.lck");
    std::filesystem::remove(link);
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    for (Share share : {Share::Any, Share::DenyAllWait}) {
      const Status opened = env.open(link, OpenMode::CreateOrKeepNoLink, share, file);
      EXPECT_EQ(opened.error(), ELOOP) << opened.line();
      EXPECT_EQ(file, nullptr);
    }
  }
  EXPECT_EQ(readText(kept), "records");
  EXPECT_FALSE(fileExists(nowhere));
#endif
}

// Dropping what the system holds of a file leaves the file whole; a name
// that is no regular file (a pipe nobody writes to among them) is left at
// once, and a missing one is nothing to drop.
TEST(PlatformContract, DroppedPagesLeaveTheFileWhole) {
  Env& env = systemEnv();
  TempDir dir;
  const std::string data = joinPath(dir.path(), "nodes.json");
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "{\"node\":" + std::to_string(i) + "}\n";
  writeText(data, text);
  env.dropCachedPages(data);
  EXPECT_TRUE(readText(data) == text);
  env.dropCachedPages(dir.path());
  env.dropCachedPages(joinPath(dir.path(), "missing"));
#ifndef _WIN32
  const std::string pipe = joinPath(dir.path(), "fifo");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  env.dropCachedPages(pipe);
  const std::string link = joinPath(dir.path(), "link");
  ASSERT_EQ(::symlink(data.c_str(), link.c_str()), 0);
  env.dropCachedPages(link);
#endif
  EXPECT_TRUE(readText(data) == text);
}

TEST(PlatformContract, DirectorySync) {
  TempDir dir;
  Env& env = systemEnv();
  EXPECT_TRUE(env.syncDirectory(dir.path()).ok());
  EXPECT_EQ(env.syncDirectory(joinPath(dir.path(), "none")).error(), ENOENT);
}

// Pieces stored into a mapped stretch land at their offsets and change no
// other byte, more of them than one pass through the system takes; a
// piece beyond the stretch is refused. On Windows the stretch is stored in
// place by runs of pieces, each run read and written back under a lock.
TEST(PlatformContract, MappedPiecesChangeOnlyTheirBytes) {
  TempDir dir;
  Env& env = systemEnv();
  const std::string path = joinPath(dir.path(), "mapped");
  std::string before(3000 * 512 + 100, '\0');
  for (size_t i = 0; i < before.size(); ++i) before[i] = static_cast<char>(i * 7 + 3);
  writeText(path, before);
  std::unique_ptr<File> opened = openFile(env, path, OpenMode::ReadWrite, Share::DenyWrite);
  ASSERT_TRUE(opened);
  std::unique_ptr<MappedRange> range;
  Status mapped = opened->mapShared(512, before.size(), range);
  ASSERT_TRUE(mapped.ok()) << mapped.line();
  ASSERT_EQ(range->size(), before.size() - 512);
  std::vector<uint8_t> blocks(176, 0xA5);
  std::vector<MappedPiece> pieces;
  std::string expected = before;
  for (size_t r = 0; r + 1 < 3000; ++r) {
    pieces.push_back({r * 512 + 117, blocks.data(), blocks.size()});
    expected.replace(512 + r * 512 + 117, 176, 176, '\xA5');
  }
  ASSERT_TRUE(range->storePieces(pieces.data(), pieces.size()).ok());
  const MappedPiece beyond{range->size() - 10, blocks.data(), blocks.size()};
  EXPECT_FALSE(range->storePieces(&beyond, 1).ok());
  ASSERT_TRUE(range->release().ok());
  ASSERT_TRUE(opened->sync().ok());
  ASSERT_TRUE(opened->close().ok());
  EXPECT_TRUE(readText(path) == expected);
}

TEST(PlatformContract, OpenModesAndTheirErrors) {
  TempDir dir;
  Env& env = systemEnv();
  const std::string path = joinPath(dir.path(), "report");
  EXPECT_EQ(openStatus(env, path, OpenMode::Read, Share::Any).error(), ENOENT);
  EXPECT_EQ(openStatus(env, joinPath(joinPath(dir.path(), "none"), "x"), OpenMode::Create, Share::Any).error(), ENOENT);
  EXPECT_EQ(openStatus(env, dir.path(), OpenMode::Read, Share::DenyWrite).error(), EISDIR);
  {
    std::unique_ptr<File> created = openFile(env, path, OpenMode::Create, Share::Any);
    ASSERT_NE(created, nullptr);
    ASSERT_TRUE(created->write("first", 5).ok());
  }
  EXPECT_EQ(openStatus(env, path, OpenMode::CreateNew, Share::Any).error(), EEXIST);
  {
    // Append writes at the end even after reading from the start.
    std::unique_ptr<File> appended = openFile(env, path, OpenMode::Append, Share::Any);
    ASSERT_NE(appended, nullptr);
    char byte = 0;
    size_t got = 0;
    ASSERT_TRUE(appended->read(&byte, 1, got).ok());
    EXPECT_EQ(byte, 'f');
    ASSERT_TRUE(appended->write("+more", 5).ok());
    uint64_t end = 0;
    ASSERT_TRUE(appended->seek(0, Whence::Current, end).ok());
    EXPECT_EQ(end, 10u);
    ASSERT_TRUE(appended->sync().ok());
  }
  EXPECT_EQ(readText(path), "first+more");
  std::unique_ptr<File> emptied = openFile(env, path, OpenMode::Create, Share::Any);
  ASSERT_NE(emptied, nullptr);
  EXPECT_TRUE(emptied->close().ok());
  EXPECT_EQ(readText(path), "");
  EXPECT_TRUE(env.exists(path).ok());
  EXPECT_TRUE(env.exists(dir.path()).ok());
  EXPECT_EQ(env.exists(joinPath(dir.path(), "missing")).error(), ENOENT);
  // Who two names are: one file, two files, or a name that is not there
  // (no file, and no failure either).
  FileIdentity first;
  FileIdentity second;
  ASSERT_TRUE(env.identify(path, first).ok());
  EXPECT_TRUE(first.exists && first.regular);
  EXPECT_EQ(first.links, 1u);
  ASSERT_TRUE(env.identify(joinPath(dir.path(), "report"), second).ok());
  EXPECT_TRUE(sameIdentity(first, second));
  ASSERT_TRUE(env.identify(dir.path(), second).ok());
  EXPECT_EQ(second.kind, NameKind::Directory);
  EXPECT_FALSE(sameIdentity(first, second));
  for (const std::string& missing : {joinPath(dir.path(), "missing"), joinPath(path, "below")}) {
    Status looked = env.identify(missing, second);
    EXPECT_TRUE(looked.ok()) << looked.line();
    EXPECT_FALSE(second.exists) << missing;
    EXPECT_FALSE(sameIdentity(first, second)) << missing;
  }
}

// The names a search gives; the search itself must succeed.
std::vector<std::string> namesIn(Env& env, const std::string& directory, std::string_view pattern) {
  std::vector<std::string> names;
  Status listed = env.listFiles(directory, pattern, names);
  EXPECT_TRUE(listed.ok()) << listed.line();
  return names;
}

TEST(PlatformContract, DirectorySearchListsOrdinaryVisibleFilesOnly) {
  TempDir dir;
  Env& env = systemEnv();
  for (const char* name : {"1.MSG", "2.msg", "12A.MSG", "3.MSGX", "4.MS", "readme.txt"}) {
    writeText(joinPath(dir.path(), name), "");
  }
  std::filesystem::create_directories(joinPath(dir.path(), "5.MSG"));
  hiddenName(dir.path(), "6.MSG");
  // A file made new under a dot name - a pending message - is not seen
  // until it has its final name.
  const std::string pending = joinPath(dir.path(), ".pending.tmp");
  {
    std::unique_ptr<File> made = openFile(env, pending, OpenMode::CreateNew, Share::Any);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->write("message", 7).ok());
  }
  auto listed = [&] {
    std::vector<std::string> names = namesIn(env, dir.path(), "*.MSG");
    return std::set<std::string>(names.begin(), names.end());
  };
  EXPECT_EQ(listed(), (std::set<std::string>{"1.MSG", "2.msg", "12A.MSG"}));
  EXPECT_EQ(namesIn(env, dir.path(), "*").size(), 6u);  // the pending and the hidden file stay out

  ASSERT_TRUE(env.linkNoReplace(pending, joinPath(dir.path(), "7.MSG")).ok());
  env.remove(pending).ignore();  // gone already where the name was given by a rename
  EXPECT_EQ(listed(), (std::set<std::string>{"1.MSG", "2.msg", "12A.MSG", "7.MSG"}));
  EXPECT_EQ(readText(joinPath(dir.path(), "7.MSG")), "message");
  EXPECT_FALSE(fileExists(pending));

  // A directory that is not there is a failure, told apart from an empty
  // one by its error.
  std::vector<std::string> names{"stale"};
  EXPECT_EQ(env.listFiles(joinPath(dir.path(), "none"), "*.MSG", names).error(), ENOENT);
  EXPECT_TRUE(names.empty());
  std::filesystem::create_directories(joinPath(dir.path(), "empty"));
  EXPECT_TRUE(namesIn(env, joinPath(dir.path(), "empty"), "*.MSG").empty());
}

// The directories of a directory, for finding a host's DOS-style name:
// directories only, "." and ".." left out, a missing one an error.
TEST(PlatformContract, ListsDirectories) {
  TempDir dir;
  Env& env = systemEnv();
  std::filesystem::create_directories(joinPath(dir.path(), "netmail"));
  std::filesystem::create_directories(joinPath(dir.path(), "Out"));
  writeText(joinPath(dir.path(), "zumek.cf"), "file");
  std::vector<std::string> names;
  EXPECT_TRUE(env.listDirectories(dir.path(), names).ok());
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"netmail", "Out"}));
  EXPECT_FALSE(env.listDirectories(joinPath(dir.path(), "none"), names).ok());
}

TEST(PlatformContract, MoveIntoPlaceNeverReplaces) {
  TempDir dir;
  Env& env = systemEnv();
  const std::string from = joinPath(dir.path(), ".new.tmp");
  const std::string to = joinPath(dir.path(), "1.MSG");
  writeText(to, "the host's message");
  {
    std::unique_ptr<File> made = openFile(env, from, OpenMode::CreateNew, Share::Any);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->write("ours", 4).ok());
  }
  EXPECT_EQ(env.linkNoReplace(from, to).error(), EEXIST);
  EXPECT_EQ(readText(to), "the host's message");
  EXPECT_EQ(readText(from), "ours");
  EXPECT_EQ(env.linkNoReplace(joinPath(dir.path(), "missing"), joinPath(dir.path(), "2.MSG")).error(), ENOENT);

  const std::string free = joinPath(dir.path(), "2.MSG");
  ASSERT_TRUE(env.linkNoReplace(from, free).ok());
  env.remove(from).ignore();  // gone already where the name was given by a rename
  EXPECT_EQ(readText(free), "ours");
  EXPECT_EQ(namesIn(env, dir.path(), "*.MSG").size(), 2u);
  EXPECT_TRUE(env.remove(free).ok());
  EXPECT_EQ(env.remove(free).error(), ENOENT);
}

// Names are compared as the file system compares them: a name in another
// case finds the file only where names have no case.
TEST(PlatformContract, NamesCompareAsTheFileSystemDoes) {
  TempDir dir;
  Env& env = systemEnv();
  writeText(joinPath(dir.path(), "Nodes.csv"), "a table");
  EXPECT_EQ(env.exists(joinPath(dir.path(), "NODES.CSV")).ok(), !namesHaveCase());
  // Names not there yet are one name as the file system compares them.
  FileIdentity a;
  FileIdentity b;
  auto identified = [&env, &dir](const char* name, FileIdentity& identity) {
    return env.identify(joinPath(dir.path(), name), identity).ok();
  };
  ASSERT_TRUE(identified("Table.csv", a));
  ASSERT_TRUE(identified("TABLE.CSV", b));
  EXPECT_FALSE(a.exists);
  EXPECT_EQ(sameIdentity(a, b), !namesHaveCase());
  ASSERT_TRUE(identified("Table.cs", b));
  EXPECT_FALSE(sameIdentity(a, b));
  ASSERT_TRUE(identified("Table.csv", b));
  EXPECT_TRUE(sameIdentity(a, b));
}

TEST(PlatformContract, HeldBookIsReadableAndReplacedByName) {
  // The serial book's pattern: the book is held exclusively, its new
  // contents written to a pending file and renamed over it while held; the
  // next holder gets the new file.
  TempDir dir;
  Env& env = systemEnv();
  const std::string book = joinPath(dir.path(), "quorix.ser");
  const std::string pending = joinPath(dir.path(), ".book.tmp");
  writeText(book, "old");
  std::unique_ptr<File> held = openFile(env, book, OpenMode::ReadWrite, Share::DenyAllWait);
  ASSERT_NE(held, nullptr);
  char bytes[8] = {};
  size_t got = 0;
  std::unique_ptr<File> reader = openFile(env, book, OpenMode::Read, Share::Any);
  ASSERT_NE(reader, nullptr);
  ASSERT_TRUE(reader->read(bytes, sizeof bytes, got).ok());
  EXPECT_EQ(std::string(bytes, got), "old");
  EXPECT_TRUE(reader->close().ok());
  {
    std::unique_ptr<File> made = openFile(env, pending, OpenMode::CreateNew, Share::Any);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->write("new", 3).ok());
  }
  ASSERT_TRUE(env.renameReplace(pending, book).ok());
  ASSERT_TRUE(held->close().ok());
  EXPECT_FALSE(fileExists(pending));
  std::unique_ptr<File> next = openFile(env, book, OpenMode::ReadWrite, Share::DenyAllWait);
  ASSERT_NE(next, nullptr);
  ASSERT_TRUE(next->read(bytes, sizeof bytes, got).ok());
  EXPECT_EQ(std::string(bytes, got), "new");
  // The book is an ordinary file again, not hidden as its pending name was.
  EXPECT_EQ(namesIn(env, dir.path(), "*.ser"), std::vector<std::string>{"quorix.ser"});
}

// A book the sysop made read-only is replaced as a writable one is, twice
// in one run (the netmail's serials, then the packet's), and nothing but
// the book is left in its directory, also while a reader holds it open: an
// old copy left beside it would stay for ever, as no run removes it.
TEST(PlatformContract, ReadOnlyBookIsReplacedWithoutLeavingItsOldCopy) {
  TempDir dir;
  Env& env = systemEnv();
  const std::string book = joinPath(dir.path(), "quorix.ser");
  writeText(book, "old");
  namespace fs = std::filesystem;
  fs::permissions(book, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  for (const char* text : {"first", "second"}) {
    const std::string pending = joinPath(dir.path(), ".book.tmp");
    writeText(pending, text);
    // Held by a reader meanwhile, as a book is while its run replaces it.
    std::unique_ptr<File> held = openFile(env, book, OpenMode::Read, Share::Any);
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(env.renameReplace(pending, book).ok()) << text;
    EXPECT_TRUE(held->close().ok());
    EXPECT_EQ(readText(book), text);
  }
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"quorix.ser"});
}

// A book replaced twice in one run (the netmail's serials, then the
// packet's) while another program keeps the first old copy open: a run
// waiting for the book's lock holds it so, as may a backup program. The
// old copy goes only when that program closes it, so the second replace
// finds it still there; it must not fail for that, or the run goes on
// without the book and its serials are not recorded.
TEST(PlatformContract, BookIsReplacedTwiceWhileAnotherHoldsItsOldCopy) {
  TempDir dir;
  Env& env = systemEnv();
  const std::string book = joinPath(dir.path(), "quorix.ser");
  writeText(book, "old");
  std::unique_ptr<File> waiting = openFile(env, book, OpenMode::Read, Share::Any);
  ASSERT_NE(waiting, nullptr);
  for (const char* text : {"first", "second"}) {
    std::unique_ptr<File> held = openFile(env, book, OpenMode::ReadWrite, Share::DenyAllWait);
    ASSERT_NE(held, nullptr) << text;
    const std::string pending = joinPath(dir.path(), ".book.tmp");
    writeText(pending, text);
    const Status replaced = env.renameReplace(pending, book);
    EXPECT_TRUE(replaced.ok()) << text << ": " << replaced.line();
    EXPECT_TRUE(held->close().ok());
  }
  EXPECT_EQ(readText(book), "second");
  EXPECT_TRUE(waiting->close().ok());
}

// Seconds since 1970 of a local reading, taken as if it were UTC: enough
// to compare two readings of one clock.
int64_t linearSeconds(const LocalTime& t) {
  int64_t y = t.year - (t.month <= 2);
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (t.month + (t.month > 2 ? -3 : 9)) + 2) / 5 + t.day - 1;
  int64_t days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
  return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

TEST(PlatformContract, ClockFields) {
  Clock& clock = systemEnv().clock();
  const int64_t cLibrary = static_cast<int64_t>(std::time(nullptr));
  const uint32_t seconds = clock.calendarSeconds();
  EXPECT_LE(std::abs(static_cast<int64_t>(seconds) - cLibrary), 2);

  // The local reading and the calendar seconds in local time agree, and
  // every field is in its range.
  LocalTime now = clock.now();
  EXPECT_GE(now.year, 2020);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12 && now.day >= 1 && now.day <= 31);
  EXPECT_TRUE(now.hour >= 0 && now.hour <= 23 && now.minute >= 0 && now.minute <= 59);
  EXPECT_TRUE(now.second >= 0 && now.second <= 60 && now.hundredths >= 0 && now.hundredths <= 99);
  EXPECT_LE(std::abs(linearSeconds(now) - linearSeconds(clock.localTime(seconds))), 2);
  EXPECT_EQ(clock.localTime(seconds).hundredths, 0);

  // The hundredths come from the system: over a quarter of a second they
  // take several values, and the monotonic count follows the pauses.
  std::set<int> hundredths;
  const uint64_t start = clock.monotonicMicros();
  uint64_t last = start;
  for (int i = 0; i < 25; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    hundredths.insert(clock.now().hundredths);
    uint64_t micros = clock.monotonicMicros();
    EXPECT_GE(micros, last);
    last = micros;
  }
  EXPECT_GE(hundredths.size(), 5u);
  EXPECT_GE(last - start, 240000u);
}

TEST(PlatformContract, HostPathsInBothStyles) {
  struct Case {
    std::string dos;
    std::string posix;
  };
  for (const Case& c : {Case{"C:\\FIDO\\NETMAIL", "C:/FIDO/NETMAIL"}, Case{"..\\OUT\\", "../OUT/"},
                        Case{"/srv/fido/netmail", "/srv/fido/netmail"}, Case{"", ""}}) {
    EXPECT_EQ(hostPath(c.dos, PathStyle::Dos), c.dos);
    EXPECT_EQ(hostPath(c.dos, PathStyle::Posix), c.posix);
  }
  EXPECT_EQ(joinPath("C:\\FIDO", "zumek.cf", PathStyle::Dos), "C:\\FIDO\\zumek.cf");
  EXPECT_EQ(joinPath("/srv/fido", "zumek.cf", PathStyle::Posix), "/srv/fido/zumek.cf");
  // A directory that ends in a separator gets no second one.
  EXPECT_EQ(joinPath("C:\\FIDO\\", "zumek.nd", PathStyle::Dos), "C:\\FIDO\\zumek.nd");
  EXPECT_EQ(joinPath("/srv/fido/", "zumek.nd", PathStyle::Posix), "/srv/fido/zumek.nd");

  // What is taken from the host directory and what stands on its own.
#ifdef _WIN32
  for (const char* own : {"C:\\FIDO\\NETMAIL", "C:/FIDO", "D:OUT", "\\FIDO", "\\\\server\\fido"}) {
    EXPECT_TRUE(absolutePath(own)) << own;
  }
  for (const char* relative : {"NETMAIL", "..\\OUT", ".\\IN"}) EXPECT_FALSE(absolutePath(relative)) << relative;
#else
  EXPECT_TRUE(absolutePath("/srv/fido/netmail"));
  for (const char* relative : {"netmail", "../out", "C:/FIDO"}) EXPECT_FALSE(absolutePath(relative)) << relative;
#endif
}

}  // namespace
}  // namespace quorix
