#include "run/run_driver.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>

#include "common/identification.h"
#include "common/node_address.h"
#include "common/text.h"
#include "fido/message_serial.h"
#include "fido/serial_book.h"
#include "fido/netmail_writer.h"
#include "fido/packet_writer.h"
#include "fido/serial_book.h"
#include "host/host_config.h"
#include "host/host_directory.h"
#include "host/host_files.h"
#include "host/node_file.h"
#include "platform/buffered_file.h"
#include "platform/path.h"
#include "platform/pending_file.h"
#include "report/link_filter.h"
#include "report/report_writer.h"
#include "report/separator_line.h"
#include "run/data_files.h"
#include "run/options.h"
#include "run/run_reporter.h"
#include "run/run_settings.h"
#include "run/usage_text.h"

namespace quorix {
namespace {

constexpr char kToSysop[] = "Sysop";
constexpr char kToAll[] = "*.*";
constexpr char kDefaultReportFile[] = "nodestat.lst";

bool showsUsage(const std::vector<std::string>& args, const RunSettings& settings) {
  if (settings.showHelp || hasWholeWord(args, kHelpWord)) return true;
  return args.size() > 1 && !isOptionWord(args[1]);
}

// Reads the configuration image; the bytes a short file lacks stay zero,
// and `filled` tells how many there were.
Status readConfigImage(File& file, ConfigImage& image, size_t& filled) {
  return readFully(file, image.bytes.data(), image.bytes.size(), filled);
}

// A configuration shorter than its image was cut (a full disk, a copy that
// broke off): its missing bytes, directories among them, read as zero. The
// run goes on, but the sysop learns why it finds no directory.
void warnShortConfig(Console& console, const std::string& path, size_t filled) {
  if (filled >= kConfigImageSize) return;
  console.err(path + ": " + std::to_string(filled) + " bytes, shorter than the " +
              std::to_string(kConfigImageSize) + " of a configuration; the rest read as zero\n");
}

ReportPeriod choosePeriod(const RunSettings& s) {
  if (s.lastDay) return ReportPeriod::LastDay;
  if (s.thisWeek) return ReportPeriod::ThisWeek;
  if (s.lastWeek) return ReportPeriod::LastWeek;
  if (s.thisMonth) return ReportPeriod::ThisMonth;
  if (s.lastMonth) return ReportPeriod::LastMonth;
  if (s.thisYear) return ReportPeriod::ThisYear;
  if (s.lastYear) return ReportPeriod::LastYear;
  return ReportPeriod::Today;
}

NodeAddress chooseOrigin(const std::string& text, const ConfigImage& image, Console& console) {
  const NodeAddress main = configAddress(image, 0);
  if (text.empty()) return main;
  if (text.find(':') != std::string::npos) {
    NodeAddress address;
    if (parseAddress(text, address)) return address;
    console.out("invalid origin address. ignored.\n");
    return main;
  }
  bool overflow = false;
  int32_t aka = parseLeadingInteger(text, overflow);
  // An entry the host left empty (0:0/0.0) is no address to send from.
  if (aka < 0 || aka >= kAddressTableEntries || (aka != 0 && configAddress(image, aka) == NodeAddress{})) {
    console.out("invalid origin address. ignored.\n");
    aka = 0;
  }
  return configAddress(image, aka);
}

// What the netmail and the echomail of a run have alike.
PostingRequest postingRequest(const RunSettings& settings, const NodeAddress& destination,
                              const NodeAddress& origin, const char* toName, uint16_t attribute) {
  PostingRequest posting;
  posting.destination = destination;
  posting.origin = origin;
  posting.fromName = kIdentification;
  posting.toName = toName;
  posting.subject = settings.subject;
  posting.attribute = attribute;
  posting.splitKb = settings.splitKb;
  return posting;
}

// Posts the report as netmail.
Status postNetmail(Env& env, BufferedFile& report, const RunSettings& settings, const std::string& directory,
                   const std::string& lockPath, const NodeAddress& destination, const NodeAddress& origin,
                   SerialSource& serials, PostingReporter& reporter) {
  const NetmailAttributes attributes = netmailAttributes(settings.attribLetters);
  NetmailRequest request;
  static_cast<PostingRequest&>(request) = postingRequest(settings, destination, origin, kToSysop, attributes.word);
  request.flags = attributes.flags;
  request.directory = directory;
  request.lockPath = lockPath;
  // No directory configured means none: never the root directory.
  if (request.directory.empty()) return Status::failure("", "no netmail directory");
  const PostingResult result = writeNetmail(env, report, request, serials, reporter);
  reporter.netmailEnded(result);
  return result.status;
}

// Posts the report as echomail in a new packet.
Status postEchomail(Env& env, BufferedFile& report, const RunSettings& settings, const std::string& directory,
                    const NodeAddress& destination, const NodeAddress& origin, SerialSource& serials,
                    PostingReporter& reporter) {
  if (directory.empty()) return Status::failure("", "no packet directory");
  std::unique_ptr<Packet> packet;
  Status created = createPacket(packet, env, directory, destination, origin);
  if (!created.ok()) return created;
  reporter.creatingPacket();
  EchomailRequest request;
  static_cast<PostingRequest&>(request) = postingRequest(settings, destination, origin, kToAll, 0);
  request.areaTag = settings.pktArea;
  request.originText = settings.originText;
  Status written = writePacketMessages(env, report, *packet, request, serials);
  if (!written.ok()) {
    // A short report is never sent.
    discardPacket(env, *packet);
    return written;
  }
  return closePacket(env, *packet);
}

// What a run is asked to do once its options are read: the words of the
// run (for the reset's guard) beside the settings.
struct RunRequest {
  RunSettings settings;
  GivenWords words;
  std::vector<DataWordDoubt> dataWordDoubts;  // of the option file's data file words, as in words.optionFile
  bool optionFileUnread = false;  // named with -@, but not read
};

// The host's files: where they are and what its configuration says.
struct HostFiles {
  std::string home;  // the host directory; empty for the current one
  std::string configPath;
  std::string nodePath;
  ConfigImage image;
};

// The report file, open and locked for the whole run.
struct ReportFile {
  std::string name;
  std::unique_ptr<BufferedFile> stream;
};

// Where the run's messages go and come from, and which nodes it takes.
struct Targets {
  LinkFilter link;
  NodeAddress destination;
  NodeAddress origin;
};

// The command line, the help and version words, then the option file. An
// exit code when the run ends here.
// The host directory as a directory to join names to ("." for the current
// one): where the serial book and the netmail lock lie.
std::string hostHome(const HostFiles& host) { return host.home.empty() ? std::string(".") : host.home; }

std::optional<ExitCode> takeOptions(const std::vector<std::string>& args, Env& env, RunRequest& request) {
  Console& console = env.console();
  RunSettings& settings = request.settings;
  const size_t stop = parseCommandLine(args, settings, kOptionTable);
  if (showsUsage(args, settings)) {
    console.clearScreen();
    console.out(usageText() + "\n");
    return ExitCode::Normal;
  }
  if (hasWholeWord(args, kVersionWord)) {
    console.out(std::string(kIdentification) + "\n");
    return ExitCode::Normal;
  }
  // Words dropped by the scan are named, so that nothing asked for is
  // left out without a word.
  if (std::string line = unappliedWordsLine(args, stop, kOptionTable); !line.empty()) console.err(line);
  // Every word of the run, for the guard of a reset.
  request.words.commandLine.assign(args.begin() + (args.empty() ? 0 : 1), args.end());
  request.words.commandLineApplied = stop > 0 ? stop - 1 : 0;
  if (settings.optionFileName[0] != '\0') {
    // An option file that cannot be read is told, and a report goes on with
    // what the command line gave (a reset does not: see resolveTargets).
    Status read = settings.optionFileNameCut
                      ? Status::systemError(settings.optionFileName, ENAMETOOLONG)
                      : parseOptionFile(env, settings.optionFileName, settings, kOptionTable, &request.words.optionFile,
                                        &request.dataWordDoubts, &request.words.optionFileCut);
    if (!read.ok()) {
      console.err(read.line());
      request.optionFileUnread = true;
    }
  }
  return std::nullopt;
}

// Opens one of the host's files, which must be a regular file (a pipe or
// device has no end to read to); none when it cannot be had.
std::unique_ptr<File> openHostFile(Env& env, const std::string& path, OpenMode mode, Share share) {
  OpenResult opened = env.open(path, mode, share);
  if (!opened.file) {
    env.console().err(opened.status.line());
    return nullptr;
  }
  if (!opened.file->regular()) {
    env.console().err(Status::failure(path, File::kNotRegularText).line());
    return nullptr;
  }
  return std::move(opened.file);
}

// Finds the host files and reads the configuration image, which must be of
// the version quorix knows.
std::optional<ExitCode> readHostConfig(Env& env, HostFiles& host) {
  Console& console = env.console();
  host.home = hostDirectory(env);
  host.configPath = hostFilePath(host.home, kConfigFileName);
  host.nodePath = hostFilePath(host.home, kNodeFileName);

  std::unique_ptr<File> config = openHostFile(env, host.configPath, OpenMode::Read, Share::DenyWrite);
  if (!config) return ExitCode::HostFileFailed;
  size_t filled = 0;
  Status read = readConfigImage(*config, host.image, filled);
  config->close().ignore();  // read only: the image is what was read
  if (!read.ok()) {
    console.err(read.line());
    return ExitCode::HostFileFailed;
  }
  warnShortConfig(console, host.configPath, filled);
  if (configVersion(host.image) != kConfigVersion) {
    console.out("wrong ZUMEK version!\n");
    return ExitCode::WrongVersion;
  }
  return std::nullopt;
}

// A report reads the node file under a shared lock (a read-only file will
// do); a reset writes it only while no other run reads it, and does not
// wait: refused, it changes nothing.
std::optional<ExitCode> openNodeFile(Env& env, const HostFiles& host, bool reset,
                                     std::unique_ptr<NodeFile>& nodeFile) {
  std::unique_ptr<File> opened = reset ? openHostFile(env, host.nodePath, OpenMode::ReadWrite, Share::DenyAll)
                                       : openHostFile(env, host.nodePath, OpenMode::Read, Share::DenyWrite);
  if (!opened) return ExitCode::HostFileFailed;
  nodeFile = std::make_unique<NodeFile>(std::move(opened));
  return std::nullopt;
}

void showBanner(Console& console, const RunSettings& settings) {
  if (!settings.editMode) {
    console.clearScreen();
    console.outCp437(separatorLine());
    console.out("\n");
    console.out(std::string(12, ' ') + kIdentification + "\n");
  }
  console.outCp437(separatorLine());
  console.out("\n");
}

// Opens the report file ("w+t", or "a+t" for a name that begins with "+"):
// without emptying it and locked, waiting while another run writes or posts
// it; emptied only then, and held to the end of the posting, so no run posts
// another's report.
std::optional<ExitCode> openReport(Env& env, const RunSettings& settings, const HostFiles& host, ReportFile& report) {
  Console& console = env.console();
  std::string_view name = settings.reportFileName;
  const bool append = !name.empty() && name[0] == '+';
  if (append) name.remove_prefix(1);
  report.name = name.empty() ? kDefaultReportFile : std::string(name);
  // A path longer than the field was cut: what is left names another file.
  if (settings.reportFileNameCut) {
    console.err(Status::systemError(report.name, ENAMETOOLONG).line());
    return ExitCode::ReportFileFailed;
  }
  // Creating the report empties the file: never one of the host's (the
  // serial book and the netmail lock among them), by whatever path, nor a
  // file that cannot be told from them.
  const std::string bookPath = serialBookPath(hostHome(host));
  const std::string lockPath = joinPath(hostHome(host), kNetmailLockName);
  const Status hostFile = Status::failure(report.name, "is a host file, not a report file");
  for (const std::string* guarded : {&host.nodePath, &host.configPath, &bookPath, &lockPath}) {
    bool same = false;
    Status looked = env.sameFile(report.name, *guarded, same);
    if (!looked.ok()) {
      console.err(looked.line());
      return ExitCode::ReportFileFailed;
    }
    if (same) {
      console.err(hostFile.line());
      return ExitCode::ReportFileFailed;
    }
  }
  // The console's own file (-f/dev/stdout >> quorix.log, or the log by its
  // name): opened again and emptied, it would lose what the log holds, and
  // the console lines would land inside the report. It is written through
  // the console's stream instead, at its place among the console lines, and
  // never posted: a message would carry the console text.
  if (const int stream = env.consoleStreamOf(report.name); stream != 0) {
    if (reportOptions(settings).posted) {
      console.err(Status::failure(report.name, "is the console's own file, not a report to post").line());
      return ExitCode::ReportFileFailed;
    }
    OpenResult opened = env.openConsoleStream(stream);
    if (!opened.file) {
      console.err(opened.status.on(report.name).line());
      return ExitCode::ReportFileFailed;
    }
    report.stream = std::make_unique<BufferedFile>(std::move(opened.file), textLineEnds());
    console.out((append ? "appending " : "creating ") + report.name + "\n");
    return std::nullopt;
  }
  OpenResult opened = env.open(report.name, append ? OpenMode::Append : OpenMode::CreateOrKeep, Share::DenyAllWait);
  if (!opened.file) {
    console.err(opened.status.line());
    return ExitCode::ReportFileFailed;
  }
  // A host without a book or a netmail lock yet: the name may still lead
  // there (a link, the host directory by another path), and the open has
  // just created it. That empty file is no book or lock and is taken away
  // again; a real one is never empty, and a report under the lock's name
  // would have its first bytes overwritten by the next posting.
  for (const std::string* guarded : {&bookPath, &lockPath}) {
    bool created = false;
    if (!env.sameFile(report.name, *guarded, created).ok() || !created) continue;
    uint64_t size = 0;
    const bool empty = opened.file->seek(0, Whence::End, size).ok() && size == 0;
    opened.file->close().ignore();  // nothing was written
    if (empty) env.remove(*guarded).ignore();
    console.err(hostFile.line());
    return ExitCode::ReportFileFailed;
  }
  // A device or pipe cannot be read back for posting (/dev/null would post
  // an empty message); it may take a report that is not posted.
  if (reportOptions(settings).posted && !opened.file->regular()) {
    console.err(Status::failure(report.name, File::kNotRegularText).line());
    return ExitCode::ReportFileFailed;
  }
  if (!append) {
    Status emptied = opened.file->truncate();
    if (!emptied.ok()) {
      console.err(emptied.line());
      return ExitCode::ReportFileFailed;
    }
  }
  // A text stream, "w+t" or "a+t": line ends as the system's text files
  // store them, and the writers' split positions count them so.
  report.stream = std::make_unique<BufferedFile>(std::move(opened.file), textLineEnds());
  console.out((append ? "appending " : "creating ") + report.name + "\n");
  return std::nullopt;
}

// The -link filter, the reset's guard, the destination and origin of the
// messages and the period. An invalid link is no filter for a report; a
// reset with it, or with a word it does not understand, is cancelled.
std::optional<ExitCode> resolveTargets(RunRequest& request, const ConfigImage& image, Console& console,
                                       Targets& targets) {
  RunSettings& settings = request.settings;
  // A -link value longer than its field is never cut: the cut text is
  // another name or pattern, which selects other nodes.
  const std::optional<std::string_view> linkGiven =
      givenValue(request.words, &textField<&RunSettings::linkText>, kOptionTable);
  const bool linkTooLong = linkGiven && linkGiven->size() > kLinkTextMax;
  std::optional<LinkFilter> link;
  if (linkTooLong) {
    console.out("-link too long: " + std::string(*linkGiven) + "\n");
  } else {
    link = classifyLinkText(settings.linkText);
    if (!link) console.out("invalid link address specified. ignored.\n");
  }
  const bool linkInvalid = !link;
  if (linkInvalid) settings.linkText[0] = '\0';
  targets.link = link.value_or(LinkFilter{});
  if (settings.reset) {
    // A mistyped word could widen a reset to every node, and so could an
    // option file that was not read (its -link with it) or a -link behind
    // a number out of range, where the scan ended: the reset is done only
    // when every word is understood and applied and every file read. A
    // report ignores such words.
    const std::vector<std::string> doubts = resetDoubts(request.words, kOptionTable);
    for (const std::string& line : doubts) console.out(line);
    if (linkInvalid || !doubts.empty() || request.optionFileUnread) {
      console.out("reset cancelled!\n");
      return ExitCode::ResetCancelled;
    }
  }

  const NodeAddress mainAddress = configAddress(image, 0);
  targets.destination = mainAddress;
  if (settings.destText[0] != '\0' && !parseAddress(settings.destText, targets.destination)) {
    console.out("invalid destination address. ignored\n");
    targets.destination = mainAddress;
  }
  targets.origin = chooseOrigin(settings.origText, image, console);
  if (settings.splitKbCapped) console.out("split size above 32767. 32767 taken.\n");
  settings.period = choosePeriod(settings);
  return std::nullopt;
}

// A reset whose -link names no node of the file (a mistyped address)
// changed nothing: that is told, not "done!".
ExitCode noNodeReset(Console& console) {
  console.err("no node selected: nothing reset\n");
  return ExitCode::ResetCancelled;
}

// Resets the selected records in place; the reset is on disk before it is
// reported done. A node file that fails to read stops it there: what was
// reset before is written whole, nothing past the failure is touched.
ExitCode resetNodes(NodeFile& nodeFile, const LinkFilter& link, const RunSettings& settings, const HostFiles& host,
                    Env& env) {
  Console& console = env.console();
  NodeRecord record;
  size_t selected = 0;
  for (;;) {
    const uint8_t* bytes = nullptr;
    Status read = nodeFile.nextRecord(bytes);
    if (!read.ok()) {
      // The records reset before it are written and synced; the read's
      // failure is the one told (the same disk failing these writes too
      // would only repeat it).
      nodeFile.sync().ignore();
      nodeFile.close().ignore();
      console.err(read.on(host.nodePath).line());
      return ExitCode::HostFileFailed;
    }
    if (bytes == nullptr) break;
    if (!nodeSelected(link, RecordView(bytes))) continue;
    ++selected;
    // The record buffer: the reset changes it and writes it back.
    std::memcpy(record.bytes.data(), bytes, kNodeRecordSize);
    Status status = resetNodeStatistics(record, nodeFile, env.clock());
    if (!status.ok()) {
      console.err(status.on(host.nodePath).line());
      return ExitCode::HostFileFailed;
    }
  }
  Status status = nodeFile.sync();
  Status closed = nodeFile.close();
  if (status.ok()) status = closed;
  if (!status.ok()) {
    console.err(status.on(host.nodePath).line());
    return ExitCode::HostFileFailed;
  }
  if (selected == 0) return noNodeReset(console);
  if (!settings.editMode) console.out("\ndone!\n");
  return ExitCode::Normal;
}

// Writes the report of the selected records: the header before the first
// record (a node file without records has none), an entry per selected
// record, then the totals and closing lines. A report cut short (a full
// disk, a node file that fails to read) is never posted; one to be posted
// is made durable first, so a write the file system loses shows here.
std::optional<ExitCode> writeReport(NodeFile& nodeFile, const LinkFilter& link, const ReportOptions& reporting,
                                    const HostFiles& host, ReportFile& report, DataFiles& dataFiles, Env& env) {
  Console& console = env.console();
  Clock& clock = env.clock();
  StampTimes stamps(clock);
  ReportTotals totals;
  bool headerWritten = false;
  for (;;) {
    const uint8_t* bytes = nullptr;
    Status read = nodeFile.nextRecord(bytes);
    if (!read.ok()) {
      nodeFile.close().ignore();  // only read; its failure is told here
      console.err(read.on(host.nodePath).line());
      // The entries written so far stay, without totals: no report of a
      // part of the nodes passes for one of all.
      report.stream->close().ignore();  // the run fails already
      console.out("report incomplete!\n");
      return ExitCode::HostFileFailed;
    }
    if (bytes == nullptr) break;
    const RecordView record(bytes);
    if (!headerWritten) {
      writeReportHeader(*report.stream, reporting, clock.now());
      headerWritten = true;
    }
    if (!nodeSelected(link, record)) continue;
    writeNodeEntry(*report.stream, record, stamps, reporting, totals);
    if (!dataFiles.empty() && entryListed(record, reporting)) dataFiles.node(record);
  }
  nodeFile.close().ignore();  // only read, to its end: the report holds what was read
  writeReportEnd(*report.stream, reporting, totals);
  Status written = reporting.posted ? report.stream->sync() : report.stream->flush();
  if (!written.ok()) {
    console.err(written.line());
    return ExitCode::ReportFileFailed;
  }
  return std::nullopt;
}

// Starts the data files (--csv, --json, --html) beside the report: none
// may replace a host file, the serial book, the report or the option file.
void openDataFiles(Env& env, const RunRequest& request, const HostFiles& host, const ReportFile& report,
                   DataFiles& dataFiles) {
  const std::vector<GuardedFile> guarded = {
      {host.configPath, "is a host file, not a data file"},
      {host.nodePath, "is a host file, not a data file"},
      {serialBookPath(hostHome(host)), "is a host file, not a data file"},
      {joinPath(hostHome(host), kNetmailLockName), "is a host file, not a data file"},
      {report.name, "is the report file, not a data file"},
      {request.settings.optionFileName, "is the option file, not a data file"},
  };
  DataReportContext context;
  context.options = reportOptions(request.settings);
  context.host = configAddress(host.image, 0);
  context.madeAt = env.clock().calendarSeconds();
  std::vector<std::string> words = request.words.commandLine;
  words.insert(words.end(), request.words.optionFile.begin(), request.words.optionFile.end());
  std::vector<DataWordDoubt> doubts = request.dataWordDoubts;
  for (DataWordDoubt& doubt : doubts) doubt.index += request.words.commandLine.size();
  dataFiles.open(env, words, doubts, guarded, context);
}

// The netmail lock's path, or none when its name is not quorix's own file:
// a link, or another name of a host file or of the report. The lock's
// record is written at its start, which would overwrite that file's first
// bytes (a link to no file would make a file where it leads). Numbering
// then goes on without the lock, as in a host directory where it cannot be
// made, and the error stream says so.
std::string netmailLockPath(Env& env, const HostFiles& host, const ReportFile& report) {
  const std::string path = joinPath(hostHome(host), kNetmailLockName);
  NameKind kind = NameKind::Missing;
  bool foreign = !env.nameKind(path, kind).ok() || kind == NameKind::Link;
  const std::string bookPath = serialBookPath(hostHome(host));
  for (const std::string* other : {&host.nodePath, &host.configPath, &bookPath, &report.name}) {
    bool same = false;
    if (!foreign && (!env.sameFile(path, *other, same).ok() || same)) foreign = true;
  }
  if (!foreign) return path;
  env.console().err(path + ": a link or another file, not used as the netmail lock\n");
  return {};
}

// Posts the finished report as netmail and as echomail, as asked; both
// writers rewind the report and read it from its start, and every message of the run
// takes its serial from one source, which shares the host's serial book
// with every other run.
ExitCode postReport(Env& env, ReportFile& report, const RunSettings& settings, const HostFiles& host,
                    const Targets& targets) {
  Console& console = env.console();
  SerialSource serials(env, host.home.empty() ? std::string(".") : host.home);
  PostingReporter reporter(console);
  bool postingFailed = false;
  // The host's directories, relative ones taken from the host directory.
  const std::string netmailPath = findHostDirectory(env, host.home, netmailDirectory(host.image));
  const std::string packetPath = findHostDirectory(env, host.home, packetDirectory(host.image));
  if (settings.netmail) {
    Status posted = postNetmail(env, *report.stream, settings, netmailPath, netmailLockPath(env, host, report),
                                targets.destination, targets.origin, serials, reporter);
    if (!posted.ok()) {
      console.err(posted.line());
      postingFailed = true;
    }
  }
  if (settings.pktArea[0] != '\0') {
    Status posted = postEchomail(env, *report.stream, settings, packetPath, targets.destination, targets.origin,
                                 serials, reporter);
    if (!posted.ok()) {
      console.err(posted.line());
      postingFailed = true;
    }
  }
  // What killed runs left in the directories this run wrote to goes last,
  // when the messages are out.
  removeAbandonedTemporaries(env, hostHome(host));  // the serial book's
  if (settings.netmail && !netmailPath.empty()) removeAbandonedTemporaries(env, hostPath(netmailPath));
  if (settings.pktArea[0] != '\0' && !packetPath.empty()) removeAbandonedTemporaries(env, hostPath(packetPath));
  // Every message and packet is complete and named by now. The report file
  // was written and made durable before posting; a close that still fails
  // (a lost write-back on a network file system) is told.
  Status closed = report.stream->close();
  if (!closed.ok()) {
    console.err(closed.line());
    return ExitCode::ReportFileFailed;
  }
  if (!settings.editMode) console.out("\ndone!\n");
  return postingFailed ? ExitCode::PostingFailed : ExitCode::Normal;
}

}  // namespace

ExitCode runQuorix(const std::vector<std::string>& args, Env& env) {
  RunRequest request;
  if (std::optional<ExitCode> ended = takeOptions(args, env, request)) return *ended;
  const RunSettings& settings = request.settings;
  HostFiles host;
  if (std::optional<ExitCode> failed = readHostConfig(env, host)) return *failed;
  std::unique_ptr<NodeFile> nodeFile;
  if (std::optional<ExitCode> failed = openNodeFile(env, host, settings.reset, nodeFile)) return *failed;
  showBanner(env.console(), settings);
  ReportFile report;
  if (!settings.reset) {
    if (std::optional<ExitCode> failed = openReport(env, settings, host, report)) return *failed;
  }
  Targets targets;
  if (std::optional<ExitCode> failed = resolveTargets(request, host.image, env.console(), targets)) return *failed;
  env.console().out("reading " + host.nodePath + "\n");

  if (settings.reset) return resetNodes(*nodeFile, targets.link, settings, host, env);
  DataFiles dataFiles;
  openDataFiles(env, request, host, report, dataFiles);
  std::optional<ExitCode> failed =
      writeReport(*nodeFile, targets.link, reportOptions(settings), host, report, dataFiles, env);
  // The data files are published only beside a complete report.
  const bool dataWritten = dataFiles.finish(env, !failed);
  if (failed) return *failed;
  const ExitCode posted = postReport(env, report, settings, host, targets);
  return dataWritten ? posted : ExitCode::ReportFileFailed;
}

}  // namespace quorix
