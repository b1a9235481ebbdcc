// The files of the host directory: the host's own configuration and node
// file, the ones quorix keeps beside them (the serial book, the netmail
// lock, the traffic history), and the directories the
// configuration names. Their paths are composed here once; the run asks
// for them and the writers take the paths they are handed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/host_config.h"
#include "platform/env.h"

namespace quorix {

inline constexpr char kConfigFileName[] = "zumek.cf";
inline constexpr char kNodeFileName[] = "zumek.nd";
// The serial book: the MSGID serials the host's runs handed out lately.
inline constexpr char kSerialBookName[] = "quorix.ser";
// The netmail lock: the number of the message a run of the host published
// last and when, held while a run numbers and publishes.
inline constexpr char kNetmailLockName[] = "quorix.lck";
// The traffic history, a SQLite database, with its write-ahead log and
// shared memory beside it (the names SQLite gives them).
inline constexpr char kHistoryName[] = "quorix.db";
inline constexpr const char* kHistorySuffixes[] = {"", "-wal", "-shm"};
// The history's lock, quorix.db.lck: held while a run opens the history or
// sets a damaged one aside (history/history_lock.h).
inline constexpr char kHistoryLockSuffix[] = ".lck";

// Where the host's files are and what its configuration says.
struct HostFiles {
  std::string home;            // the host directory; empty for the current one
  std::string stateDirectory;  // the same to join names to: "." for the current one
  std::string configPath;
  std::string nodePath;
  std::string bookPath;     // the serial book
  std::string lockPath;     // the netmail lock
  std::string historyPath;  // the traffic history
  ConfigImage image;        // zero until readConfigImage
  // The netmail and packet directories the configuration names, relative
  // ones found in the host directory (see findMailDirectories); empty when
  // none is configured.
  std::string netmailDirectory;
  std::string packetDirectory;
};

// The host directory that ZUMEK names and the paths of its files in it.
HostFiles locateHostFiles(Env& env);

// Every host file that no output of quorix may be, nor its console: the
// configuration, the node file, the serial book, the netmail lock and the
// traffic history with the two files SQLite keeps beside it and its lock.
std::vector<std::string> hostFilePaths(const HostFiles& host);

// Opens one of the host's files, which must be a regular file (a pipe or
// device has no end to read to); `file` stays empty when it cannot be had.
Status openHostFile(Env& env, const std::string& path, OpenMode mode, Share share, std::unique_ptr<File>& file);

// Reads the configuration into `host.image`; the bytes a short file lacks
// stay zero, and `filled` tells how many there were.
Status readConfigImage(Env& env, HostFiles& host, size_t& filled);

// Finds the netmail and packet directories the configuration image names,
// once a run: a relative one not there as written is looked up without
// regard to case, which may list the host directory.
void findMailDirectories(Env& env, HostFiles& host);

}  // namespace quorix
