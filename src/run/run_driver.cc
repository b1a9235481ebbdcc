#include "run/run_driver.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>

#include "common/text.h"
#include "host/host_config.h"
#include "host/host_files.h"
#include "host/node_file.h"
#include "host/output_guard.h"
#include "platform/path.h"
#include "report/link_filter.h"
#include "report/report_writer.h"
#include "run/console_guard.h"
#include "run/data_file_request.h"
#include "run/data_files.h"
#include "run/history_recording.h"
#include "run/history_word.h"
#include "run/long_words.h"
#include "run/options.h"
#include "run/report_file.h"
#include "run/run_context.h"
#include "run/run_history.h"
#include "run/run_postings.h"
#include "run/run_reporter.h"
#include "run/run_reset.h"
#include "run/run_settings.h"
#include "run/run_targets.h"

namespace quorix {
namespace {

bool showsUsage(const std::vector<std::string>& args, const RunSettings& settings) {
  if (settings.showHelp || hasWholeWord(args, kHelpWord)) return true;
  return args.size() > 1 && !isOptionWord(args[1]);
}

// The usage text; a help word that the prefix rule took from another word
// (-html=y.html) is named, and the run ends with 64 then: a batch job
// would otherwise take the usage text for its report.
ExitCode showUsage(RunContext& run) {
  const ExitCode shown = run.reporter.usage();
  if (std::optional<MisreadHelpWord> misread = findMisreadHelpWord(run.request.account, kOptionTable)) {
    return run.reporter.helpWordMisread(misread->word, misread->readAs);
  }
  return shown;
}

// A data file asked for standard output ("-"): one at most, and the
// console lines go to the error stream then. A reset writes no data file,
// so none goes to standard output: the word is not applied, which cancels
// the reset.
std::optional<ExitCode> takeStandardOutput(RunContext& run) {
  InputAccount& account = run.request.account;
  std::string words;
  size_t count = 0;
  for (const DataFileRequest& request : dataFileRequests(account)) {
    if (request.name != kStandardOutputName) continue;
    const InputEntry* decider = account.decider(request.field);
    if (run.request.settings.reset) {
      InputEntry& entry = account.at(static_cast<size_t>(decider - account.entries().data()));
      entry.reason = InputReason::ValueRefused;
      entry.detail = "a reset writes no data file, to standard output neither";
      continue;
    }
    words += (count++ == 0 ? "" : " ") + decider->word;
  }
  if (count > 1) return run.reporter.standardOutputTwice(words);
  if (count == 1) run.reporter.divertOutput();
  return std::nullopt;
}

// The command line, the help and version words, then the option file. An
// exit code when the run ends here. Every input that was not applied is
// named, so that nothing asked for is left out without a word; a word of
// two dashes that quorix does not know ends the run before anything is
// written.
// --history prints and ends the run, so a word beside it that asks for
// work (a reset, a posting, a data file) would be skipped in silence with
// exit code 0, and a history word of another value would let a report run
// that was never asked for: either ends the run before anything is done.
std::optional<ExitCode> refuseHistoryBesideWork(RunContext& run) {
  const RunSettings& settings = run.request.settings;
  for (const InputEntry& entry : run.request.account.entries()) {
    if (entry.field == kHistoryWord && entry.reason == InputReason::ValueRefused) {
      return run.reporter.historyRefused(entry.word, kHistoryFormatRefused);
    }
  }
  if (!historyRequest(run.request.account)) return std::nullopt;
  const std::string only = "--history prints the history only, not ";
  if (settings.reset) return run.reporter.historyRefused("-reset", only + "a reset");
  if (settings.netmail) return run.reporter.historyRefused("-net", only + "a netmail posting");
  if (settings.pktArea[0] != '\0') return run.reporter.historyRefused("-pkt", only + "a packet posting");
  if (!dataFileRequests(run.request.account).empty())
    return run.reporter.historyRefused("--csv, --json, --html", only + "a data file");
  return std::nullopt;
}

std::optional<ExitCode> takeOptions(const std::vector<std::string>& args, const std::vector<bool>& altered,
                                    RunContext& run) {
  RunSettings& settings = run.request.settings;
  InputAccount& account = run.request.account;
  parseCommandLine(args, settings, kOptionTable, account, altered);
  if (showsUsage(args, settings)) return showUsage(run);
  if (hasWholeWord(args, kVersionWord)) return run.reporter.version();
  readNamedOptionFile(run.env, settings, kOptionTable, account);
  account.settle();
  std::optional<ExitCode> refused = takeStandardOutput(run);
  run.reporter.notApplied(account);
  if (refused) return refused;
  for (const InputEntry& entry : account.entries()) {
    if ((entry.reason == InputReason::UnknownOption && isLongWord(entry.word)) ||
        entry.reason == InputReason::LongWordCut) {
      return run.reporter.unknownLongWords();
    }
  }
  if (std::optional<ExitCode> beside = refuseHistoryBesideWork(run)) return beside;
  settings.period = choosePeriod(settings);
  run.reporting = reportOptions(settings);
  return std::nullopt;
}

// A host file that cannot be opened; when it is missing, the line that
// follows tells where quorix looked: ZUMEK's value, or that it is unset.
ExitCode hostFileFailed(RunContext& run, const Status& failure) {
  const ExitCode code = run.reporter.hostFileFailed(failure);
  if (failure.isNotFound() || failure.isNotADirectory()) run.reporter.hostDirectory(run.env.variable("ZUMEK"));
  return code;
}

// Finds the host files and reads the configuration image, which must be of
// the version quorix knows.
std::optional<ExitCode> readHostConfig(RunContext& run) {
  run.host = locateHostFiles(run.env);
  size_t filled = 0;
  Status read = readConfigImage(run.env, run.host, filled);
  if (!read.ok()) return hostFileFailed(run, read);
  // A configuration shorter than its image was cut (a full disk, a copy
  // that broke off): its missing bytes, directories among them, read as
  // zero.
  if (filled < kConfigImageSize) run.reporter.shortConfig(run.host.configPath, filled);
  if (configVersion(run.host.image) != kConfigVersion) return run.reporter.wrongVersion();
  findMailDirectories(run.env, run.host);
  return std::nullopt;
}

// Registers what no output of the run may be: the host's files, every
// option file named (on the command line or in an option file, read or
// not, by the name as given) and the files behind the descriptors the run
// was started with.
void protectRunFiles(RunContext& run) {
  const HostFiles& host = run.host;
  for (const std::string& path : hostFilePaths(host)) run.guard.protect(path, Guarded::HostFile);
  // A history set aside beside the database keeps its bytes for the sysop:
  // no output replaces one (a directory that cannot be listed shows none).
  run.guard.protectListed(host.stateDirectory, std::string(kHistoryName) + "*.damaged-*", Guarded::HostFile).ignore();
  run.guard.protect(run.request.settings.optionFileName, Guarded::OptionFile);
  // Every word of the account that names an option file, applied or not.
  for (const InputEntry& entry : run.request.account.entries()) {
    for (const OptionMatch& match : matchOptionRows(entry.word, kOptionTable)) {
      if (match.row->text == &textField<&RunSettings::optionFileName>) {
        run.guard.protect(std::string(match.value), Guarded::OptionFile);
      }
    }
  }
  run.guard.protectInherited();
  // The mail in the host's netmail and packet directories, which the
  // tosser reads. Where a directory fails to list, no output can be told
  // from its mail: every one is refused, with the listing's failure.
  for (const auto& [found, suffix] :
       {std::pair{&host.netmailDirectory, ".msg"}, std::pair{&host.packetDirectory, ".pkt"}}) {
    if (found->empty()) continue;
    if (Status listed = run.guard.protectMail(hostPath(*found), suffix); !listed.ok()) run.guard.refuseAll(listed);
  }
}

// A report reads the node file under a shared lock (a read-only file will
// do); a reset writes it only while no other run reads it, and does not
// wait: refused, it changes nothing.
std::optional<ExitCode> openNodeFile(RunContext& run) {
  const std::string& path = run.host.nodePath;
  const bool reset = run.request.settings.reset;
  std::unique_ptr<File> file;
  Status opened = openHostFile(run.env, path, reset ? OpenMode::ReadWrite : OpenMode::Read,
                               reset ? Share::DenyAll : Share::DenyWrite, file);
  if (!opened.ok()) return hostFileFailed(run, opened);
  run.nodeFile = std::make_unique<NodeFile>(std::move(file));
  // A report only reads the records: the system copies the next ones
  // while the run formats these. A reset writes through a mapping of the
  // file as it reads, and reads it as it goes.
  if (!reset) run.nodeFile->readAhead();
  return std::nullopt;
}

// Writes the report of the selected records: the header before the first
// record (a node file without records has none), an entry per selected
// record, then the totals and closing lines. A report cut short (a full
// disk, a node file that fails to read) is never posted; one to be posted
// is made durable first, so a write the file system loses shows here.
std::optional<ExitCode> writeReport(RunContext& run, DataFiles& dataFiles) {
  NodeFile& nodeFile = *run.nodeFile;
  BufferedFile& out = *run.report.stream;
  Clock& clock = run.env.clock();
  StampTimes stamps(clock);
  ReportTotals totals;
  bool headerWritten = false;
  // A report to be posted is synced at its end: the disk writes it as it
  // grows, so the sync has little left to do.
  if (run.reporting.posted) out.startWritebackEvery(BufferedFile::kWritebackStride);
  beginHistory(run);
  for (;;) {
    const uint8_t* bytes = nullptr;
    Status read = nodeFile.nextRecord(bytes);
    if (!read.ok()) {
      nodeFile.close().ignore();  // only read; its failure is told here
      // The entries written so far stay, without totals: no report of a
      // part of the nodes passes for one of all.
      out.close().ignore();  // the run fails already
      return run.reporter.reportIncomplete(read.on(run.host.nodePath));
    }
    if (bytes == nullptr) break;
    const RecordView record(bytes);
    recordIntoHistory(run, record);
    if (!headerWritten) {
      writeReportHeader(out, run.reporting, clock.now());
      headerWritten = true;
    }
    if (!nodeSelected(run.targets.link, record) || !nodeListed(run.reporting, record)) continue;
    writeNodeEntry(out, record, stamps, run.reporting, totals);
    if (!dataFiles.empty()) dataFiles.node(record, nodeFile);
  }
  nodeFile.close().ignore();  // only read, to its end: the report holds what was read
  endHistory(run);
  writeReportEnd(out, run.reporting, totals);
  Status written = run.reporting.posted ? out.sync() : out.flush();
  if (!written.ok()) return run.reporter.reportFileFailed(written);
  return std::nullopt;
}

// Starts the data files (--csv, --json, --html) beside the report: none
// may replace a file the guard protects (the host's, the report, an option
// file, a file the run was started with open) or another data file.
void openDataFiles(RunContext& run, DataFiles& dataFiles) {
  DataReportContext context;
  context.options = run.reporting;
  context.host = configAddress(run.host.image, 0);
  context.madeAt = run.env.clock().calendarSeconds();
  // The data files whose words were applied; one refused was named already.
  const std::vector<DataFileRequest> requests = dataFileRequests(run.request.account);
  for (const DataFileRequest& request : requests) {
    if (request.format != DataFormat::Html || request.name.empty()) continue;
    run.trends = pageTrends(run);
    if (run.trends) context.trends = &*run.trends;
  }
  dataFiles.open(run.env, requests, run.guard, context);
}

// The report of the selected nodes, its data files beside it, then its
// postings. The data files are published only beside a complete report; a
// failed one ends the run with 255 (with the report's own code when that
// failed).
ExitCode reportNodes(RunContext& run) {
  DataFiles dataFiles;
  openDataFiles(run, dataFiles);
  std::optional<ExitCode> failed = writeReport(run, dataFiles);
  for (const Status& dataFailure : dataFiles.finish(run.env, !failed)) run.reporter.dataFileFailed(dataFailure);
  sweepTemporaries(run.env, dataFiles.directories(), run.reporter);
  if (failed) return *failed;
  return postReport(run);
}

// The phases of a run, in order.
ExitCode runPhases(const std::vector<std::string>& args, const std::vector<bool>& altered, RunContext& run) {
  Env& env = run.env;
  if (std::optional<ExitCode> refused = refuseConsoleOntoHostFile(run)) return *refused;
  if (std::optional<ExitCode> ended = takeOptions(args, altered, run)) return *ended;
  const RunSettings& settings = run.request.settings;
  if (std::optional<ExitCode> failed = readHostConfig(run)) return *failed;
  // --history reads the history and ends the run: no report, no posting.
  if (std::optional<HistoryFormat> history = historyRequest(run.request.account)) return printHistory(run, *history);
  protectRunFiles(run);
  if (std::optional<ExitCode> failed = openNodeFile(run)) return *failed;
  run.reporter.banner(settings.editMode);
  if (!settings.reset) {
    if (std::optional<ExitCode> failed =
            openReport(env, settings, run.reporting.posted, run.guard, run.report, run.reporter)) {
      return *failed;
    }
    run.guard.protect(run.report.name, Guarded::ReportFile);
  }
  if (std::optional<ExitCode> failed = resolveTargets(run.request, run.host.image, run.targets, run.reporter)) {
    return *failed;
  }
  run.reporter.reading(run.host.nodePath);
  return settings.reset ? resetNodes(run) : reportNodes(run);
}

}  // namespace

ExitCode runQuorix(const std::vector<std::string>& args, Env& env, const std::vector<bool>& altered) {
  RunContext run(env);
  const ExitCode code = runPhases(args, altered, run);
  run.reporter.endLines();
  return code;
}

}  // namespace quorix
