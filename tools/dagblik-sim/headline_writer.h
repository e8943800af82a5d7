#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim_random.h"
#include "site_catalogue.h"

namespace dagblik_sim {

inline constexpr size_t kMinHeadlineBytes = 40;
inline constexpr size_t kMaxHeadlineBytes = 160;

/// How many different headlines the tables hold for `topic`.
uint64_t HeadlineVariety(Topic topic);

/// The Dutch headline in `slot` of `topic`, in Windows-1252: kMinHeadlineBytes
/// to kMaxHeadlineBytes long, no blank at either end, no '<' and no line
/// break, so it sits in a link exactly as a reader will store it. Raw '&',
/// double quotes, apostrophes and accented letters occur on purpose. Slots
/// less than HeadlineVariety(topic) apart never share a text, so numbering
/// headlines by consecutive slots keeps a page free of look-alikes.
std::string WriteHeadline(Topic topic, uint64_t slot);

/// The text an editor puts in place of `headline` (which is in `slot`) later
/// on: the same limits, never equal to `headline`.
std::string ReviseHeadline(std::string_view headline, Topic topic, uint64_t slot, Rng& rng);

/// Three or four paragraphs of article text in Windows-1252, free of '<'.
std::vector<std::string> WriteArticleBody(Topic topic, Rng& rng);

}  // namespace dagblik_sim
