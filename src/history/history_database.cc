#include "history/history_database.h"

#include <sqlite3.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include "history/history_lock.h"
#include "history/history_schema.h"
#include "platform/path.h"

namespace quorix {

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(statement_);
    statement_ = other.statement_;
    other.statement_ = nullptr;
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(statement_); }

HistoryDatabase::HistoryDatabase(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {
  if (db_ != nullptr) sqlite3_wal_hook(db_, &HistoryDatabase::countLog, this);
}

HistoryDatabase::~HistoryDatabase() { sqlite3_close_v2(db_); }

int HistoryDatabase::countLog(void* database, sqlite3* db, const char* name, int pages) {
  static_cast<HistoryDatabase*>(database)->logPages_ = pages;
  // The hook takes the place of SQLite's checkpoint of a long log.
  if (pages >= kLongLogPages) sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  return SQLITE_OK;
}

namespace {

// The value of a pragma that returns one number; 0 where it cannot be read.
int64_t pragmaNumber(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  int64_t value = 0;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
    value = sqlite3_column_int64(statement, 0);
  }
  sqlite3_finalize(statement);
  return value;
}

}  // namespace

void HistoryDatabase::keepLogWhenSmall() {
  if (logPages_ < 0) return;
  const int64_t pageSize = pragmaNumber(db_, "PRAGMA page_size");
  if (pageSize <= 0) return;
  if (int64_t{logPages_} * pageSize > kLogKeptBytes || logPages_ >= kLongLogPages) return;
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

Status HistoryDatabase::failure(int code) const {
  const char* text = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
  return Status::failure(path_, text);
}

Status HistoryDatabase::exec(const char* sql) {
  const int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  return code == SQLITE_OK ? Status() : failure(code);
}

Status HistoryDatabase::prepare(const char* sql, Statement& statement) {
  sqlite3_stmt* prepared = nullptr;
  const int code = sqlite3_prepare_v2(db_, sql, -1, &prepared, nullptr);
  statement = Statement(prepared);
  return code == SQLITE_OK ? Status() : failure(code);
}

Status HistoryDatabase::setSynced(bool full) {
  return exec(full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
}

namespace {

// Why the name `path` cannot be the history's (or its log's) file as it
// stands; empty when it can: missing, or a regular file of one name.
Status unfitness(Env& env, const std::string& path, std::string& why) {
  why.clear();
  NameKind kind = NameKind::Missing;
  if (Status looked = env.nameKind(path, kind); !looked.ok()) return looked;
  switch (kind) {
    case NameKind::Missing: return {};
    case NameKind::Directory: why = "a directory"; return {};
    case NameKind::Link: why = "a symbolic link"; return {};
    case NameKind::Other: why = "not a regular file"; return {};
    case NameKind::Regular: break;
  }
  FileIdentity identity;
  if (Status looked = env.identify(path, identity); !looked.ok()) return looked;
  // SQLite writes the file in place: another name of it (a hard link to a
  // host file, a backup made by linking) would change with it.
  if (identity.links > 1) why = "a file of several names (hard links)";
  return {};
}

// A name beside `path` that nothing bears yet: PATH.damaged-YYYYMMDD-hhmmss,
// with -2, -3 ... behind it while those are taken.
std::string asideName(Env& env, const std::string& path, int attempt) {
  const LocalTime t = env.clock().now();
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, ".damaged-%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  std::string name = path + stamp;
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name;
}

// Moves `path` (and, for the database itself, its log and shared memory,
// which belong to it: a new database must not replay an old log) to a new
// name beside it, never replacing anything.
Status setAside(Env& env, const std::string& path, bool withCompanions, const std::string& why,
                std::vector<SetAside>& moved) {
  constexpr int kAttempts = 100;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    const std::string target = asideName(env, path, attempt);
    bool taken = env.exists(target).ok();
    for (const char* companion : kHistoryCompanions) taken = taken || env.exists(target + companion).ok();
    if (taken) continue;
    Status status = env.linkNoReplace(path, target);
    if (status.isAlreadyExists()) continue;
    if (!status.ok()) return status;
    // A hard link where the system renames none: the old name goes.
    if (env.exists(path).ok()) {
      FileIdentity before;
      FileIdentity after;
      if (env.identify(path, before).ok() && env.identify(target, after).ok() && sameIdentity(before, after)) {
        if (Status removed = env.remove(path); !removed.ok()) return removed;
      }
    }
    moved.push_back({path, why, target});
    if (!withCompanions) return {};
    for (const char* companion : kHistoryCompanions) {
      NameKind kind = NameKind::Missing;
      if (!env.nameKind(path + companion, kind).ok() || kind == NameKind::Missing) continue;
      Status companionMoved = env.linkNoReplace(path + companion, target + companion);
      if (!companionMoved.ok()) return companionMoved;
      moved.push_back({path + companion, "belongs to it", target + companion});
    }
    return {};
  }
  return Status::failure(path, "no free name to set it aside");
}

// The bytes of the regular file at `path`; 0 for none (missing, not a
// regular file, or not to be read: then nothing is judged by them).
uint64_t regularFileBytes(Env& env, const std::string& path) {
  std::unique_ptr<File> file;
  if (!env.open(path, OpenMode::Read, Share::Any, file).ok() || !file->regular()) return 0;
  uint64_t length = 0;
  const bool measured = file->seek(0, Whence::End, length).ok();
  file->close().ignore();
  return measured ? length : 0;
}

// Sets aside a log that SQLite would delete with the runs it holds.
Status clearLogWithoutDatabase(Env& env, const std::string& path, std::vector<SetAside>& moved) {
  bool orphaned = false;
  if (Status looked = logWithoutDatabasePages(env, path, orphaned); !looked.ok() || !orphaned) return looked;
  return setAside(env, path + "-wal", false, kLogWithoutDatabaseText, moved);
}

// Sets aside whatever stands at the database's names and cannot be used.
Status clearNames(Env& env, const std::string& path, std::vector<SetAside>& moved) {
  std::string why;
  if (Status looked = unfitness(env, path, why); !looked.ok()) return looked;
  if (!why.empty()) {
    if (Status status = setAside(env, path, true, why, moved); !status.ok()) return status;
  }
  for (const char* companion : kHistoryCompanions) {
    const std::string name = path + companion;
    if (Status looked = unfitness(env, name, why); !looked.ok()) return looked;
    if (why.empty()) continue;
    if (Status status = setAside(env, name, false, why, moved); !status.ok()) return status;
  }
  return clearLogWithoutDatabase(env, path, moved);
}

// The result of readying an open database: fine, damaged (to be set
// aside), or unusable for another reason (told in the status).
// Outdated: a database of an earlier schema, which this quorix does not
// write, set aside (its bytes kept) as a damaged one is.
enum class Readiness { Ready, Damaged, Outdated, Unusable };

bool damageCode(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

Readiness judge(HistoryDatabase& db, int code, Status& status) {
  status = db.failure(code);
  return damageCode(code) ? Readiness::Damaged : Readiness::Unusable;
}

// One text value of a statement that returns one row.
int queryText(HistoryDatabase& db, const char* sql, std::string& value) {
  Statement statement;
  if (!db.prepare(sql, statement).ok()) return sqlite3_errcode(db.handle());
  const int code = sqlite3_step(statement.get());
  if (code == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(statement.get(), 0);
    value = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    return SQLITE_OK;
  }
  return code == SQLITE_DONE ? SQLITE_OK : code;
}

// A database of a schema version other than this quorix's: an earlier one
// is set aside, a newer one left alone.
Readiness judgeVersion(HistoryDatabase& db, const std::string& version, Status& status) {
  const std::string current = std::to_string(kHistorySchemaVersion);
  // Versions are the digits of a positive number, never more than a few.
  const bool earlier = version.front() != '-' &&
                       (version.size() < current.size() || (version.size() == current.size() && version < current));
  if (earlier) {
    status = Status::failure(db.path(), "of schema version " + version + ", before this quorix's " + current);
    return Readiness::Outdated;
  }
  status = Status::failure(db.path(),
                           "of schema version " + version + ", newer than this quorix's " + current + ": left alone");
  return Readiness::Unusable;
}

// Version 2 is this one without the late readings' table; version 3 kept
// both tables of readings in tables without a rowid. Both are brought up
// to date, their rows kept as they are.
constexpr char kVersionWithoutLateReadings[] = "2";
constexpr char kVersionOfRowKeyedReadings[] = "3";

// Whether anything of the schema (a table, index, view or trigger; a
// table only where `tableOnly`) bears `name`, in any case: SQLite's names
// are compared so.
int nameTaken(HistoryDatabase& db, const std::string& name, bool tableOnly, bool& taken) {
  Statement found;
  if (!db.prepare("SELECT 1 FROM sqlite_schema WHERE name = ?1 COLLATE NOCASE AND (?2 = 0 OR type = 'table')", found)
           .ok()) {
    return sqlite3_errcode(db.handle());
  }
  sqlite3_bind_text(found.get(), 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(found.get(), 2, tableOnly ? 1 : 0);
  const int code = sqlite3_step(found.get());
  taken = code == SQLITE_ROW;
  return code == SQLITE_ROW || code == SQLITE_DONE ? SQLITE_OK : code;
}

// Moves the rows of the table `from` into `to`, a chunk at a time: each
// chunk's rows, once copied, are deleted, so the pages they leave take the
// next chunk's, and the database grows by a chunk's rows, not by all of
// them again.
int moveReadings(HistoryDatabase& db, const std::string& from, const std::string& to) {
  Statement first;
  Statement copy;
  Statement drop;
  const std::string firstSql = "SELECT chunk FROM " + from + " ORDER BY chunk LIMIT 1";
  const std::string copySql = "INSERT INTO " + to + " (chunk, local_date, taken, readings) " +
                              "SELECT chunk, local_date, taken, readings FROM " + from + " WHERE chunk IS ?1";
  const std::string dropSql = "DELETE FROM " + from + " WHERE chunk IS ?1";
  if (!db.prepare(firstSql.c_str(), first).ok() || !db.prepare(copySql.c_str(), copy).ok() ||
      !db.prepare(dropSql.c_str(), drop).ok()) {
    return sqlite3_errcode(db.handle());
  }
  for (;;) {
    int code = sqlite3_step(first.get());
    if (code == SQLITE_DONE) return SQLITE_OK;
    if (code != SQLITE_ROW) return code;
    // The value as stored, whatever its type (a table made by hand may
    // hold a chunk of text): the rows of that one value.
    sqlite3_value* chunk = sqlite3_value_dup(sqlite3_column_value(first.get(), 0));
    sqlite3_reset(first.get());
    if (chunk == nullptr) return SQLITE_NOMEM;
    for (sqlite3_stmt* step : {copy.get(), drop.get()}) {
      sqlite3_bind_value(step, 1, chunk);
      code = sqlite3_step(step);
      sqlite3_reset(step);
      if (code != SQLITE_DONE) break;
    }
    sqlite3_value_free(chunk);
    if (code != SQLITE_DONE) return code;
    // Rows the first row's value does not find again would be found first
    // for ever: the upgrade stops instead.
    if (sqlite3_changes(db.handle()) == 0) return SQLITE_MISMATCH;
  }
}

// Sets the connection's on-or-off setting `setting` to `value`; returns
// what it was, for the caller to set back.
int swapSetting(HistoryDatabase& db, int setting, int value) {
  int before = 0;
  sqlite3_db_config(db.handle(), setting, -1, &before);
  sqlite3_db_config(db.handle(), setting, value, nullptr);
  return before;
}

// The statements that made the triggers on `table` (a sysop's own): the
// old table takes them with it when it goes, so the new one gets them
// again, as they were made.
int triggersOn(HistoryDatabase& db, const std::string& table, std::vector<std::string>& made) {
  Statement found;
  if (!db.prepare("SELECT sql FROM sqlite_schema WHERE type = 'trigger' AND tbl_name = ?1 COLLATE NOCASE "
                  "AND sql IS NOT NULL ORDER BY rowid",
                  found)
           .ok()) {
    return sqlite3_errcode(db.handle());
  }
  sqlite3_bind_text(found.get(), 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
  int code = SQLITE_ROW;
  while ((code = sqlite3_step(found.get())) == SQLITE_ROW) {
    made.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(found.get(), 0)));
  }
  return code == SQLITE_DONE ? SQLITE_OK : code;
}

// Makes the table of readings `table` of this version's shape, with the
// rows of the table of that name found there (one of version 2 or 3), if
// any. The old table is renamed to a name nothing bears (what a sysop made
// beside the history is his), and renamed the way SQLite did before 3.26:
// views and triggers that name `table` (a sysop's own queries) are left
// naming it, and so read the new table, not the old one, which goes.
int makeReadingsTable(HistoryDatabase& db, const std::string& table) {
  const std::string create = readingsTableSchema(table);
  bool found = false;
  int code = nameTaken(db, table, true, found);
  if (code != SQLITE_OK) return code;
  if (!found) return sqlite3_exec(db.handle(), create.c_str(), nullptr, nullptr, nullptr);
  std::string old = table + "_before";
  for (int n = 2; code == SQLITE_OK; ++n) {
    bool taken = false;
    code = nameTaken(db, old, false, taken);
    if (!taken) break;
    old = table + "_before" + std::to_string(n);
  }
  std::vector<std::string> triggers;
  if (code == SQLITE_OK) code = triggersOn(db, table, triggers);
  if (code != SQLITE_OK) return code;
  const int legacy = swapSetting(db, SQLITE_DBCONFIG_LEGACY_ALTER_TABLE, 1);
  const std::string rename = "ALTER TABLE " + table + " RENAME TO " + old + "; " + create;
  code = sqlite3_exec(db.handle(), rename.c_str(), nullptr, nullptr, nullptr);
  // The move deletes no reading: a sysop's triggers on the old table are
  // not fired by it (one that wrote a row back for each deleted would keep
  // the move going for ever).
  const int firing = swapSetting(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0);
  if (code == SQLITE_OK) code = moveReadings(db, old, table);
  swapSetting(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, firing);
  if (code == SQLITE_OK) {
    const std::string drop = "DROP TABLE " + old;
    code = sqlite3_exec(db.handle(), drop.c_str(), nullptr, nullptr, nullptr);
  }
  for (const std::string& trigger : triggers) {
    if (code == SQLITE_OK) code = sqlite3_exec(db.handle(), trigger.c_str(), nullptr, nullptr, nullptr);
  }
  swapSetting(db, SQLITE_DBCONFIG_LEGACY_ALTER_TABLE, legacy);
  return code;
}

// The schema, created in one write transaction where the database has
// none (user_version 0), or one of version 2 or 3 brought up to date; a
// database of a newer version is left alone.
//
// A chunk_late table found in a database of version 2 is none of quorix's
// (that version has none): its rows would take the place of the readings
// recorded, and one of another shape would stop every run, so it is made
// anew. One of version 3 or 4 without it (made or changed by hand) gets
// it: it has no late rows, and every run would stop at the missing table.
Readiness readySchema(HistoryDatabase& db, Status& status, bool copyReadings = true) {
  int code = sqlite3_exec(db.handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return judge(db, code, status);
  std::string version;
  code = queryText(db, "PRAGMA user_version", version);
  const std::string current = std::to_string(kHistorySchemaVersion);
  const bool keptAsItIs = !copyReadings && version == kVersionOfRowKeyedReadings;
  if (code == SQLITE_OK && !keptAsItIs &&
      (version == "0" || version == kVersionWithoutLateReadings || version == kVersionOfRowKeyedReadings)) {
    if (version == "0") code = sqlite3_exec(db.handle(), kHistorySchema, nullptr, nullptr, nullptr);
    if (code == SQLITE_OK && version == kVersionWithoutLateReadings)
      code = sqlite3_exec(db.handle(), "DROP TABLE IF EXISTS chunk_late", nullptr, nullptr, nullptr);
    for (const char* table : kReadingsTables) {
      if (code == SQLITE_OK) code = makeReadingsTable(db, table);
    }
    if (code == SQLITE_OK) {
      const std::string set = "PRAGMA user_version=" + current;
      code = sqlite3_exec(db.handle(), set.c_str(), nullptr, nullptr, nullptr);
    }
  } else if (code == SQLITE_OK && (version == current || keptAsItIs)) {
    for (const char* table : kReadingsTables) {
      if (code == SQLITE_OK)
        code = sqlite3_exec(db.handle(), readingsTableSchema(table).c_str(), nullptr, nullptr, nullptr);
    }
  } else if (code == SQLITE_OK) {
    db.exec("ROLLBACK").ignore();
    return judgeVersion(db, version, status);
  }
  if (code == SQLITE_OK) code = sqlite3_exec(db.handle(), "COMMIT", nullptr, nullptr, nullptr);
  if (code == SQLITE_OK) return Readiness::Ready;
  Readiness readiness = judge(db, code, status);
  db.exec("ROLLBACK").ignore();
  // The copy holds every reading twice until the old tables go: a history
  // of version 3 on a disk without room for it is used as it is (the
  // tables' shape changes no meaning), so it goes on recording and a reset
  // is kept; a later run with room brings it up to date.
  if (copyReadings && version == kVersionOfRowKeyedReadings && (code & 0xff) == SQLITE_FULL) {
    return readySchema(db, status, false);
  }
  return readiness;
}

// Checks the database's pages once a local day: a check of every run
// would cost a read of the whole file each time.
Readiness checkOnceADay(HistoryDatabase& db, const std::string& today, Status& status) {
  std::string checked;
  int code = queryText(db, "SELECT value FROM meta WHERE key = 'checked'", checked);
  if (code != SQLITE_OK) return judge(db, code, status);
  if (checked == today) return Readiness::Ready;
  std::string verdict;
  code = queryText(db, "PRAGMA quick_check(1)", verdict);
  if (code != SQLITE_OK) return judge(db, code, status);
  if (verdict != "ok") {
    status = Status::failure(db.path(), "fails its check: " + verdict);
    return Readiness::Damaged;
  }
  Statement store;
  if (Status prepared = db.prepare("INSERT OR REPLACE INTO meta (key, value) VALUES ('checked', ?1)", store);
      !prepared.ok()) {
    status = prepared;
    return Readiness::Unusable;
  }
  sqlite3_bind_text(store.get(), 1, today.data(), static_cast<int>(today.size()), SQLITE_TRANSIENT);
  code = sqlite3_step(store.get());
  if (code != SQLITE_DONE) return judge(db, code, status);
  return Readiness::Ready;
}

Readiness ready(HistoryDatabase& db, const std::string& today, Status& status) {
  sqlite3_busy_timeout(db.handle(), kHistoryBusyMilliseconds);
  // A database made now gets pages of 32 KB: a run writes the readings of
  // the day's changed nodes anew, page by page into the log and again at
  // the checkpoint, and a page is a call to the system each time; larger
  // ones would leave more of a row's last page unused, a day's growth.
  // (A database that has pages keeps their size.)
  int code = sqlite3_exec(db.handle(), "PRAGMA page_size=32768", nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return judge(db, code, status);
  // A database of another schema is told before anything of it changes.
  std::string version;
  code = queryText(db, "PRAGMA user_version", version);
  if (code != SQLITE_OK) return judge(db, code, status);
  if (version != "0" && version != kVersionWithoutLateReadings && version != kVersionOfRowKeyedReadings &&
      version != std::to_string(kHistorySchemaVersion)) {
    return judgeVersion(db, version, status);
  }
  // The log is switched on once, by the run that makes the database; the
  // switch waits for the other runs that have it open without the busy
  // handler's help, so it is tried again here, as long as that would wait.
  std::string mode;
  code = queryText(db, "PRAGMA journal_mode", mode);
  constexpr int kPauseMilliseconds = 20;
  for (int waited = 0; code == SQLITE_OK && mode != "wal"; waited += kPauseMilliseconds) {
    code = queryText(db, "PRAGMA journal_mode=WAL", mode);
    if ((code & 0xff) != SQLITE_BUSY || waited >= kHistoryBusyMilliseconds) break;
    sqlite3_sleep(kPauseMilliseconds);
    code = SQLITE_OK;
  }
  if (code != SQLITE_OK) return judge(db, code, status);
  if (mode != "wal") {
    status = Status::failure(db.path(), "no write-ahead log (journal mode " + mode + ")");
    return Readiness::Unusable;
  }
  code = sqlite3_exec(db.handle(), "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return judge(db, code, status);
  Readiness readiness = readySchema(db, status);
  if (readiness != Readiness::Ready) return readiness;
  return checkOnceADay(db, today, status);
}

std::unique_ptr<HistoryDatabase> openConnection(const std::string& path, Status& status) {
  sqlite3* handle = nullptr;
  // One thread at a time uses the connection (a snapshot's chunks are
  // handed to a thread of their own and back): SQLite's own locks are not
  // needed.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
#ifdef SQLITE_OPEN_NOFOLLOW
  flags |= SQLITE_OPEN_NOFOLLOW;  // a link made after the look is not followed either
#endif
  const int code = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
  auto db = std::make_unique<HistoryDatabase>(handle, path);
  if (code != SQLITE_OK) {
    status = db->failure(code);
    return nullptr;
  }
  return db;
}

// A connection that found the database not for this quorix closes without
// copying its log into it: the log stays the file's own, with its last
// transactions, as whoever wrote them left it.
void closeLeavingTheLog(std::unique_ptr<HistoryDatabase>& db) {
  sqlite3_db_config(db->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  db.reset();
}

// Whether a second look, by a new connection, finds the database at
// `path` damaged too: not a database, or pages that fail the full check.
bool damagedAgain(const std::string& path) {
  Status ignored;
  std::unique_ptr<HistoryDatabase> db = openConnection(path, ignored);
  if (!db) return false;
  sqlite3_busy_timeout(db->handle(), kHistoryBusyMilliseconds);
  std::string verdict;
  const int code = queryText(*db, "PRAGMA quick_check(1)", verdict);
  closeLeavingTheLog(db);
  if (code != SQLITE_OK) return damageCode(code);
  return verdict != "ok";
}

// Whether the name the connection opened leads to another file now (or to
// none). A system whose SQLite cannot tell says no: there an open file is
// not renamed.
bool movedSinceOpened(HistoryDatabase& db) {
  int moved = 0;
  if (sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) return false;
  return moved != 0;
}

// Sets the closed history aside when the name still leads to `identity`;
// the history's lock is held.
Status setAsideIfStill(Env& env, const std::string& path, const FileIdentity& identity, const std::string& why,
                       std::vector<SetAside>& moved) {
  FileIdentity now;
  if (Status looked = env.identify(path, now); !looked.ok()) return looked;
  if (!identity.exists || !now.exists || !sameIdentity(identity, now)) return {};
  return setAside(env, path, true, why, moved);
}

}  // namespace

Status logWithoutDatabasePages(Env& env, const std::string& path, bool& orphaned) {
  orphaned = false;
  // The log first: a run that begins a new history writes the database's
  // first page before it makes its log, so its own log is never taken for
  // one whose database was lost.
  if (regularFileBytes(env, path + "-wal") == 0) return {};
  NameKind kind = NameKind::Missing;
  if (Status looked = env.nameKind(path, kind); !looked.ok()) return looked;
  orphaned = kind == NameKind::Missing || (kind == NameKind::Regular && regularFileBytes(env, path) == 0);
  return {};
}

HistoryOpenResult openHistory(Env& env, const std::string& path, const std::string& today) {
  HistoryOpenResult result;
  // Held until the history is ready or given up: no other run sets it
  // aside, or begins one at its names, meanwhile.
  HistoryLock lock;
  if (Status locked = takeHistoryLock(env, path, lock); !locked.ok()) {
    result.status = locked;
    return result;
  }
  // A database found damaged is set aside once and a new one begun; a new
  // one that fails too is not tried again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (Status cleared = clearNames(env, path, result.setAside); !cleared.ok()) {
      result.status = cleared;
      return result;
    }
    std::unique_ptr<HistoryDatabase> db = openConnection(path, result.status);
    if (!db) return result;
    Status why;
    const Readiness readiness = ready(*db, today, why);
    if (readiness == Readiness::Ready) {
      // The file at the name, when it is still the one the connection has
      // open: readying waited for other runs, and one of them may have set
      // it aside and another begun a new history meanwhile, which a run
      // that finds this one damaged must leave alone.
      FileIdentity identity;
      if (env.identify(path, identity).ok() && !movedSinceOpened(*db)) db->setIdentity(identity);
      result.database = std::move(db);
      return result;
    }
    // The file judged, while the connection still has it open: another run
    // may have set it aside already and begun a new history at the name,
    // which is not this file to set aside.
    FileIdentity judged;
    const bool stillThere = env.identify(path, judged).ok() && !movedSinceOpened(*db);
    closeLeavingTheLog(db);
    result.status = why;
    if (readiness == Readiness::Unusable) return result;
    if (!stillThere) continue;
    // A read that failed (EIO of a failing disk) can look like damage to
    // SQLite: only a database found damaged again by a connection of its
    // own is set aside; else the run goes on without it, the file as it is.
    if (readiness != Readiness::Outdated && !damagedAgain(path)) return result;
    if (Status moved = setAsideIfStill(env, path, judged, why.text(), result.setAside); !moved.ok()) {
      result.status = moved;
      return result;
    }
  }
  return result;
}

Status closeHistory(Env& env, std::unique_ptr<HistoryDatabase>& db) {
  if (!db) return {};
  HistoryLock lock;
  Status locked = takeHistoryLock(env, db->path(), lock);
  if (!locked.ok() || movedSinceOpened(*db)) {
    closeLeavingTheLog(db);
    return locked;
  }
  db.reset();
  return {};
}

Status setAsideHistory(Env& env, const std::string& path, const FileIdentity& identity, const std::string& why,
                       std::vector<SetAside>& moved) {
  HistoryLock lock;
  if (Status locked = takeHistoryLock(env, path, lock); !locked.ok()) return locked;
  return setAsideIfStill(env, path, identity, why, moved);
}

}  // namespace quorix
