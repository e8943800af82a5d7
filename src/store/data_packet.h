#pragma once

#include <string>
#include <string_view>

#include "base/file_ops.h"
#include "store/table_data.h"

namespace kranter::store {

/// Parses a whole data packet file. The bytes become the arena of the rows'
/// texts (decoded in place, at once or when first asked for: see TableData),
/// so a large file is not copied value by value.
/// Fields take the packet's order, names and widths; binding them to a table's
/// declared fields is the table's business. Throws KranterError with
/// "Mismatch in datapacket.", "Invalid field type." or
/// "Datapacket contains no meta data.".
TableData ReadPacket(ByteBuffer bytes);
/// ReadPacket of a copy of `bytes`.
TableData ReadPacket(std::string_view bytes);

/// Writes `data` as a data packet, handing the bytes to `sink` in blocks.
/// Every byte from 1 to 31 is written as a three-digit character reference so
/// that the file is well-formed XML and reads back exactly.
void WritePacket(const TableData& data, ByteSink& sink);

/// WritePacket into one string.
std::string PacketToString(const TableData& data);

}  // namespace kranter::store
