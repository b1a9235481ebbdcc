#include "run/run_targets.h"

#include <string>

#include "common/decimal_number.h"
#include "common/node_address.h"

namespace quorix {
namespace {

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
  int64_t aka = 0;
  const NumberFault fault = readDecimal(text, {0, kAddressTableEntries - 1, true, true}, aka);
  // An entry the host left empty (0:0/0.0) is no address to send from.
  if (fault != NumberFault::None || (aka != 0 && configAddress(image, static_cast<int>(aka)) == NodeAddress{})) {
    reporter.invalidOrigin();
    return main;
  }
  return configAddress(image, static_cast<int>(aka));
}

}  // namespace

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
  if (refused("dest") || (settings.destText[0] != '\0' && !parseAddress(settings.destText, targets.destination))) {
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
  return std::nullopt;
}

}  // namespace quorix
