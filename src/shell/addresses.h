#pragma once

#include <string>

namespace kranter::shell {

/// The addresses of the outside world, fixed when the program is built.
struct Addresses {
  std::string site_url;       ///< news site, scheme and host, no trailing slash
  std::string service_url;    ///< SOAP endpoint of the maker's service
  std::string ads_url;        ///< ad server, scheme and host
  std::string home_url;       ///< the maker's home page
  std::string forum_url;      ///< the maker's forum
  std::string contact_email;  ///< the maker's contact address
};

/// The addresses this executable was built with.
const Addresses& BuiltInAddresses();

/// The installation's bin directory this executable was built for (e.g.
/// "/usr/bin"); empty for an executable that is never installed.
const std::string& InstalledBinDirectory();

}  // namespace kranter::shell
