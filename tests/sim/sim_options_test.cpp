#include "sim_options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace dagblik_sim {
namespace {

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

TEST(SimOptionsTest, ReadsEveryOptionInBothSpellings) {
  SimOptions options = ParseSimOptions(
      Words("--port=8081 --host localhost --seed 42 --rate=0.5 --initial 10 --no-glitches"));
  EXPECT_EQ(options.port, 8081);
  EXPECT_EQ(options.host, "127.0.0.1");
  EXPECT_EQ(options.seed, 42u);
  EXPECT_DOUBLE_EQ(options.seconds_per_headline, 0.5);
  EXPECT_EQ(options.initial_headlines, 10);
  EXPECT_FALSE(options.glitches);

  SimOptions defaults = ParseSimOptions(Words("--port 0"));
  EXPECT_EQ(defaults.port, 0);
  EXPECT_EQ(defaults.host, "127.0.0.1");
  EXPECT_TRUE(defaults.glitches);
}

TEST(SimOptionsTest, RefusesWithAMessageThatNamesTheProblem) {
  struct Case {
    std::string line;
    std::string message_part;
  };
  const Case cases[] = {
      {"--port 8080 --host 0.0.0.0", "127.0.0.1 only"},
      {"--port 8080 --host 192.168.1.5", "127.0.0.1 only"},
      {"--port 8080 --host ::1", "127.0.0.1 only"},
      {"--seed 3", "--port is required"},
      {"--port 70000", "out of range"},
      {"--port 80x", "not a number"},
      {"--port 1 --rate -1", "out of range"},
      {"--port 1 --initial 40000000", "out of range"},
      {"--port 1 --colour blue", "unknown option --colour"},
      {"--port", "needs a value"},
      {"--port 1 extra", "unexpected argument"},
  };
  for (const Case& c : cases) {
    try {
      ParseSimOptions(Words(c.line));
      ADD_FAILURE() << "accepted: " << c.line;
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(c.message_part), std::string::npos)
          << c.line << " gave: " << error.what();
    }
  }
}

}  // namespace
}  // namespace dagblik_sim
