/*
 * Builds every page of a simulated news site from the seed and a tick alone. Each headline is
 * identified by its publication index, and its number, placement, text, revision, photo, reactions
 * and stray link each come from hashing the seed, a per-fact salt and that index. Any headline can
 * therefore be rebuilt on demand without stored state. RenderPage lists indices newest first
 * through ListedOn, then fills templates through RenderItems, RenderItem and RenderSidebar, while
 * RenderArticle maps an article number back to an index through FindHeadline. Glitches and broken
 * links are keyed on the tick's glitch window instead of on a headline.
 */
#include "site_model.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "headline_writer.h"
#include "page_templates.h"
#include "sim_random.h"
#include "text_codec.h"

namespace dagblik_sim {
namespace {

// Each fact about a headline draws from its own hash stream, so changing how
// one fact is drawn leaves the others (and existing tests) alone.
enum Salt : uint64_t {
  // Values start at 1 and rise by one, so inserting a salt in the middle renumbers every salt
  // after it and changes their streams.
  kSaltFirstNumber = 1,
  kSaltNumber,
  kSaltPlacement,
  kSaltText,
  kSaltRevision,
  kSaltRevisionText,
  kSaltPhoto,
  kSaltReactions,
  kSaltStray,
  kSaltGlitch,
  kSaltBrokenLink,
  kSaltSidebar,
  kSaltBody,
};

// Article numbers step by three: the offset 0 or 1 is a real article, 2 is
// never one, which gives stray links a number that leads nowhere.
constexpr int64_t kNumberStep = 3;
// RenderItem builds stray links with this offset; FindHeadline maps such a number to a real index
// and then rejects it, because NumberOf only ever adds 0 or 1.
constexpr int64_t kNoArticleOffset = 2;
// First numbers fall in 100000..999999; with kMaxHeadlines and a step of 3 the largest number is
// 999999 + 89999997 + 1 = 90999997, which still fits in 8 digits and in int32.
constexpr int64_t kFirstNumberMin = 100'000;
constexpr int64_t kFirstNumberSpan = 900'000;

// Each OneIn constant is a 1-in-N chance, either passed to rng.OneIn or tested as hash % N == 0.
constexpr uint64_t kCrossListOneIn = 8;
constexpr uint64_t kRevisionOneIn = 25;
// A revision lands 5 to 124 ticks after publication, since (h >> 16) % 120 gives 0..119.
constexpr int64_t kRevisionDelayMin = 5;
constexpr uint64_t kRevisionDelaySpan = 120;
constexpr uint64_t kPhotoOneIn = 6;
constexpr uint64_t kReactionsOneIn = 3;
constexpr uint64_t kStrayOneIn = 100;
constexpr uint64_t kGlitchOneIn = 10;
// Zero-based: the broken link goes before the fourth item, or after the last item when a page
// lists three or fewer.
constexpr size_t kBrokenLinkPosition = 3;
constexpr size_t kSidebarSize = 5;
// RevisionTick returns this for unrevised headlines, so tick >= it fails for every tick below the
// int64 maximum.
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

// Number texts a faulty publishing system has been seen to put in a link.
constexpr std::string_view kBadNumbers[] = {"", "preview", "1O2345", "NaN"};

// Links the front page, then every section page in kSectionPages order, with each page's n and c
// query values.
std::string MenuHtml() {
  std::string menu = "<a class=\"menu\" href=\"/\">Voorpagina</a>";
  for (const SectionPage& page : kSectionPages) {
    menu += " | <a class=\"menu\" href=\"/rubriek.jsp?n=" + std::to_string(page.n) +
            "&c=" + std::to_string(page.c) + "\">" + std::string(page.title) + "</a>";
  }
  return menu;
}

// number_text stays a string so that RenderBrokenLink can pass texts that are not numbers.
std::string LinkHtml(std::string_view number_text, int category, std::string_view slug,
                     std::string_view text) {
  return FillTemplate(
      kLinkTemplate,
      {{"number", number_text}, {"category", std::to_string(category)}, {"slug", slug}, {"text", text}});
}

}  // namespace

// section and extra_section are indices into kSectionPages or kNoSection, so page p matches index
// p - 1.
struct SiteModel::Placement {
  const SiteCategory* category;
  int section;
  int extra_section;
};

SiteModel::SiteModel(SiteConfig config)
    : config_(config),
      first_number_(kFirstNumberMin +
                    static_cast<int64_t>(Hash({config.seed, kSaltFirstNumber}) % kFirstNumberSpan)),
      // Small enough that offset plus index never wraps around.
      text_offset_(Hash({config.seed, kSaltText}) >> 16) {}

// Negative keys are reinterpreted as unsigned, which maps each key to its own distinct input.
uint64_t SiteModel::HashOf(int64_t key, uint64_t salt) const {
  return Hash({config_.seed, salt, static_cast<uint64_t>(key)});
}

// One headline per tick after the initial batch: with 1000 initial headlines, tick 0 gives 1000
// and tick 5 gives 1005. Negative ticks count as 0, and the total stops at kMaxHeadlines.
int64_t SiteModel::HeadlineCount(int64_t tick) const {
  return std::min(config_.initial_headlines + std::max<int64_t>(tick, 0), kMaxHeadlines);
}

// The possible numbers for each index never overlap the next index's: with first_number_ 500000,
// index 2 gets 500006 or 500007. That separation is what lets FindHeadline invert the mapping by
// dividing by 3.
int64_t SiteModel::NumberOf(int64_t index) const {
  return first_number_ + kNumberStep * index + static_cast<int64_t>(HashOf(index, kSaltNumber) % 2);
}

// Seeded from the index alone, so a headline's placement never changes. The category is drawn
// before the cross-listing, and swapping that order would change every site.
SiteModel::Placement SiteModel::PlacementOf(int64_t index) const {
  Rng rng(HashOf(index, kSaltPlacement));
  const SiteCategory& category = PickCategory(rng);
  int extra = kNoSection;
  if (rng.OneIn(kCrossListOneIn)) {
    // A section page other than the headline's own.
    auto others = static_cast<int>(kSectionPages.size()) - (category.section == kNoSection ? 0 : 1);
    extra = static_cast<int>(rng.Below(static_cast<uint64_t>(others)));
    // With 7 choices, a draw at or above the own section is bumped by one. Example: for own
    // section 2, draws 0..6 become 0, 1, 3..7, never 2.
    if (category.section != kNoSection && extra >= category.section) ++extra;
  }
  return {&category, category.section, extra};
}

// One headline in 25 is revised. Initial headlines count as published at tick 0, and a later index
// i is published at tick i - initial + 1, the first tick whose count exceeds i. Example: with 1000
// initial headlines, index 1004 is published at tick 5 and is revised somewhere in ticks 10..129.
int64_t SiteModel::RevisionTick(int64_t index) const {
  uint64_t h = HashOf(index, kSaltRevision);
  if (h % kRevisionOneIn != 0) return kNever;
  int64_t published = index < config_.initial_headlines ? 0 : index - config_.initial_headlines + 1;
  return published + kRevisionDelayMin + static_cast<int64_t>((h >> 16) % kRevisionDelaySpan);
}

Headline SiteModel::HeadlineAt(int64_t index, int64_t tick) const {
  Placement placement = PlacementOf(index);
  Headline headline;
  headline.index = index;
  // For indices below kMaxHeadlines the number stays under 91000000, so the narrowing keeps the
  // value.
  headline.number = static_cast<int32_t>(NumberOf(index));
  headline.category = placement.category;
  headline.section = placement.section;
  headline.extra_section = placement.extra_section;
  // Consecutive slots per headline keep look-alike headlines off a page.
  uint64_t slot = text_offset_ + static_cast<uint64_t>(index);
  headline.text = WriteHeadline(placement.category->topic, slot);
  // The slug comes from the unrevised text, so the link address stays the same after a revision.
  headline.slug = MakeSlug(headline.text);
  // The revision wording has its own stream, so every call at or after the revision tick gives the
  // same revised text.
  if (tick >= RevisionTick(index)) {
    Rng revision_rng(HashOf(index, kSaltRevisionText));
    headline.text = ReviseHeadline(headline.text, placement.category->topic, slot, revision_rng);
    headline.revised = true;
  }
  return headline;
}

// Example with first_number_ 500000: number 500007 gives offset 7 and index 2, and is accepted
// only if NumberOf(2) is 500007. Number 500008 also gives index 2 but fails that check. Headlines
// not yet published at tick fail the count check.
std::optional<Headline> SiteModel::FindHeadline(int64_t number, int64_t tick) const {
  int64_t offset = number - first_number_;
  if (offset < 0) return std::nullopt;
  int64_t index = offset / kNumberStep;
  if (index >= HeadlineCount(tick) || NumberOf(index) != number) return std::nullopt;
  return HeadlineAt(index, tick);
}

bool SiteModel::IsListedOn(int page, const Placement& placement) const {
  // Page 0 is the front page and lists every headline; section pages are shifted by one against
  // section indices.
  if (page == kFrontPage) return true;
  return placement.section == page - 1 || placement.extra_section == page - 1;
}

// Scans from the newest index downward and stops once the page is full. PlacementOf is checked
// first so that text is built only for listed headlines. Fewer than the limit come back only when
// the history runs out.
std::vector<Headline> SiteModel::ListedOn(int page, int64_t tick) const {
  size_t limit = page == kFrontPage ? kFrontPageSize : kSectionPageSize;
  std::vector<Headline> listed;
  for (int64_t index = HeadlineCount(tick) - 1; index >= 0 && listed.size() < limit; --index) {
    if (IsListedOn(page, PlacementOf(index))) listed.push_back(HeadlineAt(index, tick));
  }
  return listed;
}

// Ticks 0..11 form window 0 and never glitch. From tick 12 on, each 12-tick window gets one hash,
// so the same page stays glitched for the whole window. Any of the kPageCount pages can be chosen,
// the front page included.
std::optional<int> SiteModel::GlitchPage(int64_t tick) const {
  if (!config_.glitches || tick < kGlitchWindowTicks) return std::nullopt;
  uint64_t h = HashOf(tick / kGlitchWindowTicks, kSaltGlitch);
  if (h % kGlitchOneIn != 0) return std::nullopt;
  return static_cast<int>((h >> 16) % kPageCount);
}

// page must lie in 0..kPageCount-1, because a section page's title is read at page - 1 in
// kSectionPages.
std::string SiteModel::RenderPage(int page, int64_t tick) const {
  std::vector<Headline> headlines = ListedOn(page, tick);
  std::string_view title =
      page == kFrontPage ? "Voorpagina" : kSectionPages[static_cast<size_t>(page - 1)].title;
  return FillTemplate(kListPageTemplate, {{"title", title},
                                          {"edition", std::to_string(tick)},
                                          {"menu", MenuHtml()},
                                          {"items", RenderItems(headlines, page, tick)},
                                          {"sidebar", RenderSidebar(headlines, tick)}});
}

std::string SiteModel::RenderItems(const std::vector<Headline>& headlines, int page, int64_t tick) const {
  // An empty optional never equals a page, so without a glitch no broken link is inserted.
  bool glitch = GlitchPage(tick) == page;
  std::string items;
  for (size_t i = 0; i < headlines.size(); ++i) {
    if (glitch && i == kBrokenLinkPosition) items += RenderBrokenLink(page, tick);
    items += RenderItem(headlines[i]);
  }
  // Example: a glitched page with 2 or 3 headlines never reaches position 3 in the loop, so the
  // broken link is appended after them.
  if (glitch && headlines.size() <= kBrokenLinkPosition) items += RenderBrokenLink(page, tick);
  return items;
}

// Photo, reactions and the stray link each hash the headline index with their own salt, so they
// look the same on every page and at every tick. The reaction count is 1..90. The label is
// converted to Windows-1252 to match headline.text.
std::string SiteModel::RenderItem(const Headline& headline) const {
  std::string number = std::to_string(headline.number);
  std::string category = std::to_string(headline.category->number);
  std::string photo;
  if (HashOf(headline.index, kSaltPhoto) % kPhotoOneIn == 0) {
    photo =
        FillTemplate(kPhotoTemplate, {{"number", number}, {"category", category}, {"slug", headline.slug}});
  }
  std::string after;
  if (uint64_t h = HashOf(headline.index, kSaltReactions); h % kReactionsOneIn == 0) {
    after = FillTemplate(kReactionsTemplate, {{"number", number},
                                              {"category", category},
                                              {"slug", headline.slug},
                                              {"count", std::to_string((h >> 16) % 90 + 1)}});
  }
  if (HashOf(headline.index, kSaltStray) % kStrayOneIn == 0) {
    // A link the publishing system left without text, to an article that does not exist.
    int64_t nowhere = first_number_ + kNumberStep * headline.index + kNoArticleOffset;
    after += " " + LinkHtml(std::to_string(nowhere), headline.category->number, headline.slug, "");
  }
  return FillTemplate(kItemTemplate, {{"label", Utf8ToCp1252(headline.category->name_utf8)},
                                      {"photo", photo},
                                      {"number", number},
                                      {"category", category},
                                      {"slug", headline.slug},
                                      {"text", headline.text},
                                      {"after", after}});
}

// Keyed on the glitch window rather than the tick, so the bad number and the invented text stay
// identical for the whole glitch. The front page borrows the first section's category. The text is
// written from a random slot rather than a published index.
std::string SiteModel::RenderBrokenLink(int page, int64_t tick) const {
  Rng rng(HashOf(tick / kGlitchWindowTicks, kSaltBrokenLink));
  std::string_view number = kBadNumbers[rng.Below(std::size(kBadNumbers))];
  const SiteCategory& category =
      *FindCategory(page == kFrontPage ? kSectionPages[0].c : kSectionPages[static_cast<size_t>(page - 1)].c);
  std::string text = WriteHeadline(category.topic, rng.Next());
  return "<div class=\"bericht\">" + LinkHtml(number, category.number, MakeSlug(text), text) + "</div>\n";
}

// Seeded per tick, so the selection can change every tick even while the list stays the same.
std::string SiteModel::RenderSidebar(const std::vector<Headline>& headlines, int64_t tick) const {
  // "Most read" repeats links from the list itself, as real front pages do.
  Rng rng(HashOf(tick, kSaltSidebar));
  std::vector<size_t> order(headlines.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::string entries;
  for (size_t k = 0; k < std::min(kSidebarSize, order.size()); ++k) {
    // Partial Fisher-Yates: position k takes a random remaining entry from k..size-1, so the
    // sidebar never repeats a headline. An empty list gives no entries.
    std::swap(order[k], order[k + rng.Below(order.size() - k)]);
    const Headline& headline = headlines[order[k]];
    entries +=
        "<li>" +
        LinkHtml(std::to_string(headline.number), headline.category->number, headline.slug, headline.text) +
        "</li>\n";
  }
  return FillTemplate(kSidebarTemplate, {{"entries", entries}});
}

// The body is drawn from the index's own stream, so it stays the same when the headline is
// revised. A headline without a section gets no section link.
std::optional<std::string> SiteModel::RenderArticle(int64_t number, int64_t tick) const {
  std::optional<Headline> headline = FindHeadline(number, tick);
  if (!headline) return std::nullopt;
  Rng rng(HashOf(headline->index, kSaltBody));
  std::string paragraphs;
  for (const std::string& paragraph : WriteArticleBody(headline->category->topic, rng)) {
    paragraphs += "<p>" + paragraph + "</p>\n";
  }
  std::string section_link;
  if (headline->section != kNoSection) {
    const SectionPage& page = kSectionPages[static_cast<size_t>(headline->section)];
    section_link = " | <a href=\"/rubriek.jsp?n=" + std::to_string(page.n) + "&c=" + std::to_string(page.c) +
                   "\">Meer " + std::string(page.title) + "</a>";
  }
  return FillTemplate(kArticleTemplate, {{"menu", MenuHtml()},
                                         {"label", Utf8ToCp1252(headline->category->name_utf8)},
                                         {"number", std::to_string(headline->number)},
                                         {"headline", headline->text},
                                         {"paragraphs", paragraphs},
                                         {"section_link", section_link}});
}

}  // namespace dagblik_sim
