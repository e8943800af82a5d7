/*
 * Tests the simulator's ad model and its banner drawing. Snippets are cut and GIFs are read with
 * the test support readers rather than the model's own code: the cut must find both addresses in
 * every snippet, rotation must visit every banner in turn, and each banner must be a GIF in its
 * sponsor's colours. Unknown numbers and programmes must find nothing, and the bad-banner setting
 * must yield bytes no GIF reader accepts. Stats counters are checked against the number of calls
 * that succeeded. The block-letter tests check letter placement, text widths and the text length
 * limits.
 */
#include "ad_model.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "banner_art.h"
#include "gif_reader.h"
#include "snippet_cut.h"

namespace dagblik_sim {
namespace {

using test_support::CutSnippet;
using test_support::ProgrammeCodeOf;
using test_support::ReadGif;
using test_support::ReadGifResult;

// The port numbers have different lengths, so the cut cannot rely on fixed offsets.
const std::string kBases[] = {"http://127.0.0.1:18417", "http://127.0.0.1:1", "http://127.0.0.1:65535"};

TEST(AdModelTest, TheReadersCutFindsBothAddressesOfEverySnippetExactly) {
  ASSERT_GE(Sponsors().size(), 3u);
  for (const std::string& base : kBases) {
    // Banner numbers start at 1 and select Sponsors()[number - 1].
    for (int number = 1; number <= static_cast<int>(Sponsors().size()); ++number) {
      const Sponsor& sponsor = Sponsors()[static_cast<size_t>(number - 1)];
      std::string snippet = AdModel::Snippet(number, base);
      SCOPED_TRACE(snippet);
      test_support::CutAddresses cut = CutSnippet(snippet);
      EXPECT_EQ(cut.link, base + "/ads/klik?p=" + std::string(sponsor.programme) +
                              "&a=" + std::string(sponsor.advertiser));
      EXPECT_EQ(cut.image, base + "/ads/banner/" + std::to_string(number) + ".gif");
      EXPECT_EQ(ProgrammeCodeOf(cut.link), sponsor.programme);
      // Still the JavaScript it claims to be: one document.write of a
      // single-quoted string, which a quote inside would end early.
      EXPECT_TRUE(snippet.starts_with("document.write('")) << snippet;
      EXPECT_TRUE(snippet.ends_with("')")) << snippet;
      // Offset 16 is just past "document.write('", so the first quote found there must be the
      // closing one, two characters from the end.
      EXPECT_EQ(snippet.find('\'', 16), snippet.size() - 2);
    }
  }
}

TEST(AdModelTest, SnippetsRotateThroughEveryBannerInTurn) {
  AdModel ads({});
  const size_t count = Sponsors().size();
  std::set<std::string> programmes;
  std::vector<std::string> first_round;
  // Two full rounds: each turn of the second round must repeat the same turn of the first, so the
  // rotation's period is exactly the number of sponsors.
  for (size_t i = 0; i < 2 * count; ++i) {
    std::string link = CutSnippet(ads.NextSnippet(kBases[0])).link;
    if (i < count) {
      first_round.push_back(link);
      programmes.insert(ProgrammeCodeOf(link));
    } else {
      EXPECT_EQ(link, first_round[i - count]) << "turn " << i;
    }
  }
  EXPECT_EQ(programmes.size(), count) << "every banner has its own programme code";
  // Every NextSnippet call is counted, so two rounds count 2 × count.
  EXPECT_EQ(ads.Stats().snippets, static_cast<int64_t>(2 * count));
}

TEST(AdModelTest, EveryBannerIsAFullBannerGifInItsOwnColours) {
  AdModel ads({});
  for (int number = 1; number <= static_cast<int>(Sponsors().size()); ++number) {
    const BannerArt& art = Sponsors()[static_cast<size_t>(number - 1)].art;
    SCOPED_TRACE(std::string(art.headline));
    std::optional<std::string> bytes = ads.BannerImage(number);
    ASSERT_TRUE(bytes);
    ReadGifResult gif = ReadGif(*bytes);
    EXPECT_EQ(gif.width, kBannerWidth);
    EXPECT_EQ(gif.height, kBannerHeight);
    ASSERT_EQ(gif.palette.size(), BannerPalette().size());
    // A banner with blink colours has a second frame drawn in those colours; ReadGif reports a
    // loop count of 0 for these and -1 for the others.
    ASSERT_EQ(gif.frames.size(), art.blink_colours ? 2u : 1u);
    EXPECT_EQ(gif.loop_count, art.blink_colours ? 0 : -1);
    for (size_t f = 0; f < gif.frames.size(); ++f) {
      const BannerColours& colours = f == 0 ? art.colours : *art.blink_colours;
      const std::vector<uint8_t>& pixels = gif.frames[f].pixels;
      // Pixels are palette indices stored row by row, so (x, y) is at y × kBannerWidth + x.
      auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * kBannerWidth + x)]; };
      EXPECT_EQ(at(0, 0), colours.border);
      EXPECT_EQ(at(kBannerWidth - 1, kBannerHeight - 1), colours.border);
      EXPECT_EQ(at(kBannerWidth - 4, kBannerHeight / 2), colours.background);
      std::set<uint8_t> used(pixels.begin(), pixels.end());
      // Only presence is checked for these colours, not where they are drawn.
      for (BannerColour colour : {colours.logo, colours.initial, colours.headline, colours.slogan}) {
        EXPECT_TRUE(used.contains(colour)) << "colour " << int{colour} << " frame " << f;
      }
    }
  }
  EXPECT_EQ(ads.Stats().images, static_cast<int64_t>(Sponsors().size()));
}

TEST(AdModelTest, AtLeastOneBannerBlinks) {
  bool blinking = false;
  for (const Sponsor& sponsor : Sponsors()) blinking = blinking || sponsor.art.blink_colours;
  EXPECT_TRUE(blinking);
}

TEST(AdModelTest, UnknownBannersAndProgrammesAreNotFound) {
  AdModel ads({});
  const int count = static_cast<int>(Sponsors().size());
  // 0 and count + 1 are just outside the 1-based range.
  for (int number : {0, -1, count + 1, 999}) EXPECT_FALSE(ads.BannerImage(number)) << number;
  // Programme codes must match exactly, case and spaces included.
  for (const char* programme : {"", "koffie", "KOFFIE ", "NIEMAND"}) {
    EXPECT_FALSE(ads.SponsorPage(programme)) << programme;
  }
  // Lookups that find nothing are not counted.
  EXPECT_EQ(ads.Stats().images, 0);
  EXPECT_EQ(ads.Stats().clicks, 0);
}

TEST(AdModelTest, EverySponsorHasItsPage) {
  AdModel ads({});
  for (const Sponsor& sponsor : Sponsors()) {
    std::optional<std::string> page = ads.SponsorPage(sponsor.programme);
    ASSERT_TRUE(page) << sponsor.programme;
    EXPECT_NE(page->find("<title>" + std::string(sponsor.name) + "</title>"), std::string::npos);
    EXPECT_NE(page->find(std::string(sponsor.page_text)), std::string::npos);
  }
  // Each page that is found counts as one click.
  EXPECT_EQ(ads.Stats().clicks, static_cast<int64_t>(Sponsors().size()));
}

TEST(AdModelTest, BadBannerServesSomethingNoGifReaderAccepts) {
  AdConfig config;
  config.bad_banner = true;
  AdModel ads(config);
  for (int number = 1; number <= static_cast<int>(Sponsors().size()); ++number) {
    std::optional<std::string> bytes = ads.BannerImage(number);
    ASSERT_TRUE(bytes);
    EXPECT_FALSE(bytes->starts_with("GIF8"));
    EXPECT_THROW(ReadGif(*bytes), std::runtime_error);
  }
  // The bad-banner setting changes only the bytes of known banners.
  EXPECT_FALSE(ads.BannerImage(0)) << "unknown numbers stay unknown";
}

TEST(BannerArtTest, BlockLettersLandOnTheirDots) {
  // "L" at scale 2 from (3, 1): its stem is the left dot column, its foot the
  // bottom dot row, and nothing else of the 5 x 7 cell.
  Canvas canvas(20, 20, kWhite);
  canvas.Text(3, 1, "L", 2, kRed);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      // Integer division by the scale maps each pixel to its dot; at scale 2 the 5 × 7 cell covers
      // x 3–12 and y 1–14, so x = 4 is dot column 0 (the stem) and y = 13 is dot row 6 (the foot).
      int dot_x = (x - 3) / 2, dot_y = (y - 1) / 2;
      bool inside = x >= 3 && x < 13 && y >= 1 && y < 15;
      bool lit = inside && (dot_x == 0 || dot_y == 6);
      EXPECT_EQ(canvas.At(x, y), lit ? kRed : kWhite) << x << "," << y;
    }
  }
  EXPECT_EQ(TextWidth("L", 2), 10);
  // 5 dots × 2 = 10 per letter, plus a gap of 1 dot × 2 gives 10 + 2 + 10 = 22.
  EXPECT_EQ(TextWidth("LL", 2), 22) << "one dot of space between letters";
  EXPECT_EQ(TextWidth("", 3), 0);
}

TEST(BannerArtTest, EveryBlockLetterHasAShapeAndOthersAreRefused) {
  for (char c : kBlockLetters) {
    // A 6 × 7 canvas holds one whole 5 × 7 cell at scale 1; only the space leaves it blank.
    Canvas canvas(6, 7, kWhite);
    canvas.Text(0, 0, std::string(1, c), 1, kBlack);
    bool inked = false;
    for (uint8_t pixel : canvas.Pixels()) inked = inked || pixel == kBlack;
    EXPECT_EQ(inked, c != ' ') << "'" << c << "'";
  }
  Canvas canvas(50, 10, kWhite);
  for (const char* text : {"a", "\xE9", "?", "#"}) {
    EXPECT_THROW(canvas.Text(0, 0, text, 1, kBlack), std::logic_error) << text;
  }
}

TEST(BannerArtTest, TextsUpToTheirLimitsFitAndLongerOnesAreRefused) {
  const std::string headline(kMaxHeadlineChars, 'W');
  const std::string slogan(kMaxSloganChars, 'W');
  const BannerColours colours = {kWhite, kBlack, kRed, kWhite, kNavy, kNavy};
  GifPicture picture = DrawBanner({'W', headline, slogan, colours});
  // The longest texts stop short of the border: the column inside it is
  // still background everywhere.
  auto at = [&](int x, int y) { return picture.frames[0].pixels[static_cast<size_t>(y * kBannerWidth + x)]; };
  for (int y = 2; y < kBannerHeight - 2; ++y) {
    EXPECT_EQ(at(kBannerWidth - 2, y), kBlack) << y;
    EXPECT_EQ(at(kBannerWidth - 3, y), kWhite) << y;
  }
  // One character past either limit is refused instead of being drawn.
  EXPECT_THROW(DrawBanner({'W', headline + "W", slogan, colours}), std::logic_error);
  EXPECT_THROW(DrawBanner({'W', headline, slogan + "W", colours}), std::logic_error);
}

}  // namespace
}  // namespace dagblik_sim
