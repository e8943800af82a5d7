#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ad_model.h"
#include "service_model.h"

namespace dagblik_sim {

/// The only address the simulator ever listens on.
inline constexpr std::string_view kLoopbackHost = "127.0.0.1";

struct SimOptions {
  int port = 0;  ///< 0 lets the system choose a free port
  std::string host{kLoopbackHost};
  uint64_t seed = 1;
  double seconds_per_headline = 5.0;  ///< 0 freezes the site
  int64_t initial_headlines = 1000;
  bool glitches = true;
  bool verbose = false;
  bool help = false;
  ServiceConfig service;
  AdConfig ads;
};

/// Reads the command line (without the program name). Accepts "--name value"
/// and "--name=value". Throws std::invalid_argument with a message for the
/// user on anything it does not accept, including any host other than
/// loopback: this program must never be reachable from another machine.
SimOptions ParseSimOptions(const std::vector<std::string>& args);

/// The help text.
std::string_view UsageText();

}  // namespace dagblik_sim
