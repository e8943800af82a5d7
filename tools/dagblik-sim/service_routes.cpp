/*
 * Serves the maker's side of the simulation. A POST route hands the SOAPAction header and raw body
 * to ServiceModel::Handle, then copies its status, content type and body into the response. Two
 * GET routes return fixed Windows-1252 pages.
 */
#include "service_routes.h"

#include <httplib.h>

#include <string>

#include "service_model.h"

namespace dagblik_sim {
namespace {

// The same charset that the pages' own meta tags declare.
constexpr const char* kMakerContentType = "text/html; charset=windows-1252";

constexpr std::string_view kHomePage =
    R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=windows-1252">
<title>Kranter - het nieuws van Dagblik op uw bureaublad</title>
</head>
<body bgcolor="#ffffff">
<h1>Kranter</h1>
<p>Kranter haalt elke vijf minuten de koppen van Dagblik op en laat zien wat nieuw is.
U leest alleen wat u interesseert; de rest zet u met &eacute;&eacute;n toets opzij.</p>
<h2>Nieuw in versie 01.20.00</h2>
<ul>
<li>Lettergrootte en achtergrondkleur van de lijst zijn in te stellen.</li>
<li>Werkt ook via een proxy.</li>
</ul>
<p><a href="/kranter/forum">Naar het forum</a> | <a href="mailto:info@kranter.nl">Mail ons</a></p>
</body>
</html>
)";

constexpr std::string_view kForumPage =
    R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">
<html>
<head>
<meta http-equiv="Content-Type" content="text/html; charset=windows-1252">
<title>Kranter forum</title>
</head>
<body bgcolor="#ffffff">
<h1>Kranter forum</h1>
<table border="1" cellpadding="4" cellspacing="0">
<tr><th>Onderwerp</th><th>Reacties</th><th>Laatste bericht</th></tr>
<tr><td>Kan de lijst ook op datum sorteren?</td><td>4</td><td>gisteren</td></tr>
<tr><td>Melding bij opstarten achter een proxy</td><td>7</td><td>vorige week</td></tr>
<tr><td>Idee: koppen van meer kranten</td><td>12</td><td>vorige maand</td></tr>
</table>
<p><a href="/kranter">Terug naar Kranter</a></p>
</body>
</html>
)";

}  // namespace

void AddServiceRoutes(httplib::Server& server, ServiceModel& service) {
  // The lambda keeps a reference to `service`; a request without a SOAPAction header passes an
  // empty string.
  server.Post(kServicePath, [&service](const httplib::Request& request, httplib::Response& response) {
    SoapAnswer answer = service.Handle(request.get_header_value("SOAPAction"), request.body);
    response.status = answer.status;
    // The type comes from the answer, since a down service answers HTML while other answers use
    // the SOAP type.
    response.set_content(answer.body, answer.content_type.c_str());
  });
  server.Get("/kranter", [](const httplib::Request&, httplib::Response& response) {
    // Each request copies the constant page into a new string for the response.
    response.set_content(std::string(kHomePage), kMakerContentType);
  });
  server.Get("/kranter/forum", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(kForumPage), kMakerContentType);
  });
}

}  // namespace dagblik_sim
