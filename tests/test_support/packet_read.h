#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "store/data_packet.h"
#include "store/error.h"

namespace kranter::test_support {

/// Everything a read of `bytes` gives, as one string to compare: the bytes
/// after decoding in place, the cells (offsets and marks included), pending
/// rows and the learned codes; or the reader's error.
inline std::string ReadResult(std::string_view bytes, const store::ReadOptions& options) {
  try {
    store::TableData d = store::ReadPacket(bytes, options);
    std::string out(d.base.view());
    out.append(reinterpret_cast<const char*>(d.cells.data()), d.cells.size() * sizeof(uint64_t));
    out += "|pending " + std::to_string(d.pending) + "|learned " + std::to_string(d.learned.field) + ":";
    out.append(d.learned.codes.begin(), d.learned.codes.end());
    for (const std::string& v : d.learned.values) out += "|" + v;
    return out;
  } catch (const KranterError& e) {
    return std::string("error: ") + e.what();
  }
}

}  // namespace kranter::test_support
