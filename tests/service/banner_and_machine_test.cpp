/*
 * Table tests for helpers that build the machine description and cut apart a banner snippet. Each
 * test feeds fixed inputs to one function and compares the text it returns, printing the input
 * when they differ. The machine tests also call the functions that query the running host and
 * check them against what the test itself can read.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "service/banner.h"
#include "service/machine_info.h"

namespace kranter::service {
namespace {

TEST(MachineInfoTest, WindowsVersionText) {
  using F = PlatformFamily;
  // Family, version numbers and service-pack text map to one expected text. An unknown minor
  // version under a known major gives "", while an unknown major in the consumer family gives the
  // "Unknown" text. For NT, the service-pack text follows a space even when it is empty, as with
  // "Windows NT 3.51 ".
  struct Case {
    F family;
    int major, minor;
    const char* sp;
    const char* expected;
  };
  const Case cases[] = {
      {F::kConsumer, 4, 0, "B", "Windows 95 OSR2"},
      {F::kConsumer, 4, 0, "C", "Windows 95 OSR2"},
      {F::kConsumer, 4, 0, "", "Windows 95"},
      {F::kConsumer, 4, 0, "A", "Windows 95"},
      {F::kConsumer, 4, 10, "A", "Windows 98 SE"},
      {F::kConsumer, 4, 10, "", "Windows 98"},
      {F::kConsumer, 4, 90, "x", "Windows Me"},
      {F::kConsumer, 4, 3, "", ""},
      {F::kConsumer, 5, 0, "", "Unknown Windows 9x version"},
      {F::kNt, 4, 0, "Service Pack 6", "Windows NT 4.0 Service Pack 6"},
      {F::kNt, 3, 51, "", "Windows NT 3.51 "},
      {F::kNt, 5, 0, "Service Pack 4", "Windows 2000 Service Pack 4"},
      {F::kNt, 5, 1, "", "Windows XP "},
      {F::kNt, 5, 2, "SP1", "Windows Server 2003 SP1"},
      {F::kNt, 5, 3, "", ""},
      {F::kNt, 6, 0, "", "Some future version of Windows (at the time of writing)"},
      {F::kNeither, 5, 1, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WindowsVersionText(c.family, c.major, c.minor, c.sp), c.expected) << c.major << "." << c.minor;
  }
  // On the host that runs these tests, the system query gives empty text.
  EXPECT_EQ(GetWindowsVersionText(), "");
}

TEST(MachineInfoTest, NamesOfMoreThan24CharactersAreSentEmpty) {
  // Twenty-four characters is the limit: 24 pass unchanged and 25 give an empty name.
  EXPECT_EQ(FittingName(std::string(24, 'a')), std::string(24, 'a'));
  EXPECT_EQ(FittingName(std::string(25, 'a')), "");
  // The host's own name, as the system gives it, or nothing when too long.
  char host[256] = "";
  ::gethostname(host, sizeof host - 1);
  // The host-name query must agree with gethostname under the same 24-character rule.
  EXPECT_EQ(GetComputerNameText(), std::strlen(host) <= 24 ? std::string(host) : "");
}

TEST(BannerTest, SnippetCut) {
  // The cases show the cut. The link runs from just after the 25-character head up to the next
  // quote, and the image starts after src=". A snippet of 33 characters is exactly head plus tail,
  // so both come out empty. Without src=", the image is taken from position 29 up to the
  // 8-character tail, which turns the middle "abcdefgh" into "efgh".
  struct Case {
    std::string snippet;
    std::string image;
    std::string link;
  };
  const std::string head = "document.write('<a href=\"";  // 25 characters
  const std::string tail = "\"></a>')";                   // 8 characters
  const std::vector<Case> cases = {
      {head + "http://ad/klik?p=12&a=3\" target=\"_blank\"><img src=\"http://ad/b.gif" + tail,
       "http://ad/b.gif", "http://ad/klik?p=12&a=3"},
      {std::string(33, 'x'), "", ""},
      {head + "abcdefgh" + tail, "efgh", ""},  // no src=": from the fifth character
      {head + "http://ad/k\" target=\"_blank\">" + tail, "://ad/k\" target=\"_blank\">", "http://ad/k"},
  };
  // The positions in the cases above depend on the head being exactly 25 characters.
  ASSERT_EQ(head.size(), 25u);
  for (const Case& c : cases) {
    BannerAddresses got = CutBannerSnippet(c.snippet);
    EXPECT_EQ(got.image, c.image) << c.snippet;
    EXPECT_EQ(got.link, c.link) << c.snippet;
  }
}

TEST(BannerTest, ProgrammeCode) {
  // The code ends before the first "&a=", so "?p=ab&c=1&a=2&a=3" gives "ab&c=1". Without "&a=",
  // the result is "". Without "?p=", the cut still starts at the third character, so "xyzq&a="
  // gives "zq".
  const std::pair<const char*, const char*> cases[] = {
      {"http://ad/klik?p=12&a=3", "12"},
      {"http://www.kranter.nl", ""},
      {"", ""},
      {"x?p=&a=", ""},
      {"?p=ab&c=1&a=2&a=3", "ab&c=1"},
      {"xyzq&a=", "zq"},
  };
  for (const auto& [link, code] : cases) EXPECT_EQ(ProgrammeCode(link), code) << link;
}

}  // namespace
}  // namespace kranter::service
