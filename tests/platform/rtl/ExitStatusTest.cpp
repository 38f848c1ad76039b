// README's tables of exit statuses list the statuses of ExitStatus.h, no
// more and no fewer.
#include "platform/rtl/ExitStatus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

TEST(ExitStatus, ReadmeTablesListTheHeadersStatuses)
{
  std::ifstream in(std::string(std::getenv("TALVENOR_SOURCE_DIR")) + "/README.md");
  ASSERT_TRUE(in) << "README.md";
  const std::vector<int> expected(std::begin(kExitStatuses), std::end(kExitStatuses));
  std::vector<std::vector<int>> tables;
  std::string line;
  bool inTable = false;
  // A header row opens a new table, the dashes below it are skipped, and the first line of another
  // kind closes it.
  while (std::getline(in, line)) {
    if (line == "| status | meaning |") {
      tables.emplace_back();
      inTable = true;
    } else if (inTable && line.rfind("|---", 0) == 0) {
    } else if (inTable && line.rfind("| ", 0) == 0) {
      // For a row "| 3 | text |" stoi gets "3 | text |" and stops at the space, giving 3.
      tables.back().push_back(std::stoi(line.substr(2)));
    } else inTable = false;
  }
  ASSERT_EQ(tables.size(), 2u) << "talvenor-host's and talvenor-office's tables";
  // Comparing vectors also fixes the order: rows must follow kExitStatuses.
  for (const std::vector<int>& t : tables) EXPECT_EQ(t, expected);
}
