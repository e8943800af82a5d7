/*
 * Tests for the simulated news site: page rendering, headline growth, seeding, revisions,
 * glitches, article pages, headline writing and slug making. A strict link cutter, MarkedLinks,
 * pulls the headline links out of rendered HTML. The tests compare those links with what the
 * model's lookup functions report for the same tick. Most tests use a quiet site with glitches
 * off, so every link should be well formed unless a test asks for glitches.
 */
#include "site_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "headline_writer.h"
#include "site_catalogue.h"
#include "text_codec.h"

namespace dagblik_sim {
namespace {

// Opening of every headline link. What follows, up to kLinkEnd, is number/category/slug.
constexpr std::string_view kMarker = "<a class=\"link\" href=\"/news/";
constexpr std::string_view kLinkEnd = ".html\">";

// One occurrence of the headline link opening, cut the way a strict reader cuts
// it: number and category up to their slashes, page name up to ".html\">", then
// either a picture or the text up to "</a>".
struct MarkedLink {
  std::string number;
  std::string category;
  std::string slug;
  std::string text;
  bool picture = false;
};

// Finds each marker occurrence, searching again from one past the last one. Fields are then cut at
// the next slash, the following slash and kLinkEnd, in that order.
std::vector<MarkedLink> MarkedLinks(const std::string& html) {
  std::vector<MarkedLink> links;
  for (size_t at = html.find(kMarker); at != std::string::npos; at = html.find(kMarker, at + 1)) {
    MarkedLink link;
    size_t pos = at + kMarker.size();
    size_t slash = html.find('/', pos);
    link.number = html.substr(pos, slash - pos);
    size_t slash2 = html.find('/', slash + 1);
    link.category = html.substr(slash + 1, slash2 - slash - 1);
    size_t end = html.find(kLinkEnd, slash2);
    link.slug = html.substr(slash2 + 1, end - slash2 - 1);
    size_t text_start = end + kLinkEnd.size();
    // An image tag right after the opening marks a picture link, which has no text to read.
    link.picture = html.compare(text_start, 4, "<img") == 0;
    if (!link.picture) {
      link.text = html.substr(text_start, html.find("</a>", text_start) - text_start);
    }
    links.push_back(link);
  }
  return links;
}

// Rejects the empty string, so a missing field never passes as digits.
bool IsDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A slug may hold only lowercase ASCII letters, digits and hyphens, and must not be empty.
bool IsSlug(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

std::vector<int> AllPages() {
  std::vector<int> pages;
  for (int page = 0; page < kPageCount; ++page) pages.push_back(page);
  return pages;
}

// Default config with the given seed and glitches off, so no page carries a deliberately broken
// link.
SiteConfig QuietConfig(uint64_t seed = 7) {
  SiteConfig config;
  config.seed = seed;
  config.glitches = false;
  return config;
}

SiteModel QuietSite(uint64_t seed = 7) { return SiteModel(QuietConfig(seed)); }

TEST(SiteModelTest, EveryLinkOpeningStartsAWellFormedLinkToAPublishedHeadline) {
  SiteModel site = QuietSite();
  int pictures = 0, empty_texts = 0;
  // Checked at the start and again after 333 ticks, so links to headlines added later are covered
  // too.
  for (int64_t tick : {0, 333}) {
    for (int page : AllPages()) {
      for (const MarkedLink& link : MarkedLinks(site.RenderPage(page, tick))) {
        SCOPED_TRACE("page " + std::to_string(page) + " link " + link.number);
        // A headline number has at most eight digits and no leading zero, which matches the upper
        // bound of 99,999,999 checked in the growth test.
        ASSERT_TRUE(IsDigits(link.number) && link.number.size() <= 8 && link.number[0] != '0');
        ASSERT_TRUE(IsDigits(link.category));
        EXPECT_NE(FindCategory(std::stoi(link.category)), nullptr);
        EXPECT_TRUE(IsSlug(link.slug));
        std::optional<Headline> headline = site.FindHeadline(std::stoll(link.number), tick);
        if (link.picture) {
          ++pictures;
          EXPECT_TRUE(headline.has_value());
        } else if (link.text.empty()) {
          ++empty_texts;  // a stray link: it must lead to no article
          EXPECT_FALSE(headline.has_value());
        } else {
          ASSERT_TRUE(headline.has_value());
          EXPECT_EQ(link.text, headline->text);
          EXPECT_EQ(std::stoi(link.category), headline->category->number);
        }
      }
    }
  }
  // Both kinds must actually occur; otherwise the picture and empty-text branches would pass
  // without ever running.
  EXPECT_GT(pictures, 0);
  EXPECT_GT(empty_texts, 0);
}

TEST(SiteModelTest, PagesListTheNewestHeadlinesOfTheirSectionNewestFirst) {
  SiteModel site = QuietSite();
  const int64_t tick = 40;
  // The front page lists the kFrontPageSize newest headlines by index: position i shows index
  // count-1-i.
  std::vector<Headline> front = site.ListedOn(kFrontPage, tick);
  ASSERT_EQ(front.size(), kFrontPageSize);
  for (size_t i = 0; i < front.size(); ++i) {
    EXPECT_EQ(front[i].index, site.HeadlineCount(tick) - 1 - static_cast<int64_t>(i));
  }
  for (int page = 1; page < kPageCount; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    std::vector<Headline> listed = site.ListedOn(page, tick);
    ASSERT_EQ(listed.size(), kSectionPageSize);
    std::map<int, size_t> per_category;
    for (size_t i = 0; i < listed.size(); ++i) {
      if (i > 0) {
        EXPECT_LT(listed[i].number, listed[i - 1].number);
      }
      // A headline belongs to a page through its main section or its extra section. Page numbers
      // are one above section indexes because page 0 is the front page.
      EXPECT_TRUE(listed[i].section == page - 1 || listed[i].extra_section == page - 1);
      ++per_category[listed[i].category->number];
    }
    std::set<std::string> texts;
    for (const Headline& headline : listed) texts.insert(headline.text);
    EXPECT_EQ(texts.size(), listed.size()) << "no two headlines alike on one page";
    // The page's own category comes from kSectionPages and must outnumber every other category
    // listed there.
    const int own = kSectionPages[static_cast<size_t>(page - 1)].c;
    for (const auto& [category, count] : per_category) {
      if (category != own) {
        EXPECT_GT(per_category[own], count) << "own category leads";
      }
    }
    EXPECT_GT(per_category.size(), 1u) << "and others appear too";
  }
}

TEST(SiteModelTest, GrowsOneHeadlineATickWithRisingEightDigitNumbers) {
  SiteModel site = QuietSite();
  const int64_t initial = QuietConfig().initial_headlines;
  EXPECT_EQ(site.HeadlineCount(0), initial);
  EXPECT_EQ(site.HeadlineCount(25), initial + 25);
  // Growth is capped: at tick kMaxHeadlines the count equals kMaxHeadlines, not the initial count
  // plus ticks.
  EXPECT_EQ(site.HeadlineCount(kMaxHeadlines), kMaxHeadlines);
  for (int64_t i = 1; i < initial + 100; ++i) {
    // Numbers rise strictly with index. This is checked at tick 100 over the initial headlines
    // plus the hundred added since.
    ASSERT_LT(site.HeadlineAt(i - 1, 100).number, site.HeadlineAt(i, 100).number);
  }
  EXPECT_GT(site.HeadlineAt(0, 0).number, 0);
  // Even the last possible headline still fits in eight digits.
  EXPECT_LE(site.HeadlineAt(kMaxHeadlines - 1, kMaxHeadlines).number, 99'999'999);

  // The newest headline of tick 25 is not on the page yet at tick 0.
  int32_t newest = site.HeadlineAt(site.HeadlineCount(25) - 1, 25).number;
  EXPECT_EQ(site.RenderPage(kFrontPage, 0).find("/news/" + std::to_string(newest) + "/"), std::string::npos);
  EXPECT_NE(site.RenderPage(kFrontPage, 25).find("/news/" + std::to_string(newest) + "/"), std::string::npos);
  EXPECT_FALSE(site.FindHeadline(newest, 0).has_value());
}

TEST(SiteModelTest, SameSeedGivesTheSameSiteAndAnotherSeedAnotherOne) {
  // The same config gives identical pages and articles. A different seed changes even the front
  // page at tick 0.
  SiteModel first({42, 1000, true}), again({42, 1000, true}), other({43, 1000, true});
  for (int page : AllPages()) {
    EXPECT_EQ(first.RenderPage(page, 777), again.RenderPage(page, 777)) << "page " << page;
  }
  EXPECT_EQ(first.RenderArticle(first.HeadlineAt(5, 0).number, 0),
            again.RenderArticle(again.HeadlineAt(5, 0).number, 0));
  EXPECT_NE(first.RenderPage(kFrontPage, 0), other.RenderPage(kFrontPage, 0));
}

TEST(HeadlineWriterTest, EverySlotFitsALinkAndNoTwoSlotsAlike) {
  std::set<char> seen;
  for (int t = 0; t < kTopicCount; ++t) {
    auto topic = static_cast<Topic>(t);
    // Each topic has HeadlineVariety slots, and every slot must give a different text. Slots wrap
    // around, so slot 12345 and slot 12345 plus variety give the same text.
    const uint64_t variety = HeadlineVariety(topic);
    std::set<std::string> texts;
    for (uint64_t slot = 0; slot < variety; ++slot) {
      std::string text = WriteHeadline(topic, slot);
      SCOPED_TRACE(text);
      ASSERT_GE(text.size(), kMinHeadlineBytes);
      ASSERT_LE(text.size(), kMaxHeadlineBytes);
      // A '<' or a line break would disturb a reader that cuts link text up to the closing tag.
      ASSERT_EQ(text.find_first_of("<\r\n"), std::string::npos);
      ASSERT_NE(text.front(), ' ');
      ASSERT_NE(text.back(), ' ');
      // 0xC3 leads every UTF-8 accented letter; no table uses the letter it
      // stands for in Windows-1252, so seeing it means a missed conversion.
      ASSERT_EQ(text.find('\xC3'), std::string::npos);
      texts.insert(text);
      // Collects every byte used across all topics, for the later check that the listed non-ASCII
      // bytes and HTML-sensitive characters really occur.
      seen.insert(text.begin(), text.end());
    }
    EXPECT_EQ(texts.size(), variety) << "topic " << t;
    EXPECT_EQ(WriteHeadline(topic, 12345), WriteHeadline(topic, 12345 + variety));
  }
  for (char wanted : {'\xE9', '\xEB', '\xFC', '&', '"', '\''}) {
    EXPECT_TRUE(seen.count(wanted)) << "byte " << static_cast<int>(static_cast<unsigned char>(wanted));
  }
}

TEST(SiteModelTest, RareRevisionChangesTextButKeepsNumberAndAddress) {
  SiteModel site = QuietSite();
  int revised = 0;
  const int64_t checked = 1000;
  for (int64_t i = 0; i < checked; ++i) {
    // Tick 0 never shows a revision. By tick 1000 some headlines have one.
    Headline before = site.HeadlineAt(i, 0);
    Headline after = site.HeadlineAt(i, 1000);
    EXPECT_FALSE(before.revised);
    if (!after.revised) {
      EXPECT_EQ(after.text, before.text);
      continue;
    }
    ++revised;
    EXPECT_NE(after.text, before.text);
    EXPECT_LE(after.text.size(), kMaxHeadlineBytes);
    EXPECT_EQ(after.number, before.number);
    EXPECT_EQ(after.category, before.category);
    EXPECT_EQ(after.slug, before.slug);
  }
  EXPECT_GT(revised, 0);
  // At least one, but fewer than a tenth, of the first 1000 headlines are revised. For example, 99
  // passes and 100 fails.
  EXPECT_LT(revised, checked / 10);
}

TEST(SiteModelTest, GlitchesAreRareShortAndBreakOneLinkOnTheirPage) {
  SiteModel site({7, 1000, /*glitches=*/true});
  int glitch_windows = 0;
  const int windows = 400;
  for (int64_t window = 0; window < windows; ++window) {
    // Samples the first tick of each window. The check at the window's last tick shows that a
    // glitch, or its absence, holds for the whole window.
    int64_t tick = window * kGlitchWindowTicks;
    std::optional<int> page = site.GlitchPage(tick);
    EXPECT_EQ(site.GlitchPage(tick + kGlitchWindowTicks - 1), page) << "lasts the whole window";
    if (!page) continue;
    ++glitch_windows;
    std::vector<MarkedLink> links = MarkedLinks(site.RenderPage(*page, tick));
    auto broken = std::count_if(links.begin(), links.end(), [](const MarkedLink& link) {
      // A link is broken when its number field is not all digits or is longer than eight. Exactly
      // one such link is expected on the glitch page.
      return !IsDigits(link.number) || link.number.size() > 8;
    });
    EXPECT_EQ(broken, 1) << "window " << window;
  }
  EXPECT_FALSE(site.GlitchPage(0).has_value()) << "the site starts healthy";
  EXPECT_GT(glitch_windows, 0);
  // Glitches appear in some windows but in fewer than a fifth of them, so under 80 of 400.
  EXPECT_LT(glitch_windows, windows / 5);

  SiteModel quiet = QuietSite();
  // With glitches off, every tick in the same span is checked, not only the window starts.
  for (int64_t tick = 0; tick < windows * kGlitchWindowTicks; ++tick) {
    ASSERT_FALSE(quiet.GlitchPage(tick).has_value());
  }
}

TEST(SiteModelTest, ArticlePagesExistForPublishedHeadlinesOnly) {
  SiteModel site = QuietSite();
  Headline headline = site.HeadlineAt(123, 0);
  std::optional<std::string> page = site.RenderArticle(headline.number, 0);
  ASSERT_TRUE(page.has_value());
  EXPECT_NE(page->find("<h1>" + headline.text + "</h1>"), std::string::npos);
  EXPECT_NE(page->find("charset=windows-1252"), std::string::npos);

  int32_t between = headline.number + 1;  // numbers step by at least two
  ASSERT_LT(between, site.HeadlineAt(124, 0).number);
  // The newest headline at tick 10 is unpublished at tick 0 but has a page once tick 10 is
  // reached.
  int32_t future = site.HeadlineAt(site.HeadlineCount(10) - 1, 10).number;
  // Zero, a negative, a number between two headlines, a future number and the largest eight-digit
  // number all have no page at tick 0.
  for (int64_t number : {int64_t{0}, int64_t{-5}, int64_t{between}, int64_t{future}, int64_t{99'999'999}}) {
    EXPECT_FALSE(site.RenderArticle(number, 0).has_value()) << number;
  }
  EXPECT_TRUE(site.RenderArticle(future, 10).has_value());
}

TEST(TextCodecTest, SlugsAreAddressSafe) {
  struct Case {
    std::string text;
    std::string slug;
  };
  // Punctuation and spaces collapse into single hyphens, and accented letters become the plain
  // letters shown. Text with nothing usable falls back to "bericht". Slugs are cut to 60
  // characters, and a trailing hyphen left by the cut is dropped. So 59 a's followed by " b" cuts
  // to 59 a's plus a hyphen, which ends as 59 a's.
  const Case cases[] = {
      {"Kaas & brood: \"\xE9\xE9n\" caf\xE9's", "kaas-brood-een-cafe-s"},
      {"Z\xFCrich, Isra\xEBl en 's-Hertogenbosch", "zurich-israel-en-s-hertogenbosch"},
      {"!!! ???", "bericht"},
      {std::string(70, 'a') + " b", std::string(60, 'a')},
      {std::string(59, 'a') + " b", std::string(59, 'a')},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeSlug(c.text), c.slug) << c.text;
}

}  // namespace
}  // namespace dagblik_sim
