// quorix: the Node Traffic Report of a ZUMEK FidoNet host.
#include <string>
#include <vector>

#include "platform/env.h"
#include "run/integrity_check.h"
#include "run/run_driver.h"
#include "run/run_reporter.h"

int main(int argc, char** argv) {
  // Before anything is opened: a closed standard descriptor must not be
  // handed to a host file.
  quorix::prepareProcess();
  quorix::Env& env = quorix::systemEnv();
  bool intact = false;
  const quorix::Status checked = quorix::checkProgramFile(env, env.programPath(), intact);
  quorix::RunReporter reporter(env.console());
  if (!checked.ok()) return static_cast<int>(reporter.programFileUnreadable(checked));
  if (!intact) return static_cast<int>(reporter.programFileCorrupted());
  const quorix::ProgramWords given = quorix::programWords(argc, argv);
  return static_cast<int>(quorix::runQuorix(given.words, env, given.altered));
}
