#include "run/report_file.h"

#include <string_view>

namespace quorix {
namespace {

constexpr char kDefaultReportFile[] = "nodestat.lst";

// The console's own file (-f/dev/stdout >> quorix.log, or the log by its
// name): opened again and emptied, it would lose what the log holds, and
// the console lines would land inside the report. It is written through
// the console's stream instead, at its place among the console lines, and
// never posted: a message would carry the console text.
Status openConsoleReport(Env& env, int stream, bool posted, ReportFile& report) {
  if (posted) return Status::failure(report.name, "is the console's own file, not a report to post");
  std::unique_ptr<File> file;
  Status opened = env.openConsoleStream(stream, file);
  if (!opened.ok()) return opened.on(report.name);
  report.stream = std::make_unique<BufferedFile>(std::move(file), textLineEnds());
  return {};
}

// The report as a file of its own, locked, and emptied unless appended to.
Status openReportFile(Env& env, bool append, bool posted, const OutputGuard& guard, ReportFile& report) {
  std::unique_ptr<File> file;
  Status opened = env.open(report.name, append ? OpenMode::Append : OpenMode::CreateOrKeep, Share::DenyAllWait, file);
  if (!opened.ok()) return opened;
  // A device or pipe cannot be read back for posting (/dev/null would post
  // an empty message); it may take a report that is not posted.
  if (posted && !file->regular()) return Status::failure(report.name, File::kNotRegularText);
  // The name was allowed before it was opened; the open may have found
  // another file there (a link renamed over the report while its lock was
  // waited for), so the file opened is asked too before a byte changes.
  if (file->regular()) {
    if (Status allowed = guard.allowOpened(report.name, *file, OutputKind::Report); !allowed.ok()) {
      return allowed;
    }
  }
  if (!append) {
    Status emptied = file->truncate();
    if (!emptied.ok()) return emptied;
  }
  // A text stream, "w+t" or "a+t": line ends as the system's text files
  // store them, and the writers' split positions count them so.
  report.stream = std::make_unique<BufferedFile>(std::move(file), textLineEnds());
  return {};
}

}  // namespace

std::optional<ExitCode> openReport(Env& env, const RunSettings& settings, bool posted, const OutputGuard& guard,
                                   ReportFile& report, RunReporter& reporter) {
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
  const int stream = env.standardStreamOf(report.name);
  // With a data file on standard output (--json=-), the report there would
  // be mixed into the data.
  if (stream == 1 && reporter.outputDiverted()) {
    return reporter.reportFileFailed(Status::failure(report.name, "is standard output, which takes the data file"));
  }
  Status opened = stream == 1 || stream == 2 ? openConsoleReport(env, stream, posted, report)
                                             : openReportFile(env, append, posted, guard, report);
  if (!opened.ok()) return reporter.reportFileFailed(opened);
  reporter.reportOpened(report.name, append);
  return std::nullopt;
}

}  // namespace quorix
