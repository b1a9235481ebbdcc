// quorix: the Node Traffic Report of a ZUMEK FidoNet host.
#include <string>
#include <vector>

#include "platform/env.h"
#include "run/integrity_check.h"
#include "run/run_driver.h"

int main(int argc, char** argv) {
  // Before anything is opened: a closed standard descriptor must not be
  // handed to a host file.
  quorix::prepareProcess();
  quorix::Env& env = quorix::systemEnv();
  const quorix::ProgramFileCheck check = quorix::checkProgramFile(env, env.programPath());
  if (!check.readFailure.ok()) {
    env.console().err("quorix: cannot read program file: " + check.readFailure.text() + "\n");
    return static_cast<int>(quorix::ExitCode::ProgramCorrupted);
  }
  if (!check.intact) {
    env.console().err("quorix: program file is corrupted\n");
    return static_cast<int>(quorix::ExitCode::ProgramCorrupted);
  }
  std::vector<std::string> args(argv, argv + argc);
  return static_cast<int>(quorix::runQuorix(args, env));
}
