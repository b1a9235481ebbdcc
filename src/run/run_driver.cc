#include "run/run_driver.h"

#include <cstring>
#include <memory>
#include <optional>

#include "common/identification.h"
#include "common/text.h"
#include "fido/message_serial.h"
#include "fido/netmail_writer.h"
#include "fido/packet_writer.h"
#include "host/host_config.h"
#include "host/host_directory.h"
#include "host/node_file.h"
#include "platform/buffered_file.h"
#include "report/link_filter.h"
#include "report/report_writer.h"
#include "report/link_filter.h"
#include "run/options.h"
#include "common/node_address.h"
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

// Reads the configuration image; the bytes a short file lacks stay zero.
IoStatus readConfigImage(File& file, ConfigImage& image) {
  size_t filled = 0;
  while (filled < image.bytes.size()) {
    size_t got = 0;
    IoStatus status = file.read(image.bytes.data() + filled, image.bytes.size() - filled, got);
    if (!status.ok()) return status;
    if (got == 0) break;
    filled += got;
  }
  return {};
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
  if (aka < 0 || aka >= kAddressTableEntries) {
    console.out("invalid origin address. ignored.\n");
    aka = 0;
  }
  return configAddress(image, aka);
}

// Posts the report as netmail; false when it could not be written.
bool postNetmail(Env& env, BufferedFile& report, const RunSettings& settings, const std::string& directory,
                 const NodeAddress& destination, const NodeAddress& origin, SerialSource& serials) {
  NetmailRequest request;
  const NetmailAttributes attributes = netmailAttributes(settings.attribLetters);
  request.attribute = attributes.word;
  request.flags = attributes.flags;
  request.directory = directory;
  request.destination = destination;
  request.origin = origin;
  request.fromName = kIdentification;
  request.toName = kToSysop;
  request.subject = settings.subject;
  request.splitKb = settings.splitKb;
  // No directory configured means none: never the root directory.
  if (request.directory.empty()) {
    env.console().err("no netmail directory\n");
    return false;
  }
  return writeNetmail(env, report, request, serials) == 0;
}

// Posts the report as echomail in a new packet; false when it could not be
// written.
bool postEchomail(Env& env, BufferedFile& report, const RunSettings& settings, const std::string& directory,
                  const NodeAddress& destination, const NodeAddress& origin, SerialSource& serials) {
  if (directory.empty()) {
    env.console().err("no packet directory\n");
    return false;
  }
  std::unique_ptr<Packet> packet = createPacket(env, directory, destination, origin);
  if (!packet) return false;
  EchomailRequest request;
  request.destination = destination;
  request.origin = origin;
  request.fromName = kIdentification;
  request.toName = kToAll;
  request.subject = settings.subject;
  request.attribute = 0;
  request.areaTag = settings.pktArea;
  request.splitKb = settings.splitKb;
  request.originText = settings.originText;
  writePacketMessages(env, report, *packet, request, serials);
  return closePacket(env, *packet);
}

}  // namespace

ExitCode runQuorix(const std::vector<std::string>& args, Env& env) {
  Console& console = env.console();
  Clock& clock = env.clock();
  RunSettings settings;

  parseCommandLine(args, settings, kOptionTable);
  if (showsUsage(args, settings)) {
    console.clearScreen();
    console.out(usageText() + "\n");
    return ExitCode::Normal;
  }
  if (hasWholeWord(args, kVersionWord)) {
    console.out(std::string(kIdentification) + "\n");
    return ExitCode::Normal;
  }
  // Every word of the run, for the guard of a reset.
  std::vector<std::string> words(args.begin() + (args.empty() ? 0 : 1), args.end());
  if (settings.optionFileName[0] != '\0') {
    parseOptionFile(env, settings.optionFileName, settings, kOptionTable, &words);
  }

  const std::string home = hostDirectory(env);
  const std::string configPath = hostFilePath(home, "zumek.cf");
  const std::string nodePath = hostFilePath(home, "zumek.nd");

  ConfigImage image;
  {
    OpenResult config = env.open(configPath, OpenMode::Read, Share::DenyWrite);
    if (!config.file) {
      console.err(errorLine(configPath, config.error));
      return ExitCode::HostFileFailed;
    }
    if (!config.file->regular()) {
      console.err(configPath + ": not a regular file\n");
      return ExitCode::HostFileFailed;
    }
    IoStatus read = readConfigImage(*config.file, image);
    config.file->close();
    if (!read.ok()) {
      console.err(errorLine(configPath, read.error));
      return ExitCode::HostFileFailed;
    }
  }
  if (configVersion(image) != kConfigVersion) {
    console.out("wrong ZUMEK version!\n");
    return ExitCode::WrongVersion;
  }

  // A report reads the node file under a shared lock (a read-only file
  // will do); a reset writes it only while no other run reads it, and
  // does not wait: refused, it changes nothing.
  OpenResult nodeOpen = settings.reset ? env.open(nodePath, OpenMode::ReadWrite, Share::DenyAll)
                                       : env.open(nodePath, OpenMode::Read, Share::DenyWrite);
  if (!nodeOpen.file) {
    console.err(errorLine(nodePath, nodeOpen.error));
    return ExitCode::HostFileFailed;
  }
  if (!nodeOpen.file->regular()) {
    console.err(nodePath + ": not a regular file\n");
    return ExitCode::HostFileFailed;
  }
  NodeFile nodeFile(std::move(nodeOpen.file));

  if (!settings.editMode) {
    console.clearScreen();
    console.separator();
    console.out("\n");
    console.out(std::string(12, ' ') + kIdentification + "\n");
  }
  console.separator();
  console.out("\n");

  std::unique_ptr<BufferedFile> report;
  std::string reportName;
  if (!settings.reset) {
    std::string_view name = settings.reportFileName;
    bool append = !name.empty() && name[0] == '+';
    if (append) name.remove_prefix(1);
    reportName = name.empty() ? kDefaultReportFile : std::string(name);
    // Creating the report empties the file: never one of the host's.
    if (env.sameFile(reportName, nodePath) || env.sameFile(reportName, configPath)) {
      console.err(reportName + ": is a host file, not a report file\n");
      return ExitCode::ReportFileFailed;
    }
    // Opened without emptying and locked, waiting while another run
    // writes or posts it; emptied only then, and held to the end of the
    // posting, so no run posts another's report.
    OpenResult opened = env.open(reportName, append ? OpenMode::Append : OpenMode::CreateOrKeep, Share::DenyAllWait);
    if (!opened.file) {
      console.err(errorLine(reportName, opened.error));
      return ExitCode::ReportFileFailed;
    }
    // A device or pipe cannot be read back for posting (/dev/null would
    // post an empty message); it may take a report that is not posted.
    const bool posting = settings.netmail != 0 || settings.pktArea[0] != '\0';
    if (posting && !opened.file->regular()) {
      console.err(reportName + ": not a regular file\n");
      return ExitCode::ReportFileFailed;
    }
    if (!append) {
      IoStatus emptied = opened.file->truncate();
      if (!emptied.ok()) {
        console.err(errorLine(reportName, emptied.error));
        return ExitCode::ReportFileFailed;
      }
    }
    // A text stream, "w+t" or "a+t": line ends as the system's text files
    // store them, and the writers' split positions count them so.
    report = std::make_unique<BufferedFile>(std::move(opened.file), textLineEnds());
    console.out((append ? "appending " : "creating ") + reportName + "\n");
  }

  std::optional<LinkFilter> link = classifyLinkText(settings.linkText);
  const bool linkInvalid = !link;
  if (linkInvalid) {
    console.out("invalid link address specified. ignored.\n");
    settings.linkText[0] = '\0';
    link = LinkFilter{};
  }
  if (settings.reset) {
    // A mistyped word could widen a reset to every node: the reset is done
    // only when every word is understood. A report ignores such words.
    const std::vector<std::string> doubts = resetDoubts(words, kOptionTable);
    for (const std::string& line : doubts) console.out(line);
    if (linkInvalid || !doubts.empty()) {
      console.out("reset cancelled!\n");
      return ExitCode::ResetCancelled;
    }
  }

  const NodeAddress mainAddress = configAddress(image, 0);
  NodeAddress destination = mainAddress;
  if (settings.destText[0] != '\0' && !parseAddress(settings.destText, destination)) {
    console.out("invalid destination address. ignored\n");
    destination = mainAddress;
  }
  const NodeAddress origin = chooseOrigin(settings.origText, image, console);
  settings.period = choosePeriod(settings);

  console.out("reading " + nodePath + "\n");

  const ReportOptions reporting = reportOptions(settings);
  NodeRecord record;
  StampTimes stamps(clock);
  ReportTotals totals;
  bool headerWritten = false;
  while (const uint8_t* bytes = nodeFile.nextRecord()) {
    const RecordView read(bytes);
    if (!headerWritten) {
      if (!settings.reset) writeReportHeader(*report, reporting, clock.now());
      headerWritten = true;
    }
    if (!nodeSelected(*link, read)) continue;
    if (settings.reset) {
      // The record buffer: the reset changes it and writes it back.
      std::memcpy(record.bytes.data(), bytes, kNodeRecordSize);
      IoStatus status = resetNodeStatistics(record, nodeFile, clock);
      if (!status.ok()) {
        console.err(errorLine(nodePath, status.error));
        return ExitCode::HostFileFailed;
      }
    } else {
      writeNodeEntry(*report, read, stamps, reporting, totals);
    }
  }

  if (settings.reset) {
    // A reset reported as done is on disk.
    IoStatus status = nodeFile.sync();
    IoStatus closed = nodeFile.close();
    if (status.ok()) status = closed;
    if (!status.ok()) {
      console.err(errorLine(nodePath, status.error));
      return ExitCode::HostFileFailed;
    }
    if (!settings.editMode) console.out("\ndone!\n");
    return ExitCode::Normal;
  }
  nodeFile.close();

  writeReportEnd(*report, reporting, totals);
  // A report cut short (a full disk) is never posted.
  IoStatus written = report->flush();
  if (!written.ok()) {
    console.err(errorLine(reportName, written.error));
    return ExitCode::ReportFileFailed;
  }
  report->seekTo(0);

  // The writers read the report from its start; every message of the run
  // takes its serial from one source, which shares the host's serial book
  // with every other run.
  SerialSource serials(env, home.empty() ? std::string(".") : home);
  bool postingFailed = false;
  // The host's directories, relative ones taken from the host directory.
  if (settings.netmail && !postNetmail(env, *report, settings, hostFilePath(home, netmailDirectory(image)),
                                       destination, origin, serials)) {
    postingFailed = true;
  }
  if (settings.pktArea[0] != '\0' && !postEchomail(env, *report, settings, hostFilePath(home, packetDirectory(image)),
                                                    destination, origin, serials)) {
    postingFailed = true;
  }
  report->close();

  if (!settings.editMode) console.out("\ndone!\n");
  return postingFailed ? ExitCode::PostingFailed : ExitCode::Normal;
}

}  // namespace quorix
