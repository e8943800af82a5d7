/*
 * Tests for the simulator's command-line parser. Each test splits an option line into words,
 * passes them to ParseSimOptions and checks the SimOptions fields that come back. A usage test
 * checks that UsageText lists every option. A table of bad lines checks that each one throws
 * std::invalid_argument with a message containing a given phrase. Values may follow an option as
 * the next word or after an equals sign.
 */
#include "sim_options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace dagblik_sim {
namespace {

// Splits on whitespace by stream extraction, so a value containing spaces cannot be passed this
// way. Tests that need one build the word list by hand.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

TEST(SimOptionsTest, ReadsEveryOptionInBothSpellings) {
  SimOptions options =
      ParseSimOptions(Words("--port=8081 --host localhost --seed 42 --rate=0.5 --initial 10 --no-glitches"));
  EXPECT_EQ(options.port, 8081);
  // Asking for localhost still leaves the host as 127.0.0.1. The refusal table below shows that
  // other hosts are rejected.
  EXPECT_EQ(options.host, "127.0.0.1");
  EXPECT_EQ(options.seed, 42u);
  EXPECT_DOUBLE_EQ(options.seconds_per_headline, 0.5);
  EXPECT_EQ(options.initial_headlines, 10);
  EXPECT_FALSE(options.glitches);

  // Only --port is given, so every other field keeps its default. Port 0 is accepted as in range.
  SimOptions defaults = ParseSimOptions(Words("--port 0"));
  EXPECT_EQ(defaults.port, 0);
  EXPECT_EQ(defaults.host, "127.0.0.1");
  EXPECT_TRUE(defaults.glitches);
}

TEST(SimOptionsTest, ReadsTheServiceAndAdServerOptions) {
  // Built by hand rather than with Words so that the version message, spaces included, stays one
  // argument.
  SimOptions options =
      ParseSimOptions({"--port", "1", "--version-message", "Nieuwe versie: 01.30.00", "--refuse-version",
                       "--banner-every=7", "--no-banner", "--service-down", "--bad-banner"});
  EXPECT_EQ(options.service.version_message, "Nieuwe versie: 01.30.00");
  EXPECT_TRUE(options.service.refuse_version);
  EXPECT_EQ(options.service.banner_every, 7);
  EXPECT_TRUE(options.service.no_banner);
  EXPECT_TRUE(options.service.down);
  EXPECT_TRUE(options.ads.bad_banner);

  SimOptions defaults = ParseSimOptions(Words("--port 1"));
  EXPECT_EQ(defaults.service.version_message, "");
  EXPECT_FALSE(defaults.service.refuse_version);
  EXPECT_EQ(defaults.service.banner_every, 4);
  EXPECT_FALSE(defaults.service.no_banner);
  EXPECT_FALSE(defaults.service.down);
  EXPECT_FALSE(defaults.ads.bad_banner);
  // Zero is a valid banner interval, while -1 is refused in the table below.
  EXPECT_EQ(ParseSimOptions(Words("--port 1 --banner-every 0")).service.banner_every, 0);
}

TEST(SimOptionsTest, HelpNamesEveryOptionTheParserTakes) {
  const std::string usage(UsageText());
  for (const char* option : {"--port", "--host", "--seed", "--rate", "--initial", "--no-glitches",
                             "--verbose", "--version-message", "--refuse-version", "--banner-every",
                             "--no-banner", "--service-down", "--bad-banner"}) {
    // Requiring two leading spaces and one trailing space ties the match to the option itself. A
    // longer option name that merely contains this one therefore cannot satisfy the check.
    EXPECT_NE(usage.find(std::string("  ") + option + " "), std::string::npos) << option;
  }
}

TEST(SimOptionsTest, RefusesWithAMessageThatNamesTheProblem) {
  struct Case {
    std::string line;
    std::string message_part;
  };
  // Each line must be refused, and message_part must appear in the error text. The host cases
  // cover the any-address, a LAN address and IPv6 loopback. Where a case targets another option,
  // --port 1 is included so that the missing-port error does not win.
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
      {"--port 1 --banner-every -1", "out of range"},
      {"--port 1 --banner-every often", "not a number"},
      {"--port 1 --version-message", "needs a value"},
      {"--port 1 --no-banner=1", "unknown option --no-banner"},
  };
  for (const Case& c : cases) {
    try {
      ParseSimOptions(Words(c.line));
      // Reached only when parsing returned normally, which counts as a failure. An exception of
      // any other type is not caught and fails the test.
      ADD_FAILURE() << "accepted: " << c.line;
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(c.message_part), std::string::npos)
          << c.line << " gave: " << error.what();
    }
  }
}

}  // namespace
}  // namespace dagblik_sim
