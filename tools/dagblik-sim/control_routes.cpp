/*
 * Serves the simulator's control endpoints. Status reads the clock tick, the site's headlines and
 * glitch page, and the service and ad counters into a flat list of fields. It renders them as text
 * lines, or as JSON when format=json. Advance moves the clock forward by a non-negative number of
 * ticks, then answers with the same status, so the reply already reflects the new tick.
 */
#include "control_routes.h"

#include <httplib.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ad_model.h"
#include "service_model.h"
#include "sim_clock.h"
#include "sim_world.h"
#include "site_model.h"
#include "text_codec.h"

namespace dagblik_sim {
namespace {

// One status entry. `group` nests it in JSON ("bannerblock": {"ja": 1}) and
// prefixes it in text ("bannerblock_ja 1"); a missing number is JSON null and
// text "none".
struct StatusField {
  // Fields of one group must be adjacent: StatusJson opens a new object whenever the group
  // changes, so a split group would repeat its key.
  std::string group;
  std::string name;
  std::optional<int64_t> number;
  std::optional<std::string> text;  ///< set for text fields instead of number
};

std::vector<StatusField> StatusFields(const SimWorld& world) {
  // The tick is read once and passed to every site call, so the headline count, newest and glitch
  // all describe the same moment.
  const int64_t tick = world.clock.Tick();
  const int64_t count = world.site.HeadlineCount(tick);
  std::optional<int64_t> newest;
  // newest is the number of the last headline; with no headlines it stays empty and prints as null
  // or "none".
  if (count > 0) newest = world.site.HeadlineAt(count - 1, tick).number;
  std::optional<int> glitch = world.site.GlitchPage(tick);
  const ServiceStats service = world.service.Stats();
  const AdStats ads = world.ads.Stats();
  return {
      {"", "tick", tick, {}},
      {"", "headlines", count, {}},
      {"", "newest", newest, {}},
      {"", "glitch", glitch, {}},
      {"", "soap_calls", service.calls, {}},
      {"", "soap_faults", service.faults, {}},
      {"", "installations", service.installations, {}},
      {"", "sessions", service.sessions, {}},
      {"showadd", "ja", service.showadd_ja, {}},
      {"showadd", "nee", service.showadd_nee, {}},
      {"bannerblock", "nee", service.bannerblock_nee, {}},
      {"bannerblock", "ja", service.bannerblock_ja, {}},
      {"bannerblock", "---", service.bannerblock_none, {}},
      {"bannerblock", "other", service.bannerblock_other, {}},
      {"", "bannerklik", service.bannerklik, {}},
      {"", "last_programma", {}, service.last_programma},
      {"ads", "snippets", ads.snippets, {}},
      {"ads", "images", ads.images, {}},
      {"ads", "clicks", ads.clicks, {}},
  };
}

// Keeps a text value on its one line.
std::string OneLine(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    // Control characters become spaces, so a text value cannot break the one-entry-per-line
    // format.
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return out;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string StatusText(const std::vector<StatusField>& fields) {
  std::string out;
  for (const StatusField& field : fields) {
    // A grouped field is printed with its group as a prefix, for example "bannerblock_ja 1" or
    // "bannerblock_--- 0".
    out += field.group.empty() ? field.name : field.group + "_" + field.name;
    out += ' ';
    if (field.text) {
      out += OneLine(*field.text);
    } else {
      out += field.number ? std::to_string(*field.number) : "none";
    }
    out += '\n';
  }
  return out;
}

std::string StatusJson(const std::vector<StatusField>& fields) {
  std::string out = "{";
  std::string open_group;
  for (size_t i = 0; i < fields.size(); ++i) {
    const StatusField& field = fields[i];
    // When the group changes, the previous object is closed, a comma is added, and the new group's
    // object is opened. Going from "sessions" (no group) to showadd produces ,"showadd":{"ja":…;
    // the next showadd field only adds a comma.
    if (field.group != open_group) {
      if (!open_group.empty()) out += "}";
      if (i > 0) out += ",";
      if (!field.group.empty()) out += JsonString(field.group) + ":{";
      open_group = field.group;
    } else if (i > 0) {
      out += ",";
    }
    out += JsonString(field.name) + ":";
    if (field.text) {
      out += JsonString(*field.text);
    } else {
      out += field.number ? std::to_string(*field.number) : "null";
    }
  }
  // This closes the last group's object, "ads" in the current field list.
  if (!open_group.empty()) out += "}";
  return out + "}\n";
}

void AnswerStatus(const SimWorld& world, const httplib::Request& request, httplib::Response& response) {
  std::vector<StatusField> fields = StatusFields(world);
  // Any other or missing format gives the plain text form.
  if (request.get_param_value("format") == "json") {
    response.set_content(StatusJson(fields), "application/json");
  } else {
    response.set_content(StatusText(fields), "text/plain");
  }
}

}  // namespace

void AddControlRoutes(httplib::Server& server, const SimWorld& world) {
  server.Get("/_sim/status", [world](const httplib::Request& request, httplib::Response& response) {
    AnswerStatus(world, request, response);
  });
  server.Post("/_sim/advance", [world](const httplib::Request& request, httplib::Response& response) {
    std::optional<int64_t> ticks = ParseWholeNumber(request.get_param_value("ticks"));
    // A negative or unparsable value is answered with 400, and the clock does not move.
    if (!ticks || *ticks < 0) {
      response.status = 400;
      response.set_content("ticks must be a whole number of 0 or more\n", "text/plain");
      return;
    }
    // The clock advances before the status is built, so the reply shows the new tick.
    world.clock.Advance(*ticks);
    AnswerStatus(world, request, response);
  });
}

}  // namespace dagblik_sim
