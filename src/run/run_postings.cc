#include "run/run_postings.h"

#include <memory>

#include "common/identification.h"
#include "fido/message_serial.h"
#include "fido/netmail_writer.h"
#include "fido/packet_writer.h"
#include "platform/path.h"
#include "platform/pending_file.h"

namespace quorix {
namespace {

constexpr char kToSysop[] = "Sysop";
constexpr char kToAll[] = "*.*";

// What the netmail and the echomail of a run have alike.
PostingRequest postingRequest(const RunSettings& settings, const Targets& targets, const char* toName,
                              uint16_t attribute) {
  PostingRequest posting;
  posting.destination = targets.destination;
  posting.origin = targets.origin;
  posting.fromName = kIdentification;
  posting.toName = toName;
  posting.subject = settings.subject;
  posting.attribute = attribute;
  posting.splitKb = settings.splitKb;
  return posting;
}

// The netmail lock's path, or none when its name is not quorix's own file
// to write in place: a link, a file of other names (a hard link to a host
// file), something other than a regular file, or a file the guard
// protects. The lock's record is written at its start, which would
// overwrite that file's first bytes. Numbering then goes on without the
// lock, as in a host directory where it cannot be made, and the error
// stream says why.
std::string netmailLockPath(RunContext& run) {
  const Status allowed = run.guard.allowStateFile(run.host.lockPath);
  if (allowed.ok()) return run.host.lockPath;
  run.reporter.netmailLockNotUsed(allowed);
  return {};
}

// The netmail of the run: the report to the sysop, in the netmail directory.
NetmailRequest netmailRequest(const RunContext& run, const std::string& directory) {
  const RunSettings& settings = run.request.settings;
  const NetmailAttributes attributes = netmailAttributes(settings.attribLetters);
  NetmailRequest request;
  static_cast<PostingRequest&>(request) = postingRequest(settings, run.targets, kToSysop, attributes.word);
  request.flags = attributes.flags;
  request.directory = directory;
  return request;
}

// The echomail of the run: the report in a new packet of the area.
EchomailRequest echomailRequest(const RunSettings& settings, const Targets& targets, const std::string& directory) {
  EchomailRequest request;
  static_cast<PostingRequest&>(request) = postingRequest(settings, targets, kToAll, 0);
  request.directory = directory;
  request.areaTag = settings.pktArea;
  request.originText = settings.originText;
  return request;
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

// The report as netmail, composed under temporary names; false when it
// failed (told, nothing of it left).
bool composeNetmailPosting(RunContext& run, const std::string& directory, SerialSource& serials, Postings& postings) {
  postings.netmail = netmailRequest(run, directory);
  postings.netmail.lockPath = netmailLockPath(run);
  PostingResult result;
  // No directory configured means none: never the root directory.
  if (postings.netmail.directory.empty()) {
    result.status = Status::failure("", "no netmail directory");
  } else {
    result = composeNetmail(run.env, *run.report.stream, postings.netmail, serials, run.reporter, postings.parts);
  }
  if (result.status.ok()) return true;
  run.reporter.postingEnded(result);
  postings.stopped = result.status.timedOut();
  return false;
}

// Composes every part of the netmail and the packet, as asked, and syncs
// them under temporary names before anything is published: a failure on
// the way leaves nothing of that posting (told), and a wait given up
// nothing of any.
void composePostings(RunContext& run, const std::string& netmailPath, const std::string& packetPath,
                     SerialSource& serials, Postings& postings) {
  const RunSettings& settings = run.request.settings;
  if (settings.netmail) postings.netmailReady = composeNetmailPosting(run, netmailPath, serials, postings);
  if (settings.pktArea[0] != '\0' && !postings.stopped) {
    const PostingResult composed =
        composeEchomail(run.env, *run.report.stream, echomailRequest(settings, run.targets, packetPath), serials,
                        run.reporter, postings.packet);
    if (!composed.status.ok()) {
      run.reporter.echomailEnded(composed);
      postings.stopped = composed.status.timedOut();
    }
  }
  if (postings.stopped) postings.discard(run.env);
}

// Publishes the composed netmail, then the packet. A netmail lock waited
// for in vain publishes neither.
void publishPostings(Env& env, Postings& postings, RunReporter& reporter) {
  if (postings.netmailReady) {
    const PostingResult result = publishNetmail(env, postings.netmail, postings.parts, reporter);
    reporter.postingEnded(result);
    if (result.status.timedOut()) postings.discard(env);
  }
  if (postings.packet) reporter.echomailEnded(publishEchomail(env, *postings.packet));
}

}  // namespace

void sweepTemporaries(Env& env, const std::vector<std::string>& directories, RunReporter& reporter) {
  // Every directory is swept; a file system without locks is told once.
  bool told = false;
  for (const std::string& directory : directories) {
    if (removeAbandonedTemporaries(env, directory).leftWithoutLocks > 0 && !told) {
      reporter.temporariesLeftWithoutLocks(directory);
      told = true;
    }
  }
}

ExitCode postReport(RunContext& run) {
  const RunSettings& settings = run.request.settings;
  SerialSource serials(run.env, run.host.stateDirectory, run.host.bookPath, run.reporter);
  // A book that is not quorix's own file to replace is not used: told
  // when the first serial is taken, and the run goes on without it.
  if (Status allowed = run.guard.allowStateFile(run.host.bookPath); !allowed.ok()) serials.refuseBook(allowed);
  // The host's directories, relative ones taken from the host directory.
  const std::string& netmailPath = run.host.netmailDirectory;
  const std::string& packetPath = run.host.packetDirectory;
  Postings postings;
  composePostings(run, netmailPath, packetPath, serials, postings);
  publishPostings(run.env, postings, run.reporter);
  // What killed runs left in the directories this run wrote to goes last,
  // when the messages are out.
  std::vector<std::string> written = {run.host.stateDirectory};  // the serial book's
  if (settings.netmail && !netmailPath.empty()) written.push_back(hostPath(netmailPath));
  if (settings.pktArea[0] != '\0' && !packetPath.empty()) written.push_back(hostPath(packetPath));
  sweepTemporaries(run.env, written, run.reporter);
  // Every message and packet is complete and named by now. The report file
  // was written and made durable before posting; a close that still fails
  // (a lost write-back on a network file system) is told.
  Status closed = run.report.stream->close();
  if (!closed.ok()) return run.reporter.reportFileFailed(closed);
  return run.reporter.done(settings.editMode);
}

}  // namespace quorix
