/*
 * Reads and writes the binary form of the shared logs. Each log opens with a fixed header: eight
 * magic bytes, then version, id and generation, then a CRC over those fields. After it come framed
 * records, each a u32 body length, a u32 CRC over type byte and body, a type byte and a
 * little-endian body. ScanShareRecords walks a stretch of such bytes, keeps the records that check
 * out, reports damage, and leaves a half-written tail for the next look. Also here: the hybrid
 * clock that stamps records, and the mapping between installation ids and log file names.
 */
#include "sync/shared_log.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "store/journal.h"
#include "store/table_data.h"

namespace kranter::sync {
namespace {

constexpr char kMagic[] = "KRANTERS";
// The length counts only the body, not the type byte, so a frame occupies kFrame + n bytes.
constexpr size_t kFrame = 9;  // u32 n, u32 crc, u8 type
constexpr int kTextWidth = 200;
// One day in stamp units: stamps hold milliseconds shifted left 16 bits, leaving the low 16 bits
// as a counter.
constexpr uint64_t kDayOfStamps = (uint64_t{24} * 60 * 60 * 1000) << 16;

// Writes the lowest byte first; e.g. a uint16_t 0x0102 becomes the bytes 02 01.
template <typename T>
void PutLe(std::string& out, T value) {
  for (size_t i = 0; i < sizeof(T); ++i)
    out.push_back(static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF));
}

// Does no bounds check: callers must already know that `at + sizeof(T)` lies within `bytes`.
template <typename T>
T GetLe(std::string_view bytes, size_t at) {
  uint64_t v = 0;
  for (size_t i = 0; i < sizeof(T); ++i) v |= uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return static_cast<T>(v);
}

// Takes fixed-size fields off the front of a record body.
class BodyReader {
 public:
  explicit BodyReader(std::string_view body) : body_(body) {}
  template <typename T>
  bool Take(T& value) {
    // The subtraction cannot wrap, because at_ only grows after a successful check and so never
    // exceeds the body size.
    if (body_.size() - at_ < sizeof(T)) return false;
    value = GetLe<T>(body_, at_);
    at_ += sizeof(T);
    return true;
  }
  bool TakeBytes(size_t n, std::string_view& out) {
    if (body_.size() - at_ < n) return false;
    out = body_.substr(at_, n);
    at_ += n;
    return true;
  }
  bool done() const { return at_ == body_.size(); }

 private:
  std::string_view body_;
  size_t at_ = 0;
};

bool TakeStamp(BodyReader& in, Stamp& stamp) { return in.Take(stamp.time) && in.Take(stamp.origin); }

// Decodes one body; an empty `why` and false means the body does not fit its type.
bool DecodeBody(uint8_t type, std::string_view body, ShareRecord& r, std::string& why) {
  BodyReader in(body);
  uint8_t status = 0;
  switch (type) {
    // The key comes first in every type, directly after the type byte, matching the order
    // EncodeShareRecord writes.
    case 'H': {
      uint8_t flags = 0;
      uint16_t length = 0;
      std::string_view text;
      if (!in.Take(r.key) || !in.Take(r.cat) || !in.Take(status) || !in.Take(flags) ||
          !TakeStamp(in, r.stamp) || !in.Take(length) || !in.TakeBytes(length, text) || !in.done()) {
        why = "kopregel met verkeerde lengte";
        return false;
      }
      r.type = ShareRecord::Type::kHeadline;
      r.restart = (flags & 1) != 0;
      // Stored as the table would store it, so every installation compares the same text.
      r.text = std::string(ApplyTextRules(text, kTextWidth));
      break;
    }
    case 'S':
      if (!in.Take(r.key) || !in.Take(status) || !TakeStamp(in, r.stamp) || !in.done()) {
        why = "status met verkeerde lengte";
        return false;
      }
      r.type = ShareRecord::Type::kStatus;
      break;
    case 'T': {
      uint8_t unticked = 0;
      if (!in.Take(r.key) || !in.Take(unticked) || !TakeStamp(in, r.stamp) || !in.done() || unticked > 1) {
        why = "vinkje met verkeerde inhoud";
        return false;
      }
      r.type = ShareRecord::Type::kTick;
      r.unticked = unticked == 1;
      // Ticks return here, so they skip the status check below; they carry no status byte.
      if (r.key < 0 || r.key > 999) {
        why = "categorie " + std::to_string(r.key) + " buiten 0-999";
        return false;
      }
      return true;
    }
    default:
      why = "onbekend soort gegeven";
      return false;
  }
  // Reached only by headlines and statuses. Any byte above kGelezen is refused rather than cast to
  // an enum value that does not exist.
  if (status > static_cast<uint8_t>(ShareStatus::kGelezen)) {
    why = "onbekende status " + std::to_string(status);
    return false;
  }
  r.status = static_cast<ShareStatus>(status);
  if (r.type == ShareRecord::Type::kHeadline && (r.cat < 0 || r.cat > 999)) {
    why = "categorie " + std::to_string(r.cat) + " buiten 0-999";
    return false;
  }
  return true;
}

}  // namespace

bool ShareStatusOf(std::string_view text, ShareStatus& status) {
  if (text == "nieuw") {
    status = ShareStatus::kNieuw;
  } else if (text == "ongelezen") {
    status = ShareStatus::kOngelezen;
  } else if (text == "gelezen") {
    status = ShareStatus::kGelezen;
  } else {
    return false;
  }
  return true;
}

const char* ShareStatusText(ShareStatus status) {
  switch (status) {
    case ShareStatus::kNieuw:
      return "nieuw";
    case ShareStatus::kOngelezen:
      return "ongelezen";
    case ShareStatus::kGelezen:
      return "gelezen";
  }
  return "nieuw";
}

HybridClock::HybridClock(std::function<int64_t()> wall_ms) : wall_ms_(std::move(wall_ms)) {
  if (!wall_ms_) {
    wall_ms_ = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
          .count();
    };
  }
}

uint64_t HybridClock::Now() {
  int64_t ms = wall_ms_();
  // A clock reading of zero or below counts as zero. Taking the max with last_ + 1 keeps stamps
  // strictly rising, even when the wall clock stands still or goes back. E.g. two calls within the
  // same millisecond give physical and then physical + 1.
  uint64_t physical = ms > 0 ? static_cast<uint64_t>(ms) << 16 : 0;
  last_ = std::max(last_ + 1, physical);
  return last_;
}

void HybridClock::Observe(uint64_t stamp) {
  int64_t ms = wall_ms_();
  // A stamp more than a day ahead of the local wall time is ignored, so one far-future stamp from
  // another log cannot drag this clock forward.
  uint64_t limit = (ms > 0 ? static_cast<uint64_t>(ms) << 16 : 0) + kDayOfStamps;
  if (stamp <= limit && stamp > last_) last_ = stamp;
}

std::string EncodeShareHeader(const ShareHeader& header) {
  // The header is laid out as 8 magic bytes, then 20 bytes of fields (u32 version, u64 id, u64
  // generation), then a u32 CRC over the fields only; DecodeShareHeader reads that CRC at offset
  // 28.
  std::string out(kMagic, 8);
  std::string fields;
  PutLe(fields, header.version);
  PutLe(fields, header.id);
  PutLe(fields, header.generation);
  out += fields;
  PutLe(out, Crc32(fields));
  return out;
}

bool DecodeShareHeader(std::string_view bytes, ShareHeader& header) {
  if (bytes.size() < kShareHeaderSize || bytes.substr(0, 8) != std::string_view(kMagic, 8)) return false;
  std::string_view fields = bytes.substr(8, 20);
  if (Crc32(fields) != GetLe<uint32_t>(bytes, 28)) return false;
  header.version = GetLe<uint32_t>(fields, 0);
  header.id = GetLe<uint64_t>(fields, 4);
  header.generation = GetLe<uint64_t>(fields, 12);
  return true;
}

std::string EncodeShareRecord(const ShareRecord& r) {
  // `typed` starts with the type byte, and the CRC is computed over all of it. The written length
  // excludes that byte, hence the `- 1` below.
  std::string typed(1, static_cast<char>(r.type));
  PutLe(typed, r.key);
  switch (r.type) {
    case ShareRecord::Type::kHeadline: {
      // The text is cut so that the body stays below kShareMaxBody, which the scanner requires;
      // the cut may fall inside a multibyte character.
      std::string_view text = std::string_view(r.text).substr(0, kShareMaxBody - 64);
      PutLe(typed, r.cat);
      PutLe(typed, static_cast<uint8_t>(r.status));
      PutLe(typed, static_cast<uint8_t>(r.restart ? 1 : 0));
      PutLe(typed, r.stamp.time);
      PutLe(typed, r.stamp.origin);
      PutLe(typed, static_cast<uint16_t>(text.size()));
      typed += text;
      break;
    }
    case ShareRecord::Type::kStatus:
      PutLe(typed, static_cast<uint8_t>(r.status));
      PutLe(typed, r.stamp.time);
      PutLe(typed, r.stamp.origin);
      break;
    case ShareRecord::Type::kTick:
      PutLe(typed, static_cast<uint8_t>(r.unticked ? 1 : 0));
      PutLe(typed, r.stamp.time);
      PutLe(typed, r.stamp.origin);
      break;
  }
  std::string out;
  out.reserve(8 + typed.size());
  PutLe(out, static_cast<uint32_t>(typed.size() - 1));
  PutLe(out, Crc32(typed));
  out += typed;
  return out;
}

void ScanShareRecords(std::string_view bytes, uint64_t offset, bool at_end, ShareScan& scan) {
  constexpr size_t kNone = std::string_view::npos;
  size_t p = 0;
  size_t damaged_from = kNone;
  size_t wait_at = kNone;  // the first frame that runs past the end: perhaps a record being written
  auto end_damage = [&](size_t to) {
    if (damaged_from == kNone || to <= damaged_from) {
      damaged_from = kNone;
      return;
    }
    scan.refused.push_back("beschadigde gegevens overgeslagen (" + std::to_string(to - damaged_from) +
                           " bytes vanaf positie " + std::to_string(offset + damaged_from) + ")");
    damaged_from = kNone;
  };
  // A frame whose length is too large or whose CRC fails is stepped over one byte at a time, until
  // a frame that checks out is found again.
  while (bytes.size() - p >= kFrame) {
    const uint32_t n = GetLe<uint32_t>(bytes, p);
    const bool whole = n <= kShareMaxBody && bytes.size() - p - kFrame >= n;
    if (!whole || Crc32(bytes.substr(p + 8, size_t{n} + 1)) != GetLe<uint32_t>(bytes, p + 4)) {
      // A frame running past the end waits, unless a whole record follows it
      // (then its length was damage): look on to find out.
      if (n <= kShareMaxBody && !whole && wait_at == kNone) wait_at = p;
      if (damaged_from == kNone) damaged_from = p;
      ++p;
      continue;
    }
    wait_at = kNone;
    end_damage(p);
    ShareRecord record;
    std::string why;
    // A frame that passes its CRC but fails to decode is refused and skipped whole, without being
    // counted as damage.
    if (DecodeBody(static_cast<uint8_t>(bytes[p + 8]), bytes.substr(p + kFrame, n), record, why)) {
      scan.records.push_back(std::move(record));
    } else {
      scan.refused.push_back(why + " geweigerd (positie " + std::to_string(offset + p) + ")");
    }
    p += kFrame + n;
  }
  // The last few bytes may still be a record that is being written: they wait
  // for the next look; damage before them is told now.
  if (wait_at != kNone) p = wait_at;
  end_damage(p);
  scan.offset = offset + p;
  scan.more = !at_end;
}

std::string ShareLogName(uint64_t id) {
  char name[32];
  // The id is written as 16 lowercase hex digits, zero-padded, which is exactly what ShareLogId
  // accepts back.
  std::snprintf(name, sizeof name, "%016llx.kranter", static_cast<unsigned long long>(id));
  return name;
}

bool ShareLogId(std::string_view file_name, uint64_t& id) {
  constexpr std::string_view kSuffix = ".kranter";
  // Only exactly 16 lowercase hex digits are accepted; uppercase digits are refused, so each id
  // has a single file name.
  if (file_name.size() != 16 + kSuffix.size() || file_name.substr(16) != kSuffix) return false;
  uint64_t v = 0;
  for (char c : file_name.substr(0, 16)) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    v = v << 4 | static_cast<uint64_t>(digit);
  }
  id = v;
  return true;
}

}  // namespace kranter::sync
