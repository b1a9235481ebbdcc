#include "run/run_driver.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>

#include "common/decimal_number.h"
#include "common/identification.h"
#include "common/node_address.h"
#include "common/text.h"
#include "fido/message_serial.h"
#include "fido/netmail_writer.h"
#include "fido/packet_writer.h"
#include "fido/serial_book.h"
#include "host/host_config.h"
#include "host/host_directory.h"
#include "host/host_files.h"
#include "host/node_file.h"
#include "host/output_guard.h"
#include "platform/buffered_file.h"
#include "platform/path.h"
#include "platform/pending_file.h"
#include "report/link_filter.h"
#include "report/report_writer.h"
#include "run/data_files.h"
#include "run/options.h"
#include "run/run_reporter.h"
#include "run/run_settings.h"

namespace quorix {
namespace {

constexpr char kToSysop[] = "Sysop";
constexpr char kToAll[] = "*.*";
constexpr char kDefaultReportFile[] = "nodestat.lst";

bool showsUsage(const std::vector<std::string>& args, const RunSettings& settings) {
  if (settings.showHelp || hasWholeWord(args, kHelpWord)) return true;
  return args.size() > 1 && !isOptionWord(args[1]);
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

// The origin of the messages: the main address, an AKA of the host's
// address table, or an address; the option's reader has already refused
// a value that is neither.
NodeAddress chooseOrigin(const std::string& text, const ConfigImage& image, RunReporter& reporter) {
  const NodeAddress main = configAddress(image, 0);
  if (text.empty()) return main;
  if (text.find(':') != std::string::npos) {
    NodeAddress address;
    if (parseAddress(text, address)) return address;
    reporter.invalidOrigin();
    return main;
  }
  const NumberRead aka = readDecimal(text, {0, kAddressTableEntries - 1, true, true});
  // An entry the host left empty (0:0/0.0) is no address to send from.
  if (!aka.ok() || (aka.value != 0 && configAddress(image, static_cast<int>(aka.value)) == NodeAddress{})) {
    reporter.invalidOrigin();
    return main;
  }
  return configAddress(image, static_cast<int>(aka.value));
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

// Where the run's messages go and come from, and which nodes it takes.
struct Targets {
  LinkFilter link;
  NodeAddress destination;
  NodeAddress origin;
};

// The report as netmail, composed under temporary names; false when it
// failed (told, nothing of it left).
bool composeNetmailPosting(Env& env, BufferedFile& report, const RunSettings& settings, const std::string& directory,
                           const std::string& lockPath, const Targets& targets, SerialSource& serials,
                           RunReporter& reporter, NetmailRequest& request, ComposedNetmail& composed,
                           Status& failure) {
  const NetmailAttributes attributes = netmailAttributes(settings.attribLetters);
  static_cast<PostingRequest&>(request) =
      postingRequest(settings, targets.destination, targets.origin, kToSysop, attributes.word);
  request.flags = attributes.flags;
  request.directory = directory;
  request.lockPath = lockPath;
  // No directory configured means none: never the root directory.
  if (request.directory.empty()) {
    failure = Status::failure("", "no netmail directory");
    return false;
  }
  const PostingResult result = composeNetmail(env, report, request, serials, reporter, composed);
  if (result.status.ok()) return true;
  reporter.netmailEnded(result);
  failure = result.status;
  return false;
}

// The echomail of the run: the report in a new packet of the area.
EchomailRequest echomailRequest(const RunSettings& settings, const std::string& directory, const Targets& targets) {
  EchomailRequest request;
  static_cast<PostingRequest&>(request) =
      postingRequest(settings, targets.destination, targets.origin, kToAll, 0);
  request.directory = directory;
  request.areaTag = settings.pktArea;
  request.originText = settings.originText;
  return request;
}

// What a run is asked to do once its options are read: the settings, and
// the account of every input that gave them.
struct RunRequest {
  RunSettings settings;
  InputAccount account;
};

// The report file, open and locked for the whole run.
struct ReportFile {
  std::string name;
  std::unique_ptr<BufferedFile> stream;
};

// The command line, the help and version words, then the option file. An
// exit code when the run ends here. Every input that was not applied is
// named, so that nothing asked for is left out without a word.
std::optional<ExitCode> takeOptions(const std::vector<std::string>& args, Env& env, RunRequest& request,
                                    RunReporter& reporter) {
  RunSettings& settings = request.settings;
  parseCommandLine(args, settings, kOptionTable, request.account);
  if (showsUsage(args, settings)) return reporter.usage();
  if (hasWholeWord(args, kVersionWord)) return reporter.version();
  readNamedOptionFile(env, settings, kOptionTable, request.account);
  request.account.settle();
  reporter.notApplied(request.account);
  return std::nullopt;
}

// Registers what no output of the run may be: the host's files, every
// option file named (on the command line or in an option file, read or
// not, by the name as given) and the files behind the descriptors the run
// was started with.
void protectRunFiles(const RunRequest& request, const HostFiles& host, OutputGuard& guard) {
  for (const std::string* path : {&host.configPath, &host.nodePath, &host.bookPath, &host.lockPath}) {
    guard.protect(*path, Guarded::HostFile);
  }
  guard.protect(request.settings.optionFileName, Guarded::OptionFile);
  // Every word of the account that names an option file, applied or not.
  for (const InputEntry& entry : request.account.entries()) {
    for (const OptionMatch& match : matchOptionRows(entry.word, kOptionTable)) {
      if (match.row->text == &textField<&RunSettings::optionFileName>) {
        guard.protect(std::string(match.value), Guarded::OptionFile);
      }
    }
  }
  guard.protectInherited();
}

// Finds the host files and reads the configuration image, which must be of
// the version quorix knows.
std::optional<ExitCode> readHostConfig(Env& env, HostFiles& host, RunReporter& reporter) {
  host = locateHostFiles(env);
  size_t filled = 0;
  Status read = readConfigImage(env, host, filled);
  if (!read.ok()) return reporter.hostFileFailed(read);
  // A configuration shorter than its image was cut (a full disk, a copy
  // that broke off): its missing bytes, directories among them, read as
  // zero.
  if (filled < kConfigImageSize) reporter.shortConfig(host.configPath, filled);
  if (configVersion(host.image) != kConfigVersion) return reporter.wrongVersion();
  return std::nullopt;
}

// A report reads the node file under a shared lock (a read-only file will
// do); a reset writes it only while no other run reads it, and does not
// wait: refused, it changes nothing.
std::optional<ExitCode> openNodeFile(Env& env, const HostFiles& host, bool reset,
                                     std::unique_ptr<NodeFile>& nodeFile, RunReporter& reporter) {
  OpenResult opened = reset ? openHostFile(env, host.nodePath, OpenMode::ReadWrite, Share::DenyAll)
                            : openHostFile(env, host.nodePath, OpenMode::Read, Share::DenyWrite);
  if (!opened.file) return reporter.hostFileFailed(opened.status);
  nodeFile = std::make_unique<NodeFile>(std::move(opened.file));
  return std::nullopt;
}

// Opens the report file ("w+t", or "a+t" for a name that begins with "+"):
// without emptying it and locked, waiting while another run writes or posts
// it; emptied only then, and held to the end of the posting, so no run posts
// another's report.
std::optional<ExitCode> openReport(Env& env, const RunRequest& request, const OutputGuard& guard, ReportFile& report,
                                   RunReporter& reporter) {
  const RunSettings& settings = request.settings;
  std::string_view name = settings.reportFileName;
  const bool append = !name.empty() && name[0] == '+';
  if (append) name.remove_prefix(1);
  report.name = name.empty() ? kDefaultReportFile : std::string(name);
  // A path longer than the field is refused (its line was told with the
  // inputs not applied): cut, it would name another file, and the default
  // is not the file asked for.
  if (settings.reportFileNameCut) return reporter.reportFileRefused();
  // Creating the report empties the file, appending changes it: never one
  // that the run must not write (a host file, an option file, a file the
  // run was started with open), by whatever name.
  if (Status allowed = guard.allow(report.name, OutputKind::Report); !allowed.ok()) {
    return reporter.reportFileFailed(allowed);
  }
  // The console's own file (-f/dev/stdout >> quorix.log, or the log by its
  // name): opened again and emptied, it would lose what the log holds, and
  // the console lines would land inside the report. It is written through
  // the console's stream instead, at its place among the console lines, and
  // never posted: a message would carry the console text.
  if (const int stream = env.standardStreamOf(report.name); stream == 1 || stream == 2) {
    if (reportOptions(settings).posted) {
      return reporter.reportFileFailed(
          Status::failure(report.name, "is the console's own file, not a report to post"));
    }
    OpenResult opened = env.openConsoleStream(stream);
    if (!opened.file) return reporter.reportFileFailed(opened.status.on(report.name));
    report.stream = std::make_unique<BufferedFile>(std::move(opened.file), textLineEnds());
    reporter.reportOpened(report.name, append);
    return std::nullopt;
  }
  OpenResult opened = env.open(report.name, append ? OpenMode::Append : OpenMode::CreateOrKeep, Share::DenyAllWait);
  if (!opened.file) return reporter.reportFileFailed(opened.status);
  // A device or pipe cannot be read back for posting (/dev/null would post
  // an empty message); it may take a report that is not posted.
  if (reportOptions(settings).posted && !opened.file->regular()) {
    return reporter.reportFileFailed(Status::failure(report.name, File::kNotRegularText));
  }
  if (!append) {
    Status emptied = opened.file->truncate();
    if (!emptied.ok()) return reporter.reportFileFailed(emptied);
  }
  // A text stream, "w+t" or "a+t": line ends as the system's text files
  // store them, and the writers' split positions count them so.
  report.stream = std::make_unique<BufferedFile>(std::move(opened.file), textLineEnds());
  reporter.reportOpened(report.name, append);
  return std::nullopt;
}

// The -link filter, the reset's guard, the destination and origin of the
// messages and the period. A value its option's reader refused was not
// applied (the default stands) and is told as it always was; a reset runs
// only when every input of the run was applied.
std::optional<ExitCode> resolveTargets(RunRequest& request, const ConfigImage& image, Targets& targets,
                                       RunReporter& reporter) {
  RunSettings& settings = request.settings;
  auto refused = [&request](std::string_view field) {
    const InputEntry* given = request.account.decider(field);
    return given != nullptr && given->reason == InputReason::ValueRefused;
  };
  std::optional<LinkFilter> link = classifyLinkText(settings.linkText);
  if (refused("link") || !link) {
    reporter.invalidLink();
    settings.linkText[0] = '\0';
    link = LinkFilter{};
  }
  targets.link = *link;
  // Any input not applied could have shaped the selection (a mistyped
  // -link, one behind the scan's end, one in a file that was not read, a
  // value cut or past its field): the reset is not done.
  if (settings.reset && !request.account.allApplied()) return reporter.resetCancelled();

  const NodeAddress mainAddress = configAddress(image, 0);
  targets.destination = mainAddress;
  if (refused("dest") ||
      (settings.destText[0] != '\0' && !parseAddress(settings.destText, targets.destination))) {
    reporter.invalidDestination();
    targets.destination = mainAddress;
  }
  if (refused("orig")) {
    reporter.invalidOrigin();
    targets.origin = mainAddress;
  } else {
    targets.origin = chooseOrigin(settings.origText, image, reporter);
  }
  if (settings.splitKbCapped) reporter.splitCapped();
  settings.period = choosePeriod(settings);
  return std::nullopt;
}

// Resets the selected records in place; the reset is on disk before it is
// reported done. A node file that fails to read stops it there: what was
// reset before is written whole, nothing past the failure is touched.
ExitCode resetNodes(NodeFile& nodeFile, const LinkFilter& link, const RunSettings& settings, const HostFiles& host,
                    Env& env, RunReporter& reporter) {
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
      return reporter.hostFileFailed(read.on(host.nodePath));
    }
    if (bytes == nullptr) break;
    if (!nodeSelected(link, RecordView(bytes))) continue;
    ++selected;
    // The record buffer: the reset changes it and writes it back.
    std::memcpy(record.bytes.data(), bytes, kNodeRecordSize);
    Status status = resetNodeStatistics(record, nodeFile, env.clock());
    if (!status.ok()) return reporter.hostFileFailed(status.on(host.nodePath));
  }
  Status status = nodeFile.sync();
  Status closed = nodeFile.close();
  if (status.ok()) status = closed;
  if (!status.ok()) return reporter.hostFileFailed(status.on(host.nodePath));
  // A reset whose -link names no node of the file (a mistyped address)
  // changed nothing: that is told, not "done!".
  if (selected == 0) return reporter.noNodeSelected();
  return reporter.done(settings.editMode);
}

// Writes the report of the selected records: the header before the first
// record (a node file without records has none), an entry per selected
// record, then the totals and closing lines. A report cut short (a full
// disk, a node file that fails to read) is never posted; one to be posted
// is made durable first, so a write the file system loses shows here.
std::optional<ExitCode> writeReport(NodeFile& nodeFile, const LinkFilter& link, const ReportOptions& reporting,
                                    const HostFiles& host, ReportFile& report, DataFiles& dataFiles, Env& env,
                                    RunReporter& reporter) {
  Clock& clock = env.clock();
  StampTimes stamps(clock);
  ReportTotals totals;
  bool headerWritten = false;
  for (;;) {
    const uint8_t* bytes = nullptr;
    Status read = nodeFile.nextRecord(bytes);
    if (!read.ok()) {
      nodeFile.close().ignore();  // only read; its failure is told here
      // The entries written so far stay, without totals: no report of a
      // part of the nodes passes for one of all.
      report.stream->close().ignore();  // the run fails already
      return reporter.reportIncomplete(read.on(host.nodePath));
    }
    if (bytes == nullptr) break;
    const RecordView record(bytes);
    if (!headerWritten) {
      writeReportHeader(*report.stream, reporting, clock.now());
      headerWritten = true;
    }
    if (!nodeSelected(link, record)) continue;
    const bool listed = writeNodeEntry(*report.stream, record, stamps, reporting, totals);
    if (listed && !dataFiles.empty()) dataFiles.node(record);
  }
  nodeFile.close().ignore();  // only read, to its end: the report holds what was read
  writeReportEnd(*report.stream, reporting, totals);
  Status written = reporting.posted ? report.stream->sync() : report.stream->flush();
  if (!written.ok()) return reporter.reportFileFailed(written);
  return std::nullopt;
}

// Starts the data files (--csv, --json, --html) beside the report: none
// may replace a file the guard protects (the host's, the report, an option
// file, a file the run was started with open) or another data file.
void openDataFiles(Env& env, const RunRequest& request, const HostFiles& host, OutputGuard& guard,
                   DataFiles& dataFiles) {
  DataReportContext context;
  context.options = reportOptions(request.settings);
  context.host = configAddress(host.image, 0);
  context.madeAt = env.clock().calendarSeconds();
  // The data file words that were applied; one refused was named already.
  std::vector<std::string> words;
  for (const InputEntry& entry : request.account.entries()) {
    if (entry.applied() && isDataFileWord(entry.word)) words.push_back(entry.word);
  }
  dataFiles.open(env, words, guard, context);
}

// The netmail lock's path, or none when its name is not quorix's own file
// to write in place: a link, a file of other names (a hard link to a host
// file), something other than a regular file, or a file the guard
// protects. The lock's record is written at its start, which would
// overwrite that file's first bytes. Numbering then goes on without the
// lock, as in a host directory where it cannot be made, and the error
// stream says why.
std::string netmailLockPath(const HostFiles& host, const OutputGuard& guard, RunReporter& reporter) {
  const Status allowed = guard.allowStateFile(host.lockPath);
  if (allowed.ok()) return host.lockPath;
  reporter.netmailLockNotUsed(allowed);
  return {};
}

// Removes what killed runs left in the directories this run wrote to:
// the temporary files whose lock nobody holds. Where a file system gives
// no locks, its files stay, and that is told once.
void sweepTemporaries(Env& env, const std::vector<std::string>& directories, RunReporter& reporter) {
  for (const std::string& directory : directories) {
    if (removeAbandonedTemporaries(env, directory).leftWithoutLocks > 0) {
      reporter.temporariesLeftWithoutLocks(directory);
      return;
    }
  }
}

// The postings of a run, composed whole under temporary names, not yet
// published.
struct Postings {
  NetmailRequest netmail;
  ComposedNetmail parts;
  bool netmailReady = false;
  std::unique_ptr<Packet> packet;
  // A wait was given up (a lock held by a stopped run): nothing is posted.
  bool stopped = false;

  void discard(Env& env) {
    discardNetmail(env, parts);
    netmailReady = false;
    if (packet) discardPacket(env, *packet);
    packet.reset();
  }
};

// Composes every part of the netmail and the packet, as asked, and syncs
// them under temporary names before anything is published: a failure on
// the way leaves nothing of that posting (told), and a wait given up
// nothing of any.
void composePostings(Env& env, ReportFile& report, const RunSettings& settings, const HostFiles& host,
                     const OutputGuard& guard, const Targets& targets, const std::string& netmailPath,
                     const std::string& packetPath, SerialSource& serials, RunReporter& reporter,
                     Postings& postings) {
  if (settings.netmail) {
    const std::string lockPath = netmailLockPath(host, guard, reporter);
    Status failure;
    postings.netmailReady = composeNetmailPosting(env, *report.stream, settings, netmailPath, lockPath, targets,
                                                  serials, reporter, postings.netmail, postings.parts, failure);
    if (!postings.netmailReady) {
      reporter.postingFailed(failure);
      postings.stopped = failure.timedOut();
    }
  }
  if (settings.pktArea[0] != '\0' && !postings.stopped) {
    const PostingResult composed = composeEchomail(env, *report.stream, echomailRequest(settings, packetPath, targets),
                                                   serials, reporter, postings.packet);
    if (!composed.status.ok()) {
      reporter.postingEnded(composed);
      postings.stopped = composed.status.timedOut();
    }
  }
  if (postings.stopped) postings.discard(env);
}

// Publishes the composed netmail, then the packet. A netmail lock waited
// for in vain publishes neither.
void publishPostings(Env& env, Postings& postings, RunReporter& reporter) {
  if (postings.netmailReady) {
    const PostingResult result = publishNetmail(env, postings.netmail, postings.parts, reporter);
    reporter.postingEnded(result);
    if (result.status.timedOut()) postings.discard(env);
  }
  if (postings.packet) reporter.postingEnded(publishEchomail(env, *postings.packet));
}

// Posts the finished report as netmail and as echomail, as asked; both
// writers rewind the report and read it from its start, and every message of the run
// takes its serial from one source, which shares the host's serial book
// with every other run.
ExitCode postReport(Env& env, ReportFile& report, const RunSettings& settings, const HostFiles& host,
                    const OutputGuard& guard, const Targets& targets, RunReporter& reporter) {
  SerialSource serials(env, host.stateDirectory, host.bookPath, reporter);
  // A book that is not quorix's own file to replace is not used: told
  // when the first serial is taken, and the run goes on without it.
  if (Status allowed = guard.allowStateFile(host.bookPath); !allowed.ok()) serials.refuseBook(allowed);
  // The host's directories, relative ones taken from the host directory.
  const std::string netmailPath = netmailDirectoryPath(env, host);
  const std::string packetPath = packetDirectoryPath(env, host);
  Postings postings;
  composePostings(env, report, settings, host, guard, targets, netmailPath, packetPath, serials, reporter, postings);
  publishPostings(env, postings, reporter);
  // What killed runs left in the directories this run wrote to goes last,
  // when the messages are out.
  std::vector<std::string> written = {host.stateDirectory};  // the serial book's
  if (settings.netmail && !netmailPath.empty()) written.push_back(hostPath(netmailPath));
  if (settings.pktArea[0] != '\0' && !packetPath.empty()) written.push_back(hostPath(packetPath));
  sweepTemporaries(env, written, reporter);
  // Every message and packet is complete and named by now. The report file
  // was written and made durable before posting; a close that still fails
  // (a lost write-back on a network file system) is told.
  Status closed = report.stream->close();
  if (!closed.ok()) return reporter.reportFileFailed(closed);
  return reporter.done(settings.editMode);
}

}  // namespace

ExitCode runQuorix(const std::vector<std::string>& args, Env& env) {
  RunReporter reporter(env.console());
  RunRequest request;
  if (std::optional<ExitCode> ended = takeOptions(args, env, request, reporter)) return *ended;
  const RunSettings& settings = request.settings;
  HostFiles host;
  if (std::optional<ExitCode> failed = readHostConfig(env, host, reporter)) return *failed;
  OutputGuard guard(env);
  protectRunFiles(request, host, guard);
  std::unique_ptr<NodeFile> nodeFile;
  if (std::optional<ExitCode> failed = openNodeFile(env, host, settings.reset, nodeFile, reporter)) return *failed;
  reporter.banner(settings.editMode);
  ReportFile report;
  if (!settings.reset) {
    if (std::optional<ExitCode> failed = openReport(env, request, guard, report, reporter)) return *failed;
    guard.protect(report.name, Guarded::ReportFile);
  }
  Targets targets;
  if (std::optional<ExitCode> failed = resolveTargets(request, host.image, targets, reporter)) return *failed;
  reporter.reading(host.nodePath);

  if (settings.reset) return resetNodes(*nodeFile, targets.link, settings, host, env, reporter);
  DataFiles dataFiles;
  openDataFiles(env, request, host, guard, dataFiles);
  std::optional<ExitCode> failed =
      writeReport(*nodeFile, targets.link, reportOptions(settings), host, report, dataFiles, env, reporter);
  // The data files are published only beside a complete report; a failed
  // one ends the run with 255 (with the report's own code when that failed).
  for (const Status& dataFailure : dataFiles.finish(env, !failed)) reporter.dataFileFailed(dataFailure);
  sweepTemporaries(env, dataFiles.directories(), reporter);
  if (failed) return *failed;
  return postReport(env, report, settings, host, guard, targets, reporter);
}

}  // namespace quorix
