// The report's data files beside the text report: --csv=FILE, --json=FILE
// and --html=FILE. Like --help they are whole words, matched exactly
// anywhere on the command line, and they may also stand as lines of an
// option file; the last word of a kind names its file. Each file is
// written from the nodes the text report lists, under a temporary name
// beside it, and replaces the file of its name only when complete.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/output_guard.h"
#include "platform/env.h"
#include "platform/pending_file.h"
#include "report/data_fields.h"
#include "run/batch_queue.h"

namespace quorix {

// True when `word` is --csv, --json or --html, alone or with "=FILE".
bool isDataFileWord(std::string_view word);

// The files are formatted on a thread of their own, beside the text
// report, from the nodes it lists, and each file's text is written on a
// thread of its own; finish() waits for them.
class DataFiles {
 public:
  DataFiles() = default;
  DataFiles(const DataFiles&) = delete;
  DataFiles& operator=(const DataFiles&) = delete;
  ~DataFiles();

  // Starts every data file that `words` ask for in a temporary file. A
  // name that is refused (a file `guard` protects, one named twice, not a
  // regular file) or a file that cannot be created is kept as the file's
  // failure. Each name is added to `guard`.
  void open(Env& env, const std::vector<std::string>& words, OutputGuard& guard, const DataReportContext& context);
  bool empty() const { return outputs_.empty(); }
  // A node the text report lists.
  void node(RecordView record);
  // Ends every file and moves it into place when `publish` is set, or
  // removes it. Returns every file's failure, in the order of the kinds;
  // none when every file was written.
  std::vector<Status> finish(Env& env, bool publish);
  // The directories the data files were written in (each once).
  std::vector<std::string> directories() const;

 private:
  // Formats the nodes of every batch into each file, on the files' thread.
  void formatBatches();
  // Ends the batches and waits for the thread to format what it was given.
  void stopFormatting();

  struct Output {
    std::string path;
    PendingFile pending;
    std::unique_ptr<BufferedFile> front;  // the text, handed to the pending file's writer
    std::unique_ptr<DataReport> report;
    Status status;
  };
  std::vector<Output> outputs_;
  BatchQueue records_{64 * kNodeRecordSize};
  std::thread formatter_;  // none where a thread cannot be had: nodes are formatted at once
};

}  // namespace quorix
