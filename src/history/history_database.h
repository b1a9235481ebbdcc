// The traffic history's database, quorix.db in the host directory, opened
// for one run: SQLite 3 with a write-ahead log, the schema of
// history_schema.h created where it is missing. What the name leads to is
// looked at first, through the platform layer: anything but a regular file
// of one name (a FIFO, a device, a directory, a symbolic link, a second
// name of another file) is set aside under a new name beside it, its bytes
// kept, and so is a file SQLite finds is no database or fails its quick
// check; a new database is begun in its place. The same holds for the
// write-ahead log and the shared-memory file beside it (quorix.db-wal,
// quorix.db-shm): a FIFO there would hold SQLite for ever. All of it is
// done under the history's lock (history_lock.h), as is every set-aside
// and a run's close, so no run begins a history while another moves one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/env.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quorix {

// How long a run waits for another run's write to the history before it
// goes on without one: a run of 100,000 nodes writes for well under a
// second, so twenty runs at once each get their turn; a holder that is
// stopped (SIGSTOP) or a database on a hung file system costs a run no more.
inline constexpr int kHistoryBusyMilliseconds = 30000;

// The names beside the database that belong to it.
inline constexpr const char* kHistoryCompanions[] = {"-wal", "-shm"};

// A file that was found unfit and set aside: what it was, why, and the
// name it bears now.
struct SetAside {
  std::string path;
  std::string why;
  std::string movedTo;
};

// One prepared statement, finalized when it goes.
class Statement {
 public:
  Statement() = default;
  explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
  Statement(Statement&& other) noexcept : statement_(other.statement_) { other.statement_ = nullptr; }
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();
  sqlite3_stmt* get() const { return statement_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

class HistoryDatabase {
 public:
  // The log the close of an unchanged node file's run (its run row alone)
  // leaves for a later run to fold in: such a run then ends without the
  // checkpoint's two syncs. Past a megabyte (about 15 such runs in a row)
  // the log is folded in all the same, so the log between runs stays small.
  static constexpr int64_t kLogKeptBytes = int64_t{1} << 20;
  static constexpr int kLongLogPages = 1000;

  // Takes `db`, a connection just opened: its commits count the log's pages.
  HistoryDatabase(sqlite3* db, std::string path);
  HistoryDatabase(const HistoryDatabase&) = delete;
  HistoryDatabase& operator=(const HistoryDatabase&) = delete;
  ~HistoryDatabase();  // closes; the last connection's close folds the log in

  const std::string& path() const { return path_; }
  sqlite3* handle() const { return db_; }

  // Runs SQL that returns no rows.
  Status exec(const char* sql);
  // Prepares one statement; a failure names the database.
  Status prepare(const char* sql, Statement& statement);
  // The failure of the last call that returned `code`, told of the database.
  Status failure(int code) const;
  // Whether commits wait for the disk (FULL) or only for the log (NORMAL).
  Status setSynced(bool full);
  // After the run's last commit: the close leaves the log as it is while
  // it holds at most kLogKeptBytes. What it holds is whole and in the
  // database for every reader; only a power cut before a later run folds it
  // in can lose its snapshots that were not synced (the next run takes the
  // node file's counters again; a reset's archive is synced at its commit).
  void keepLogWhenSmall();

  // The file the name led to when the database was readied: what a run
  // that found it damaged may set aside, and nothing that replaced it since.
  const FileIdentity& identity() const { return identity_; }
  void setIdentity(const FileIdentity& identity) { identity_ = identity; }

 private:
  // After each commit: the pages the log holds (as SQLite's own
  // checkpoint of a long log does, one past 1,000 pages is folded in).
  static int countLog(void* database, sqlite3* db, const char* name, int pages);

  sqlite3* db_;
  std::string path_;
  FileIdentity identity_;
  int logPages_ = -1;  // as the last commit left the log; -1 before one
};

struct HistoryOpenResult {
  std::unique_ptr<HistoryDatabase> database;  // none when the history cannot be kept
  Status status;                              // why not
  std::vector<SetAside> setAside;             // files set aside on the way
};

// Opens the history at `path` for writing (created when missing). At most
// once a local day (`today`, ISO 8601), the database's pages are checked
// (PRAGMA quick_check). Never waits for ever: a FIFO is never opened, the
// history's lock is waited for kLockWaitSeconds at most (then the history
// is not kept), and every lock of SQLite's kHistoryBusyMilliseconds.
HistoryOpenResult openHistory(Env& env, const std::string& path, const std::string& today);

// Closes a run's history under the history's lock. A connection's close
// folds the log into the database and removes the log and the shared
// memory by their names: where the database has been set aside since it
// was opened (another run found it damaged), those names may be a new
// history's, so the close leaves the log as it is, beside the file set
// aside. So it does where the lock cannot be had: a lock still held after
// kLockWaitSeconds is the failure returned (the database is closed, its
// last transaction kept in the log), so the wait is told.
[[nodiscard]] Status closeHistory(Env& env, std::unique_ptr<HistoryDatabase>& db);

// A log with bytes beside a database of no pages (emptied, or removed):
// the log holds runs that are in no other file, and SQLite deletes such a
// log, with them, when it opens the database. Recording sets it aside with
// its bytes; readers leave it as it is and read no history from it.
inline constexpr const char* kLogWithoutDatabaseText = "a log whose database is empty or missing";
Status logWithoutDatabasePages(Env& env, const std::string& path, bool& orphaned);

// Sets the history at `path`, closed, aside under a new name beside it
// (its log and shared memory with it), its bytes kept, when the name still
// leads to the file `identity` (another run may have set it aside and begun
// a new one meanwhile: that one is left alone). For a history whose own
// rows were found not whole: the next run begins a new one instead of
// meeting them again.
Status setAsideHistory(Env& env, const std::string& path, const FileIdentity& identity, const std::string& why,
                       std::vector<SetAside>& moved);

}  // namespace quorix
