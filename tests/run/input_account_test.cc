// The account of a run's inputs: command-line words and option files in,
// one entry per input out, each applied or not applied with its reason.
#include "run/input_account.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "run/options.h"
#include "test_support.h"

namespace quorix {
namespace {

using Entry = std::pair<std::string, InputReason>;
constexpr InputReason kApplied = InputReason::Applied;

// One row of the table. The entries are compared in order and with their duplicates, so a word
// given twice needs two of them.
struct AccountCase {
  const char* name;
  std::vector<std::string> args;             // {DIR} stands for the option files' directory
  std::map<std::string, std::string> files;  // option files there
  std::vector<Entry> entries;                // words as given, {DIR} left out
};

// Each round searches from the start again, so the loop ends only because the directory put in
// does not itself contain the placeholder. The 5 is the placeholder's length.
std::string replaced(std::string text, const std::string& dir) {
  for (size_t at; (at = text.find("{DIR}")) != std::string::npos;) text.replace(at, 5, dir);
  return text;
}

class AccountTable : public ::testing::TestWithParam<AccountCase> {};

// The order of calls matters: the command line is parsed first, then the option file is read into
// the same settings and account, and settle comes before the entries are looked at. That order
// lets a file's "-subjB" override "-subjA" from the command line.
TEST_P(AccountTable, EveryInputIsAnEntry) {
  const AccountCase& c = GetParam();
  TempDir dir;
  // The text is expanded as well as the arguments, so an option file can name another one by its
  // full path. The slash is part of what is put in, which is why the table writes {DIR}n.opt
  // without one.
  for (const auto& [name, text] : c.files) writeText(dir.path() + "/" + name, replaced(text, dir.path() + "/"));
  // The program's own name takes the first place, and no row expects an entry for it.
  std::vector<std::string> args = {"quorix"};
  for (const std::string& arg : c.args) args.push_back(replaced(arg, dir.path() + "/"));
  RunSettings settings;
  InputAccount account;
  parseCommandLine(args, settings, kOptionTable, account);
  readNamedOptionFile(systemEnv(), settings, kOptionTable, account);
  account.settle();
  std::vector<Entry> got;
  for (const InputEntry& entry : account.entries()) {
    std::string word = entry.word;
    // Undoes the expansion, so the table needs no temporary path: with the directory /tmp/d,
    // "-@/tmp/d/n.opt" becomes "-@n.opt". The extra 1 is the slash; words without the directory
    // stay as they are.
    if (const size_t at = word.find(dir.path() + "/"); at != std::string::npos) word.erase(at, dir.path().size() + 1);
    got.emplace_back(word, entry.reason);
  }
  EXPECT_EQ(got, c.entries) << c.name;
  // Worked out from the expected entries, not from those received, so allApplied is checked
  // against the table. One entry with any other reason makes it false.
  bool all = true;
  for (const Entry& e : c.entries) all = all && e.second == kApplied;
  EXPECT_EQ(account.allApplied(), all) << c.name;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AccountCase; without it a failing case would be shown as raw bytes.
void PrintTo(const AccountCase& c, std::ostream* os) { *os << c.name; }

// Some rows depend on exact numbers. 65541 is 65536 + 5, so a reader that cut it to 16 bits would
// wrongly accept it as 5. The 8 given with "-e\0junk\n" is its length in bytes, needed because the
// text would otherwise end at the zero byte. The 245 blanks leave room for just "-li" of the word
// behind them, so that line is cut after 248 characters. In a line with several words, the entries
// of the later words come before that of the first, and a plain word such as "notes" gets none.
INSTANTIATE_TEST_SUITE_P(
    Cases, AccountTable,
    ::testing::Values(
        AccountCase{"all applied",
                    {"-reset", "-link2:240/5", "--csv=x.csv", "-edit"},
                    {},
                    {{"-reset", kApplied}, {"-link2:240/5", kApplied}, {"--csv=x.csv", kApplied}, {"-edit", kApplied}}},
        AccountCase{"unknown, empty, too long",
                    {"-lnik2:240/5", "-link", "-link" + std::string(37, 'a')},
                    {},
                    {{"-lnik2:240/5", InputReason::UnknownOption},
                     {"-link", InputReason::WithoutValue},
                     {"-link" + std::string(37, 'a'), InputReason::TooLong}}},
        AccountCase{"values their readers refuse",
                    {"-link2:240/65541", "-dest2:240/5x", "-orig50", "-split16k", "-attribz", "-pktA\x01"},
                    {},
                    {{"-link2:240/65541", InputReason::ValueRefused},
                     {"-dest2:240/5x", InputReason::ValueRefused},
                     {"-orig50", InputReason::ValueRefused},
                     {"-split16k", InputReason::ValueRefused},
                     {"-attribz", InputReason::ValueRefused},
                     {"-pktA\x01", InputReason::ValueRefused}}},
        AccountCase{"a later word overrides, also when it is refused",
                    {"-link2:240/5", "-link2:240/6", "-subjA", "-subj" + std::string(51, 'b'), "-ld", "-ld"},
                    {},
                    {{"-link2:240/5", InputReason::Overridden},
                     {"-link2:240/6", kApplied},
                     {"-subjA", InputReason::Overridden},
                     {"-subj" + std::string(51, 'b'), InputReason::TooLong},
                     {"-ld", kApplied},
                     {"-ld", kApplied}}},
        AccountCase{"the scan's end: a word that is no option, a number beyond 32 bits",
                    {"-pkt", "TRAFFIC", "-net", "--json=x"},
                    {},
                    {{"-pkt", kApplied},
                     {"TRAFFIC", InputReason::AfterScanEnd},
                     {"-net", InputReason::AfterScanEnd},
                     {"--json=x", kApplied}}},
        AccountCase{"overflow",
                    {"-split99999999999", "-link2:240/5"},
                    {},
                    {{"-split99999999999", InputReason::OutOfRange}, {"-link2:240/5", InputReason::AfterScanEnd}}},
        AccountCase{"an option file's lines",
                    {"-reset", "-@{DIR}n.opt"},
                    {{"n.opt", std::string("; a comment -link2:240/6\n-ld -link2:240/5 notes\n-net notes behind\n-h\n"
                                           "-@{DIR}b.opt\n") +
                                   std::string("-e\0junk\n", 8) + std::string(245, ' ') + "-link2:240/5\n"}},
                    {{"-reset", kApplied},
                     {"-@n.opt", kApplied},
                     {"-link2:240/6", InputReason::CommentLine},
                     {"-link2:240/5", InputReason::SecondWord},
                     {"-ld", kApplied},
                     {"-net", kApplied},
                     {"-h", InputReason::NoEffectInFile},
                     {"-@b.opt", InputReason::FileNotFollowed},
                     {"-e", InputReason::WordCut},
                     {"-li", InputReason::WordCut}}},
        AccountCase{
            "options commented out or glued to a stray character are accounted for",
            {"-reset", "-@{DIR}n.opt"},
            {{"n.opt", "\xEF\xBB\xBF-link2:240/5\n;-link2:240/6\n-ld x-link2:240/7 -- notes\n; logs in /fido/log\n"}},
            {{"-reset", kApplied},
             {"-@n.opt", kApplied},
             {"-link2:240/5", kApplied},
             {";-link2:240/6", InputReason::CommentLine},
             {"x-link2:240/7", InputReason::SecondWord},
             {"--", InputReason::SecondWord},
             {"-ld", kApplied},
             {"/fido/log", InputReason::CommentLine}}},
        AccountCase{"option files repeated, missing, overridden",
                    {"-@{DIR}b.opt", "-@{DIR}missing.opt"},
                    {{"b.opt", "-ld\n"}},
                    {{"-@b.opt", InputReason::Overridden}, {"-@missing.opt", InputReason::FileUnread}}},
        AccountCase{"an option file wins over the command line",
                    {"-subjA", "-@{DIR}n.opt"},
                    {{"n.opt", "-subjB\n--html=page.html and more\n"}},
                    {{"-subjA", InputReason::Overridden},
                     {"-@n.opt", kApplied},
                     {"-subjB", kApplied},
                     {"--html=page.html", InputReason::DataNameDoubt}}}));

// A word the system did not hand over whole (on Windows: a character the
// code page lacks, given as '?' or a look-alike '*') is not applied and
// sets nothing; the scan's other rules hold around it. A data word so
// altered decides its kind all the same, as a refused data file: the
// file of an earlier word of its kind is not written in its place.
TEST(AccountAlteredWords, AreNotAppliedAndSetNothing) {
  const std::vector<std::string> args = {"quorix", "-reset", "-link*", "--csv=?.csv", "-ld", "x?", "-lw"};
  // One flag per argument, the program's name included, so both lists must change together. Marked
  // here are "-link*", "--csv=?.csv" and "x?".
  const std::vector<bool> altered = {false, false, true, true, false, true, false};
  RunSettings settings;
  InputAccount account;
  // No option file is named, so settle can follow the parse directly.
  parseCommandLine(args, settings, kOptionTable, account, altered);
  account.settle();
  std::vector<Entry> got;
  for (const InputEntry& entry : account.entries()) got.emplace_back(entry.word, entry.reason);
  // The two altered options do not stop the scan, as "-ld" after them is still applied. "x?" does,
  // being no option, and it takes "-lw" with it; its reason is the scan's end, not the alteration.
  const std::vector<Entry> expected = {
      {"-reset", kApplied}, {"-link*", InputReason::ValueRefused}, {"--csv=?.csv", InputReason::DataNameDoubt},
      {"-ld", kApplied},    {"x?", InputReason::AfterScanEnd},     {"-lw", InputReason::AfterScanEnd}};
  EXPECT_EQ(got, expected);
  // The altered value must not reach the settings, not even as the bare "*".
  EXPECT_STREQ(settings.linkText, "");
  // Asserted, not just expected, because the next line dereferences the pointer. The refused word
  // still counts as the one that decides for --csv, so a caller can tell a refused data file from
  // none requested.
  ASSERT_NE(account.decider("--csv"), nullptr);
  EXPECT_FALSE(account.decider("--csv")->applied());
  EXPECT_FALSE(account.allApplied());
}

}  // namespace
}  // namespace quorix
