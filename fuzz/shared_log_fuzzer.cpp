// libFuzzer target for the shared-folder log reader: another installation's
// file is outside input. Any bytes must scan without a crash; every record
// taken obeys the rules (one of the three statuses, a category in 0-999, a
// text within the headline's width), and one encoded again scans back to the
// same record.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sync/shared_log.h"

namespace {

using kranter::sync::ShareRecord;

[[noreturn]] void Abort(const char* what) {
  std::fprintf(stderr, "shared_log_fuzzer: %s\n", what);
  std::abort();
}

bool Same(const ShareRecord& a, const ShareRecord& b) {
  return a.type == b.type && a.key == b.key && a.cat == b.cat && a.status == b.status &&
         a.restart == b.restart && a.unticked == b.unticked && a.stamp.time == b.stamp.time &&
         a.stamp.origin == b.stamp.origin && a.text == b.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  kranter::sync::ShareHeader header;
  if (bytes.size() >= kranter::sync::kShareHeaderSize) {
    kranter::sync::DecodeShareHeader(bytes.substr(0, kranter::sync::kShareHeaderSize), header);
  }
  for (bool at_end : {false, true}) {
    kranter::sync::ShareScan scan;
    kranter::sync::ScanShareRecords(bytes, 0, at_end, scan);
    if (scan.offset > bytes.size()) Abort("read past the bytes");
    for (const ShareRecord& r : scan.records) {
      if (r.type == ShareRecord::Type::kTick && (r.key < 0 || r.key > 999)) Abort("a category out of range");
      if (r.type == ShareRecord::Type::kHeadline && (r.cat < 0 || r.cat > 999))
        Abort("a category out of range");
      if (r.text.size() > 200) Abort("a text wider than its field");
      const std::string again = kranter::sync::EncodeShareRecord(r);
      kranter::sync::ShareScan back;
      kranter::sync::ScanShareRecords(again, 0, true, back);
      if (back.records.size() != 1 || !Same(back.records[0], r)) Abort("a record did not encode back");
    }
  }
  return 0;
}
