#include "run/data_file_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/options.h"

namespace quorix {
namespace {

TEST(DataFileRequest, ReadsTheThreeWordsOnly) {
  for (const char* word : {"--csv", "--csv=", "--json=a b", "--html=x.html"}) {
    EXPECT_TRUE(readDataFileWord(word).has_value()) << word;
  }
  for (const char* word : {"--csvx", "--CSV=a", "-csv=a", "--htm=a", ""}) {
    EXPECT_FALSE(readDataFileWord(word).has_value()) << word;
  }
  const std::optional<DataFileRequest> json = readDataFileWord("--json=out=1.json");
  ASSERT_TRUE(json);
  EXPECT_EQ(json->format, DataFormat::Json);
  EXPECT_EQ(json->field, "--json");
  EXPECT_EQ(json->name, "out=1.json");
}

// The settled account of a command line gives, of each kind, the file its
// last word names, in the order csv, json, html.
TEST(DataFileRequest, TheLastWordOfEachKindInKindOrder) {
  RunSettings settings;
  InputAccount account;
  const std::vector<std::string> args = {"quorix",        "--html=a.html", "--csv=1.csv", "-ld",
                                         "--json=j.json", "--csv=2.csv",   "--csv"};
  parseCommandLine(args, settings, kOptionTable, account);
  account.settle();
  const std::vector<DataFileRequest> requests = dataFileRequests(account);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].field, "--csv");
  EXPECT_EQ(requests[0].name, "");  // "--csv" alone: no name, told when the file is opened
  EXPECT_EQ(requests[1].name, "j.json");
  EXPECT_EQ(requests[2].format, DataFormat::Html);
  EXPECT_EQ(requests[2].name, "a.html");
}

// A word not applied (its name in doubt) asks for no file, and neither does
// the earlier word it overrides.
TEST(DataFileRequest, AWordNotAppliedAsksForNone) {
  InputAccount account;
  account.add({"--csv=a.csv", "", 0, InputReason::Applied, "", "--csv"});
  account.add({"--csv=b c", "opts", 3, InputReason::DataNameDoubt, "", "--csv"});
  account.settle();
  EXPECT_TRUE(dataFileRequests(account).empty());
}

}  // namespace
}  // namespace quorix
