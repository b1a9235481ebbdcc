#include "run/data_files.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "common/text.h"
#include "platform/path.h"
#include "report/csv_report.h"
#include "report/html_report.h"
#include "report/json_report.h"
#include "run/write_behind_file.h"

namespace quorix {
namespace {

enum class DataFormat { Csv, Json, Html };

struct DataFileWord {
  std::string_view word;
  DataFormat format;
};
constexpr DataFileWord kDataFileWords[] = {
    {"--csv", DataFormat::Csv},
    {"--json", DataFormat::Json},
    {"--html", DataFormat::Html},
};

// The word's kind, and its file name behind "=" (empty for the word alone).
const DataFileWord* dataFileWord(std::string_view word, std::string_view& name) {
  for (const DataFileWord& kind : kDataFileWords) {
    if (word.substr(0, kind.word.size()) != kind.word) continue;
    std::string_view rest = word.substr(kind.word.size());
    if (!rest.empty() && rest[0] != '=') continue;
    name = rest.empty() ? rest : rest.substr(1);
    return &kind;
  }
  return nullptr;
}

std::string_view fileNameOf(std::string_view path) {
  const size_t last = path.find_last_of(kNativePathStyle == PathStyle::Dos ? "\\/:" : "/");
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

// One file under both names: the same existing file, or the same name in
// the same directory (a file that does not exist yet), compared as the
// system compares names (letters folded only where names have no case).
// A failure to look is returned: it tells nothing.
Status sameFileOrName(Env& env, const std::string& a, const std::string& b, bool& same) {
  Status looked = env.sameFile(a, b, same);
  if (!looked.ok() || same) return looked;
  if (!sameFileName(fileNameOf(a), fileNameOf(b))) return {};
  return env.sameFile(parentDirectory(a), parentDirectory(b), same);
}

std::unique_ptr<DataReport> makeReport(DataFormat format, BufferedFile& out, Clock& clock,
                                       const DataReportContext& context) {
  switch (format) {
    case DataFormat::Csv:
      return std::make_unique<CsvReport>(out, clock, context);
    case DataFormat::Json:
      return std::make_unique<JsonReport>(out, clock, context);
    case DataFormat::Html:
      return std::make_unique<HtmlReport>(out, clock, context);
  }
  return nullptr;
}

// Why `path` may not take a data file; success when it may.
Status refusal(Env& env, const std::string& path, const std::vector<GuardedFile>& guarded,
               const std::vector<std::string>& taken) {
  bool same = false;
  for (const GuardedFile& file : guarded) {
    if (file.path.empty()) continue;
    Status looked = sameFileOrName(env, path, file.path, same);
    if (!looked.ok()) return looked;
    if (same) return Status::failure(path, file.what);
  }
  for (const std::string& other : taken) {
    Status looked = sameFileOrName(env, path, other, same);
    if (!looked.ok()) return looked;
    if (same) return Status::failure(path, "is named for two data files");
  }
  // The file is replaced by a rename, which replaces the name itself: a
  // symbolic link (/dev/stdout) would lose its link, a device, pipe or
  // directory is no file to replace. The name is looked at, not opened.
  NameKind kind = NameKind::Missing;
  if (Status looked = env.nameKind(path, kind); !looked.ok()) return looked;
  switch (kind) {
    case NameKind::Missing:
    case NameKind::Regular: break;
    case NameKind::Directory: return Status::systemError(path, EISDIR);
    case NameKind::Link: return Status::failure(path, "is a symbolic link, not a data file");
    case NameKind::Other: return Status::failure(path, File::kNotRegularText);
  }
  // The log the console is written to (a cron job's "> quorix.log").
  if (env.standardStreamOf(path) >= 0) return Status::failure(path, "is a standard stream's file, not a data file");
  return {};
}

}  // namespace

bool isDataFileWord(std::string_view word) {
  std::string_view name;
  return dataFileWord(word, name) != nullptr;
}

void DataFiles::open(Env& env, const std::vector<std::string>& words, const std::vector<DataWordDoubt>& doubts,
                     const std::vector<GuardedFile>& guarded, const DataReportContext& context) {
  // The last word of each kind, in the order the kinds are listed.
  std::string_view asked[std::size(kDataFileWords)];
  size_t wordIndex[std::size(kDataFileWords)] = {};
  bool given[std::size(kDataFileWords)] = {};
  for (size_t i = 0; i < words.size(); ++i) {
    std::string_view name;
    if (const DataFileWord* kind = dataFileWord(words[i], name)) {
      const size_t k = static_cast<size_t>(kind - kDataFileWords);
      asked[k] = name;
      wordIndex[k] = i;
      given[k] = true;
    }
  }
  std::vector<std::string> taken;
  for (size_t k = 0; k < std::size(kDataFileWords); ++k) {
    if (!given[k]) continue;
    Output& output = outputs_.emplace_back();
    output.path = std::string(asked[k]);
    const auto doubt = std::find_if(doubts.begin(), doubts.end(),
                                    [&](const DataWordDoubt& d) { return d.index == wordIndex[k]; });
    if (doubt != doubts.end()) {
      output.status = Status::failure(words[wordIndex[k]], doubt->why);
      continue;
    }
    if (output.path.empty()) {
      output.status = Status::failure(std::string(kDataFileWords[k].word) + "=", "no file name given");
      continue;
    }
    output.status = refusal(env, output.path, guarded, taken);
    taken.push_back(output.path);
    if (!output.status.ok()) continue;
    Status created;
    output.pending = createPendingFile(env, parentDirectory(output.path), created);
    if (!output.pending.stream) {
      output.status = created.on(output.path);
      continue;
    }
    output.front = std::make_unique<BufferedFile>(std::make_unique<WriteBehindFile>(*output.pending.stream));
    output.report = makeReport(kDataFileWords[k].format, *output.front, env.clock(), context);
    output.report->begin();
  }
  if (std::none_of(outputs_.begin(), outputs_.end(), [](const Output& o) { return o.report != nullptr; })) return;
  // From here on only the thread touches the files, until finish().
  try {
    formatter_ = std::thread([this] { formatBatches(); });
  } catch (const std::system_error&) {
    // No thread to be had (a process at its limit): the scan writes them.
  }
}

DataFiles::~DataFiles() { stopFormatting(); }

void DataFiles::node(RecordView record) {
  if (formatter_.joinable()) {
    records_.add(record.bytes, kNodeRecordSize);
    return;
  }
  for (Output& output : outputs_) {
    if (output.report) output.report->node(record);
  }
}

void DataFiles::formatBatches() {
  std::vector<uint8_t> batch;
  while (records_.take(batch)) {
    for (size_t at = 0; at + kNodeRecordSize <= batch.size(); at += kNodeRecordSize) {
      for (Output& output : outputs_) {
        if (output.report) output.report->node(RecordView(batch.data() + at));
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
  std::vector<Status> failures;
  for (Output& output : outputs_) {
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

}  // namespace quorix
