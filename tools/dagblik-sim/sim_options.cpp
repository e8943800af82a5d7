/*
 * Turns the command line into SimOptions. Each "--name" is first tried as a bare flag. Otherwise
 * it takes a value from after '=' or from the next argument, and that value is parsed,
 * range-checked and stored. Errors throw std::invalid_argument with a message naming the option,
 * and UsageText returns the matching help.
 */
#include "sim_options.h"

#include <charconv>
#include <stdexcept>

#include "site_model.h"

namespace dagblik_sim {
namespace {

constexpr std::string_view kUsage =
    "usage: dagblik-sim --port N [--host 127.0.0.1] [--seed N]\n"
    "                   [--rate SECONDS_PER_HEADLINE] [--initial N]\n"
    "                   [--no-glitches] [--verbose]\n"
    "                   [--version-message TEXT] [--refuse-version]\n"
    "                   [--banner-every N] [--no-banner] [--service-down]\n"
    "                   [--bad-banner]\n"
    "  --port N       port on 127.0.0.1; 0 picks a free one (the ready line tells which)\n"
    "  --host H       only 127.0.0.1 (or localhost) is accepted\n"
    "  --seed N       content seed; the same seed gives the same site (default 1)\n"
    "  --rate S       seconds per new headline, 0 freezes the site (default 5)\n"
    "  --initial N    headlines already published at start (default 1000)\n"
    "  --no-glitches  never serve the rare broken headline link\n"
    "  --verbose      log each request to standard error\n"
    "maker's service (POST /soap/IKranter):\n"
    "  --version-message TEXT  the version check shows TEXT (the reader runs on)\n"
    "  --refuse-version        the version check stops the reader, with TEXT or a\n"
    "                          message of its own\n"
    "  --banner-every N        every Nth banner question is answered \"nee\", the\n"
    "                          others \"ja\" (default 4; 0 never \"nee\")\n"
    "  --no-banner             every banner question is answered \"nee\"\n"
    "  --service-down          every service call gets HTTP 503\n"
    "ad server (GET /imp/pool/js/24396/938039, /ads/...):\n"
    "  --bad-banner            serve an error text instead of each banner picture\n"
    "status: GET /_sim/status (add ?format=json for JSON); clock: POST /_sim/advance?ticks=N\n";

// The whole text must be consumed, so "12x", "" and " 12" are rejected; from_chars also refuses a
// leading '+'.
template <typename Number>
Number ParseNumber(std::string_view name, std::string_view text) {
  Number value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    throw std::invalid_argument("--" + std::string(name) + ": '" + std::string(text) + "' is not a number");
  }
  return value;
}

// Bounds are inclusive: --port 65535 passes, while --port 70000 throws. For double, the message
// shows to_string's six decimals, e.g. "0.000000 to 86400.000000".
template <typename Number>
Number ParseInRange(std::string_view name, std::string_view text, Number low, Number high) {
  auto value = ParseNumber<Number>(name, text);
  if (value < low || value > high) {
    throw std::invalid_argument("--" + std::string(name) + ": " + std::string(text) + " is out of range " +
                                std::to_string(low) + " to " + std::to_string(high));
  }
  return value;
}

std::string ParseHost(std::string_view text) {
  if (text == kLoopbackHost || text == "localhost") return std::string(kLoopbackHost);
  throw std::invalid_argument("--host: '" + std::string(text) +
                              "' refused; the simulator listens on 127.0.0.1 only");
}

// Handles the options that need a value. A flag name that arrives here with '=' attached, such as
// "--verbose=1", is reported as unknown.
void ApplyValue(SimOptions& options, std::string_view name, std::string_view value) {
  if (name == "port") {
    options.port = ParseInRange<int>(name, value, 0, 65535);
  } else if (name == "host") {
    options.host = ParseHost(value);
  } else if (name == "seed") {
    options.seed = ParseNumber<uint64_t>(name, value);
  } else if (name == "rate") {
    options.seconds_per_headline = ParseInRange<double>(name, value, 0.0, 86400.0);
  } else if (name == "initial") {
    options.initial_headlines = ParseInRange<int64_t>(name, value, 0, kMaxHeadlines);
  } else if (name == "version-message") {
    options.service.version_message = std::string(value);
  } else if (name == "banner-every") {
    options.service.banner_every = ParseInRange<int>(name, value, 0, 1'000'000);
  } else {
    throw std::invalid_argument("unknown option --" + std::string(name));
  }
}

// Returns false for a name that is not a flag, so the caller reads it as an option with a value.
bool ApplyFlag(SimOptions& options, std::string_view name) {
  if (name == "no-glitches") {
    options.glitches = false;
  } else if (name == "verbose") {
    options.verbose = true;
  } else if (name == "refuse-version") {
    options.service.refuse_version = true;
  } else if (name == "no-banner") {
    options.service.no_banner = true;
  } else if (name == "service-down") {
    options.service.down = true;
  } else if (name == "bad-banner") {
    options.ads.bad_banner = true;
  } else if (name == "help") {
    options.help = true;
  } else {
    return false;
  }
  return true;
}

}  // namespace

SimOptions ParseSimOptions(const std::vector<std::string>& args) {
  SimOptions options;
  bool port_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // Positional arguments are not accepted at all.
    if (!arg.starts_with("--")) throw std::invalid_argument("unexpected argument '" + args[i] + "'");
    std::string_view name = arg.substr(2);
    size_t equals = name.find('=');
    // A flag never consumes the next argument; only names that are not flags do.
    if (equals == std::string_view::npos && ApplyFlag(options, name)) continue;
    std::string_view value;
    if (equals != std::string_view::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    } else if (i + 1 < args.size()) {
      // The next argument is taken even if it starts with "--": "--version-message --verbose" sets
      // the message to "--verbose".
      value = args[++i];
    } else {
      throw std::invalid_argument("--" + std::string(name) + " needs a value");
    }
    ApplyValue(options, name, value);
    // A repeated option overwrites the earlier value; port_given only records that a port was
    // seen.
    port_given = port_given || name == "port";
  }
  // --help alone is enough; any other run must name a port, even 0.
  if (!port_given && !options.help) throw std::invalid_argument("--port is required");
  return options;
}

std::string_view UsageText() { return kUsage; }

}  // namespace dagblik_sim
