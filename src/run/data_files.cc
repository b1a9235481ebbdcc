#include "run/data_files.h"

#include <algorithm>
#include <system_error>

#include "common/text.h"
#include "platform/path.h"
#include "report/csv_report.h"
#include "report/html_report.h"
#include "report/json_report.h"
#include "run/held_file.h"
#include "run/write_behind_file.h"

namespace quorix {
namespace {

// How a failure of the data on standard output names it.
constexpr char kStandardOutputText[] = "standard output";

std::unique_ptr<DataReport> makeReport(DataFormat format, BufferedFile& out, Clock& clock,
                                       const DataReportContext& context) {
  switch (format) {
    case DataFormat::Csv: return std::make_unique<CsvReport>(out, clock, context);
    case DataFormat::Json: return std::make_unique<JsonReport>(out, clock, context);
    case DataFormat::Html: return std::make_unique<HtmlReport>(out, clock, context);
  }
  return nullptr;
}

// Why `path` may not take a data file; success when it may.
Status refusal(Env& env, const std::string& path, const OutputGuard& guard) {
  if (Status allowed = guard.allow(path, OutputKind::DataFile); !allowed.ok()) return allowed;
  // The file is replaced by a rename, which replaces the name itself: a
  // symbolic link (/dev/stdout) would lose its link, a device, pipe or
  // directory is no file to replace. The name is looked at, not opened.
  NameKind kind = NameKind::Missing;
  if (Status looked = env.nameKind(path, kind); !looked.ok()) return looked;
  switch (kind) {
    case NameKind::Missing:
    case NameKind::Regular: break;
    case NameKind::Directory: return Status::directoryNotFile(path);
    case NameKind::Link: return Status::failure(path, "is a symbolic link, not a data file");
    case NameKind::Other: return Status::failure(path, File::kNotRegularText);
  }
  return {};
}

}  // namespace

// A data file for standard output: held until the report is complete,
// then written through the console's stream (the run's console lines go
// to the error stream meanwhile). The standard stream's file is no name
// to replace, so no temporary file takes part; but the file it is
// redirected to is asked of the guard (quorix --json=- >> zumek.nd would
// append the document to the node file).
void DataFiles::openStandardOutput(Env& env, DataFormat format, const DataReportContext& context,
                                   const OutputGuard& guard, Output& output) {
  Status opened = env.openConsoleStream(1, output.console);
  // (A handle that cannot tell its file, as a Windows stream opened for
  // writing only may be, is written as it stands: no name is known to
  // look it up by.)
  FileIdentity behind;
  if (opened.ok() && output.console->regular() && output.console->identity(behind).ok()) {
    opened = guard.allowOpened(kStandardOutputText, *output.console, OutputKind::StreamData);
  }
  if (!opened.ok()) {
    output.status = opened.on(kStandardOutputText);
    output.console.reset();
    return;
  }
  auto held = std::make_unique<HeldFile>();
  output.held = held.get();
  output.front = std::make_unique<BufferedFile>(std::move(held));
  output.report = makeReport(format, *output.front, env.clock(), context);
  output.report->begin();
}

void DataFiles::open(Env& env, const std::vector<DataFileRequest>& requests, OutputGuard& guard,
                     const DataReportContext& context) {
  for (const DataFileRequest& request : requests) {
    Output& output = outputs_.emplace_back();
    output.path = request.name;
    if (output.path.empty()) {
      output.status = Status::failure(request.field + "=", "no file name given");
      continue;
    }
    if (output.path == kStandardOutputName) {
      openStandardOutput(env, request.format, context, guard, output);
      continue;
    }
    output.status = refusal(env, output.path, guard);
    // A name one data file takes is refused for the next.
    guard.protect(output.path, Guarded::DataFile);
    if (!output.status.ok()) continue;
    Status created = createPendingFile(env, parentDirectory(output.path), output.pending);
    if (!created.ok()) {
      output.status = created.on(output.path);
      continue;
    }
    output.front = std::make_unique<BufferedFile>(std::make_unique<WriteBehindFile>(*output.pending.stream));
    output.report = makeReport(request.format, *output.front, env.clock(), context);
    output.report->begin();
  }
  if (std::none_of(outputs_.begin(), outputs_.end(), [](const Output& o) { return o.report != nullptr; })) return;
  dropReplacedPages(env);
  // From here on only the thread touches the files, until finish().
  try {
    formatter_ = std::thread([this] { formatBatches(); });
  } catch (const std::system_error&) {
    // No thread to be had (a process at its limit): the scan writes them.
  }
}

DataFiles::~DataFiles() {
  stopFormatting();
  waitReplacedPages();
}

void DataFiles::dropReplacedPages(Env& env) {
  std::vector<std::string> paths;
  for (const Output& output : outputs_) {
    if (output.report && output.held == nullptr) paths.push_back(output.path);
  }
  if (paths.empty()) return;
  try {
    replacedPages_ = std::thread([&env, paths = std::move(paths)] {
      for (const std::string& path : paths) env.dropCachedPages(path);
    });
  } catch (const std::system_error&) {
    // No thread to be had: the renames free the pages themselves.
  }
}

void DataFiles::waitReplacedPages() {
  if (replacedPages_.joinable()) replacedPages_.join();
}

void DataFiles::node(RecordView record, NodeFile& file) {
  if (formatter_.joinable()) {
    records_.add(record, file);
    return;
  }
  for (Output& output : outputs_) {
    if (output.report) output.report->node(record);
  }
}

void DataFiles::formatBatches() {
  RecordBatch batch;
  while (records_.take(batch)) {
    for (size_t r = 0; r < batch.size(); ++r) {
      for (Output& output : outputs_) {
        if (output.report) output.report->node(batch[r]);
      }
    }
  }
}

void DataFiles::stopFormatting() {
  if (!formatter_.joinable()) return;
  records_.close();
  formatter_.join();
}

std::vector<Status> DataFiles::finish(Env& env, bool publish) {
  stopFormatting();
  waitReplacedPages();
  std::vector<Status> failures;
  for (Output& output : outputs_) {
    if (output.held != nullptr) {
      finishStandardOutput(output, publish);
      if (!output.status.ok()) failures.push_back(output.status);
      continue;
    }
    if (output.report && publish) {
      output.report->end();
      output.front->close().ignore();  // its text is in the pending file, whose failures count
      Status status = completePendingFile(output.pending);
      if (status.ok()) status = replacePendingFile(env, output.pending, output.path);
      // A failure names the file as the sysop gave it, not its temporary name.
      if (!status.ok()) output.status = status.on(output.path);
    }
    output.report.reset();
    output.front.reset();  // its writer ends before the file goes
    discardPendingFile(env, output.pending);
    if (!output.status.ok()) failures.push_back(output.status);
  }
  return failures;
}

void DataFiles::finishStandardOutput(Output& output, bool publish) {
  if (publish) {
    output.report->end();
    Status status = output.front->flush();
    if (status.ok()) status = output.held->sendTo(*output.console);
    if (!status.ok()) output.status = status.on(kStandardOutputText);
  }
  output.report.reset();
  output.front.reset();
  output.held = nullptr;
  // The stream stays open for the console's lines; closing it ends nothing.
  if (output.console) output.console->close().ignore();
  output.console.reset();
}

std::vector<std::string> DataFiles::directories() const {
  std::vector<std::string> written;
  for (const Output& output : outputs_) {
    if (output.pending.directory.empty()) continue;
    if (std::find(written.begin(), written.end(), output.pending.directory) == written.end()) {
      written.push_back(output.pending.directory);
    }
  }
  return written;
}

}  // namespace quorix
