/*
 * Tests the reader and writer of the data packet format. ReadPacket turns packet bytes into a
 * TableData: its fields, a flat cell vector laid out row by row, and texts held by the table.
 * PacketToString and WritePacket turn that table back into bytes, and a loaded file is expected to
 * come back byte for byte. The tests cover escaping, the lenient forms the reader accepts, its
 * error messages and its nesting bound. They also cover texts that are decoded only when asked
 * for, and unchanged runs of loaded rows handed to a ByteSink without a copy. Plain reference
 * versions of escaping and decoding check the real ones on randomized input.
 */
#include "store/data_packet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <span>
#include <vector>

#include "base/cp1252.h"
#include "base/error.h"
#include "store/layouts.h"
#include "store/table.h"

namespace kranter::store {
namespace {

// A small two-field packet in the exact form the writer produces, with two blanks after the
// declaration, so a read and a write must reproduce it byte for byte.
const char kSettingsExample[] =
    "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\">"
    "<METADATA><FIELDS><FIELD attrname=\"naam\" fieldtype=\"string\" WIDTH=\"20\"/>"
    "<FIELD attrname=\"waarde\" fieldtype=\"string\" WIDTH=\"100\"/></FIELDS><PARAMS/></METADATA>"
    "<ROWDATA><ROW naam=\"MainTop\" waarde=\"180\"/><ROW naam=\"LogLevel\" waarde=\"0\"/></ROWDATA>"
    "</DATAPACKET>";

// Copies the news layout's fields in order (nr, cat, onderwerp, status, as the expected bytes
// below show), so AddRow and the cell indexing in later tests can rely on four cells per row.
TableData NewsData() {
  TableData d;
  for (const FieldInfo& f : layout::NieuwsFields()) d.fields.push_back({f.name, f.type, f.width});
  return d;
}

// Pushes one row's four cells in field order. Cells form a flat row-major vector, so a row only
// exists once all four are pushed. Texts go through StoreExtra, which keeps them in d and returns
// the cell that refers to them.
void AddRow(TableData& d, int32_t nr, int32_t cat, std::string_view text, std::string_view status) {
  d.cells.push_back(Cell::Int(nr));
  d.cells.push_back(Cell::Int(cat));
  d.cells.push_back(d.StoreExtra(text));
  d.cells.push_back(d.StoreExtra(status));
}

// Reads column `field` of every row and writes "<null>" for null cells, so a missing attribute can
// be told apart from an empty text.
std::vector<std::string> Texts(const TableData& d, size_t field) {
  std::vector<std::string> out;
  for (size_t r = 0; r < d.row_count(); ++r) {
    Cell c = d.cell(r, field);
    out.push_back(c.is_null() ? "<null>" : std::string(d.TextOf(c)));
  }
  return out;
}

TEST(DataPacketTest, SettingsExampleReadsAndWritesToTheByte) {
  TableData d = ReadPacket(kSettingsExample);
  ASSERT_EQ(d.row_count(), 2u);
  EXPECT_EQ(Texts(d, 0), (std::vector<std::string>{"MainTop", "LogLevel"}));
  EXPECT_EQ(Texts(d, 1), (std::vector<std::string>{"180", "0"}));
  // The round trip is exact, including the declaration, the blanks and the empty PARAMS element.
  EXPECT_EQ(PacketToString(d), kSettingsExample);
}

TEST(DataPacketTest, NewsRowAndEmptyTableForms) {
  TableData d = NewsData();
  // With no rows, ROWDATA is written as an open and a close tag rather than self-closed. Integer
  // fields get no WIDTH attribute.
  std::string empty = PacketToString(d);
  EXPECT_EQ(empty,
            "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
            "<FIELD attrname=\"nr\" fieldtype=\"i4\"/><FIELD attrname=\"cat\" fieldtype=\"i4\"/>"
            "<FIELD attrname=\"onderwerp\" fieldtype=\"string\" WIDTH=\"200\"/>"
            "<FIELD attrname=\"status\" fieldtype=\"string\" WIDTH=\"10\"/></FIELDS><PARAMS/></METADATA>"
            "<ROWDATA></ROWDATA></DATAPACKET>");
  AddRow(d, 12345, 10, "Kaas & brood", "nieuw");
  std::string one = PacketToString(d);
  // Only the tail is checked; the '&' in the text must come out as &amp;.
  EXPECT_NE(one.find("<ROWDATA><ROW nr=\"12345\" cat=\"10\" onderwerp=\"Kaas &amp; brood\" "
                     "status=\"nieuw\"/></ROWDATA></DATAPACKET>"),
            std::string::npos);
}

TEST(DataPacketTest, EveryEscapeRoundTrips) {
  struct Case {
    std::string text;
    std::string written;
  };
  // Each case pairs a text with its written form: bytes 1 to 31 become three-digit decimal
  // references, for example 0x01 and 0x1f give "&#001;&#031;". A backslash gives &#092; and a byte
  // above 127 is written unchanged.
  const std::vector<Case> cases = {
      {"a\"b", "a&quot;b"},     {"a&b", "a&amp;b"},           {"a<b>c", "a&lt;b&gt;c"},
      {"it's", "it&apos;s"},    {"a\\b", "a&#092;b"},         {"a\rb\nc", "a&#013;b&#010;c"},
      {"abc\t", "abc&#009;"},   {"\x01\x1f", "&#001;&#031;"}, {"caf\xe9", "caf\xe9"},
      {"&\x01", "&amp;&#001;"},
  };
  TableData d = NewsData();
  // The rows are numbered from 1 so that every row is distinct.
  for (size_t i = 0; i < cases.size(); ++i) AddRow(d, int32_t(i + 1), 1, cases[i].text, "nieuw");
  std::string bytes = PacketToString(d);
  for (const Case& c : cases) {
    EXPECT_NE(bytes.find("onderwerp=\"" + c.written + "\""), std::string::npos) << c.written;
  }
  TableData back = ReadPacket(bytes);
  std::vector<std::string> expected;
  for (const Case& c : cases) expected.push_back(c.text);
  EXPECT_EQ(Texts(back, 2), expected);
  // Writing the read-back table again gives the same bytes, so escaping and unescaping undo each
  // other over all of these cases.
  EXPECT_EQ(PacketToString(back), bytes);
}

TEST(DataPacketTest, ReaderAcceptsTheLenientForms) {
  struct Case {
    const char* name;
    std::string packet;
    std::vector<std::string> waarde;
  };
  const std::string fields =
      "<METADATA><FIELDS><FIELD attrname=\"naam\" fieldtype=\"string\" WIDTH=\"20\"/>"
      "<FIELD attrname=\"waarde\" fieldtype=\"string\" WIDTH=\"100\"/></FIELDS><PARAMS/></METADATA>";
  // In "positional entities" named references are known by their first letters and a fixed length.
  // "&axxx" takes 5 bytes and gives '&', then 'q' stays, "&gxx" takes 4 bytes and gives '>', then
  // 'y' stays. An unknown "&z" and a final '&' stay as written.
  const std::vector<Case> cases = {
      {"whitespace and comments between tags",
       "\n<?xml version=\"1.0\"?>\r\n<!-- x -->\n<DATAPACKET Version=\"2.0\">\n  " + fields +
           "\n  <ROWDATA>\n    <ROW naam=\"a\"\n  waarde=\"1\" />\n  </ROWDATA>\n</DATAPACKET>\n",
       {"1"}},
      {"no packet element", fields + "<ROWDATA><ROW naam=\"a\" waarde=\"x\"/></ROWDATA>", {"x"}},
      {"tagname and flags",
       "<DATAPACKET><METADATA><FIELDS><FIELD tagname=\"naam\" fieldtype=\"string\" WIDTH=\"20\" "
       "readonly=\"TRUE\"/><FIELD attrname=\"waarde\" fieldtype=\"string\" required=\"true\"/>"
       "</FIELDS></METADATA><ROWDATA><ROW naam=\"a\" waarde=\"y\"/></ROWDATA></DATAPACKET>",
       {"y"}},
      {"entity table",
       fields + "<ROWDATA><ROW naam=\"a\" waarde=\"&#65;&#x42;&apos;&amp;&gt;&lt;&quot;&z&\"/></ROWDATA>",
       {"AB'&><\"&z&"}},
      {"positional entities",
       fields + "<ROWDATA><ROW naam=\"a\" waarde=\"&axxxq&gxxy\"/></ROWDATA>",
       {"&q>y"}},
      {"missing attribute is null", fields + "<ROWDATA><ROW naam=\"a\"/></ROWDATA>", {"<null>"}},
      {"utf-8 byte-order mark",
       "\xEF\xBB\xBF" + fields + "<ROWDATA><ROW naam=\"a\" waarde=\"azi\xC3\xAB \xE2\x82\xAC\"/></ROWDATA>",
       {"azi\xEB \x80"}},
      {"declared utf-8",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + fields +
           "<ROWDATA><ROW naam=\"a\" waarde=\"\xC3\xA9\"/></ROWDATA>",
       {"\xE9"}},
      {"declared utf-8 but not utf-8 stays bytes",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + fields +
           "<ROWDATA><ROW naam=\"a\" waarde=\"\xE9\"/></ROWDATA>",
       {"\xE9"}},
  };
  // Only the second field's texts are compared; a missing attribute must come back as null.
  for (const Case& c : cases) {
    TableData d = ReadPacket(c.packet);
    EXPECT_EQ(Texts(d, 1), c.waarde) << c.name;
  }
}

TEST(DataPacketTest, IntegerValuesAreLenient) {
  const std::string head =
      "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"cat\" fieldtype=\"i4\"/></FIELDS></METADATA>"
      "<ROWDATA>";
  struct Case {
    const char* value;
    std::optional<int32_t> expected;
  };
  // A leading blank or sign is accepted and digits are read up to the first other byte, so "42abc"
  // gives 42. A value with no leading digit, or an empty one, gives a null cell, and INT32_MIN can
  // still be reached.
  const std::vector<Case> cases = {
      {"12", 12}, {" -7", -7}, {"+3", 3}, {"42abc", 42}, {"abc42", {}}, {"", {}}, {"-2147483648", INT32_MIN},
      {"x", {}}};
  for (const Case& c : cases) {
    TableData d = ReadPacket(head + "<ROW cat=\"" + c.value + "\"/></ROWDATA></DATAPACKET>");
    Cell cell = d.cell(0, 0);
    std::optional<int32_t> got;
    // A null cell leaves `got` empty, which is how an empty expected value stands for null.
    if (!cell.is_null()) got = cell.int_value();
    EXPECT_EQ(got, c.expected) << c.value;
  }
}

TEST(DataPacketTest, MalformedPacketsFailWithTheirMessages) {
  const std::string fields =
      "<METADATA><FIELDS><FIELD attrname=\"naam\" fieldtype=\"string\" WIDTH=\"20\"/></FIELDS></METADATA>";
  struct Case {
    std::string packet;
    const char* message;
  };
  // Most malformed structure gives one shared message. This includes text before the root, an
  // unclosed or wrongly closed ROWDATA, an unknown root element, FIELDS missing, a FIELD without
  // attrname, duplicate field names, single-quoted or unterminated values, metadata after rows,
  // and empty input. A missing or unknown fieldtype, and rows with no metadata at all, have their
  // own messages.
  const std::vector<Case> cases = {
      {"x<DATAPACKET/>", "Mismatch in datapacket."},
      {"<DATAPACKET>" + fields + "<ROWDATA>", "Mismatch in datapacket."},
      {"<DATAPACKET>" + fields + "<ROWDATA></ROWS></DATAPACKET>", "Mismatch in datapacket."},
      {"<OTHER/>", "Mismatch in datapacket."},
      {"<METADATA></METADATA>", "Mismatch in datapacket."},
      {"<METADATA><FIELDS><FIELD fieldtype=\"i4\"/></FIELDS></METADATA>", "Mismatch in datapacket."},
      {"<DATAPACKET>" + fields + "<ROWDATA><ROW naam='a'/></ROWDATA></DATAPACKET>",
       "Mismatch in datapacket."},
      {"<DATAPACKET>" + fields + "<ROWDATA><ROW naam=\"a/></ROWDATA></DATAPACKET>",
       "Mismatch in datapacket."},
      {"<METADATA><FIELDS><FIELD attrname=\"a\"/></FIELDS></METADATA>", "Invalid field type."},
      {"<METADATA><FIELDS><FIELD attrname=\"a\" fieldtype=\"blob\"/></FIELDS></METADATA>",
       "Invalid field type."},
      {"<DATAPACKET><ROWDATA><ROW/></ROWDATA></DATAPACKET>", "Datapacket contains no meta data."},
      {"<METADATA><FIELDS><FIELD attrname=\"a\" fieldtype=\"i4\"/><FIELD attrname=\"a\" "
       "fieldtype=\"string\"/></FIELDS></METADATA>",
       "Mismatch in datapacket."},
      {fields + "<ROWDATA><ROW naam=\"a\"/></ROWDATA><METADATA><FIELDS><FIELD attrname=\"b\" "
                "fieldtype=\"i4\"/></FIELDS></METADATA>",
       "Mismatch in datapacket."},
      {"", "Mismatch in datapacket."},
  };
  // A packet that is read without an exception fails the test; the message is compared exactly
  // through what().
  for (const Case& c : cases) {
    try {
      ReadPacket(c.packet);
      ADD_FAILURE() << "accepted: " << c.packet;
    } catch (const KranterError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.packet;
    }
  }
}

// Elements skipped inside a row are followed recursively: 256 levels in all
// (the packet, its row section and the row count) are read, deeper is refused
// with the reader's message instead of overflowing the stack.
TEST(DataPacketTest, NestingIsBoundedAt256Levels) {
  auto packet = [](int levels) {
    // The packet, ROWDATA and ROW take three levels, so 256 levels means 253 nested <x> elements
    // inside the row.
    const int inner = levels - 3;
    std::string p =
        "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"naam\" fieldtype=\"string\"/></FIELDS>"
        "</METADATA><ROWDATA><ROW naam=\"a\">";
    for (int i = 0; i < inner; ++i) p += "<x>";
    for (int i = 0; i < inner; ++i) p += "</x>";
    return p + "</ROW></ROWDATA></DATAPACKET>";
  };
  EXPECT_EQ(ReadPacket(packet(256)).row_count(), 1u);
  // 257 is the first depth refused; 200000 would exhaust the stack if the skipping of elements
  // were not bounded.
  for (int levels : {257, 200'000}) {
    try {
      ReadPacket(packet(levels));
      ADD_FAILURE() << "accepted " << levels << " levels";
    } catch (const KranterError& e) {
      EXPECT_STREQ(e.what(), "Mismatch in datapacket.");
    }
  }
}

TEST(DataPacketTest, RowSpellingsReadAlike) {
  const std::string head =
      "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"nr\" fieldtype=\"i4\"/>"
      "<FIELD attrname=\"onderwerp\" fieldtype=\"string\" WIDTH=\"8\"/></FIELDS></METADATA><ROWDATA>";
  struct Case {
    std::string row;
    std::string onderwerp;
  };
  // Attribute order, blanks or a tab around '=', and no blank between attributes are all accepted.
  // Names that only share a prefix (nrx, onderwerpen) are ignored, and of a repeated nr the later
  // value 5 is kept. Texts are cut at WIDTH 8 and then lose trailing blanks: "K&B" plus five
  // blanks and 'y' is cut to "K&B" plus five blanks, which trims to "K&B".
  const std::vector<Case> cases = {
      {"<ROW nr=\"5\" onderwerp=\"K&amp;B\"/>", "K&B"},
      {"<ROW onderwerp=\"K&amp;B\" nr=\"5\"/>", "K&B"},
      {"<ROW nr = \"5\"\tonderwerp=\"K&#38;B\" />", "K&B"},
      {"<ROW nr=\"5\"onderwerp=\"K&B\"/>", "K&B"},
      {"<ROW nrx=\"9\" nr=\"5\" onderwerpen=\"x\" onderwerp=\"K&amp;B\"/>", "K&B"},
      {"<ROW nr=\"1\" nr=\"5\" onderwerp=\"K&amp;B   \"></ROW>", "K&B"},
      {"<ROW nr=\"5\" onderwerp=\"K&amp;B&#032;yyyyyy\"><X a=\"1\"/></ROW>", "K&B yyyy"},
      {"<ROW nr=\"5\" onderwerp=\"K&amp;B&#032;&#032;y\"/>", "K&B  y"},
      {"<ROW nr=\"5\" onderwerp=\"K&amp;B&#032;&#032;&#032;&#032;&#032;y\"/>", "K&B"},
  };
  for (const Case& c : cases) {
    TableData d = ReadPacket(head + c.row + "</ROWDATA></DATAPACKET>");
    ASSERT_EQ(d.row_count(), 1u) << c.row;
    // Every spelling must give nr 5 alongside the text, so ignored or repeated attributes cannot
    // shift a value.
    EXPECT_EQ(d.cell(0, 0).int_value(), 5) << c.row;
    EXPECT_EQ(Texts(d, 1), std::vector<std::string>{c.onderwerp}) << c.row;
  }
}

TEST(DataPacketTest, ZeroByteEndsATextHoweverItIsWritten) {
  const std::string head =
      "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"t\" fieldtype=\"string\" WIDTH=\"20\"/>"
      "</FIELDS></METADATA><ROWDATA><ROW t=\"";
  struct Case {
    std::string value;
    std::string text;
  };
  // A zero byte ends the text whether it is raw or written as a decimal, hex, zero-padded or
  // unterminated reference; what follows it is dropped.
  const std::vector<Case> cases = {
      {std::string("ab\0cd", 5), "ab"}, {"ab&#0;cd", "ab"}, {"&#x0;x", ""},
      {"a&amp;b&#00;", "a&b"},          {"ab &#0", "ab"},
  };
  for (const Case& c : cases) {
    TableData d = ReadPacket(head + c.value + "\"/></ROWDATA></DATAPACKET>");
    EXPECT_EQ(Texts(d, 0), std::vector<std::string>{c.text}) << c.value;
    std::string written = PacketToString(d);
    // Once the text is cut at the zero, writing, reading and writing again gives stable bytes.
    EXPECT_EQ(PacketToString(ReadPacket(written)), written) << c.value;
  }
}

TEST(DataPacketTest, FieldNamesThatNeedEscapesInValuesRoundTrip) {
  // A name with a blank, '/', '>' or '=' cannot stand as an attribute name at
  // all; the reader never fills such a field from a row.
  for (std::string name : {"a&b", "a<b", "it's", "a\"b", "a\\b", "caf\xe9"}) {
    TableData d;
    // One integer field and one cell make a table of exactly one row.
    d.fields = {{name, FieldType::kInteger, 0}};
    d.cells.push_back(Cell::Int(7));
    std::string written = PacketToString(d);
    TableData back = ReadPacket(written);
    ASSERT_EQ(back.fields.size(), 1u) << name;
    EXPECT_EQ(back.fields[0].name, name);
    ASSERT_EQ(back.row_count(), 1u) << name;
    // The cell reads back non-null, so the row's attribute is matched to the field even though its
    // name held bytes that need escapes.
    EXPECT_FALSE(back.cell(0, 0).is_null()) << name;
    EXPECT_EQ(PacketToString(back), written) << name;
  }
}

// A RowState attribute on a row, or a CHANGE_LOG in PARAMS, counts as one pending change, and the
// rows are still all read.
TEST(DataPacketTest, ChangeInformationIsReadAsPending) {
  const std::string fields =
      "<METADATA><FIELDS><FIELD attrname=\"naam\" fieldtype=\"string\" WIDTH=\"20\"/></FIELDS>";
  TableData rows = ReadPacket(fields +
                              "<PARAMS/></METADATA><ROWDATA><ROW RowState=\"4\" naam=\"a\"/>"
                              "<ROW naam=\"b\"/></ROWDATA>");
  EXPECT_EQ(rows.pending, 1u);
  EXPECT_EQ(Texts(rows, 0), (std::vector<std::string>{"a", "b"}));
  TableData log = ReadPacket(fields +
                             "<PARAMS CHANGE_LOG=\"1 0 4\"/></METADATA><ROWDATA><ROW naam=\"a\"/>"
                             "</ROWDATA>");
  EXPECT_EQ(log.pending, 1u);
}

}  // namespace
}  // namespace kranter::store

namespace kranter::store {
namespace {

// The escapes written out one byte at a time, as the file format lists them.
std::string ReferenceEscape(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    // Each byte is escaped on its own with no lookahead. A byte above 127 falls through to the
    // default branch unchanged.
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\\':
        out += "&#092;";
        break;
      default:
        // Bytes 1 to 31 become "&#" plus three zero-padded digits, for example a tab (9) gives
        // "&#009;". The eight-byte buffer holds the six characters and the terminator.
        if (c >= 1 && c <= 31) {
          char ref[8];
          std::snprintf(ref, sizeof ref, "&#%03d;", c);
          out += ref;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

// The same rows with every text in the run's arena, so that none can be
// copied from a loaded file: what the writer makes of each row on its own.
TableData Rehomed(const TableData& d) {
  TableData copy;
  copy.fields = d.fields;
  for (Cell cell : d.cells) {
    // Cells are row-major, so the field of the cell about to be appended is its index modulo the
    // field count; with 4 fields, cell 6 belongs to field 2. Only non-null text cells are stored
    // anew in the copy through StoreExtra, which reads each text with TextOf; integers and nulls
    // are copied as they are.
    bool text = !cell.is_null() && d.fields[copy.cells.size() % d.field_count()].type == FieldType::kText;
    copy.cells.push_back(text ? copy.StoreExtra(d.TextOf(cell)) : cell);
  }
  return copy;
}

TEST(DataPacketWriterTest, EscapesEveryByteAsTheFormatSays) {
  // A fixed seed keeps the 300 random rows the same on every run.
  std::mt19937 rng(3);
  TableData d = NewsData();
  std::string expected_rows;
  for (int i = 0; i < 300; ++i) {
    std::string text;
    // Text lengths run from 0 to 89 bytes.
    size_t length = rng() % 90;
    for (size_t k = 0; k < length; ++k) {
      // Mostly plain letters, now and then any byte but zero.
      text += rng() % 4 ? static_cast<char>('a' + rng() % 26) : static_cast<char>(1 + rng() % 255);
    }
    AddRow(d, i, 1, text, "nieuw");
    expected_rows += "<ROW nr=\"" + std::to_string(i) + "\" cat=\"1\" onderwerp=\"" + ReferenceEscape(text) +
                     "\" status=\"nieuw\"/>";
  }
  std::string written = PacketToString(d);
  // The 9 skips the "<ROWDATA>" tag itself, so only the rows are compared with the reference
  // escapes.
  size_t from = written.find("<ROWDATA>") + 9;
  EXPECT_EQ(written.substr(from, written.size() - from - std::strlen("</ROWDATA></DATAPACKET>")),
            expected_rows);
}

// A news packet as the writer starts it, up to its first row.
std::string NewsPacketHead(int onderwerp_width) {
  // The onderwerp width is a parameter so that a narrow field makes the writer cut long texts.
  return "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
         "<FIELD attrname=\"nr\" fieldtype=\"i4\"/><FIELD attrname=\"cat\" fieldtype=\"i4\"/>"
         "<FIELD attrname=\"onderwerp\" fieldtype=\"string\" WIDTH=\"" +
         std::to_string(onderwerp_width) +
         "\"/><FIELD attrname=\"status\" fieldtype=\"string\" WIDTH=\"10\"/></FIELDS><PARAMS/></METADATA>"
         "<ROWDATA>";
}

// Rows of a loaded file in many spellings, some edited after loading: the
// bytes written are the same whether unchanged rows are copied or not.
TEST(DataPacketWriterTest, CopiedRowsGiveTheBytesOfRowsWrittenAnew) {
  const std::string head = NewsPacketHead(20);
  // Spellings include extra blanks, a leading zero, references, raw bytes that need escapes, text
  // over the width, a trailing blank, swapped and missing attributes, unparsable and overflowing
  // numbers, an extra attribute, a child element and leading whitespace.
  const std::vector<std::string> spellings = {
      "<ROW nr=\"1\" cat=\"2\" onderwerp=\"gewoon\" status=\"nieuw\"/>",
      "<ROW nr=\"1\"  cat=\"2\" onderwerp=\"blank erbij\" status=\"nieuw\"/>",
      "<ROW nr=\"01\" cat=\"2\" onderwerp=\"voorloopnul\" status=\"nieuw\"/>",
      "<ROW nr=\"-5\" cat=\"2\" onderwerp=\"min\" status=\"gelezen\"/>",
      "<ROW nr=\"1\" cat=\"2\" onderwerp=\"Kaas &amp; brood\" status=\"nieuw\"/>",
      "<ROW nr=\"1\" cat=\"2\" onderwerp=\"&#65;BC\" status=\"nieuw\"/>",
      "<ROW nr=\"1\" cat=\"2\" onderwerp=\"rauw < en \\ en '\" status=\"nieuw\"/>",
      "<ROW nr=\"1\" cat=\"2\" onderwerp=\"veel te lang voor dit veld\" status=\"nieuw\"/>",
      "<ROW nr=\"1\" cat=\"2\" onderwerp=\"blank \" status=\"nieuw\"/>",
      "<ROW cat=\"2\" nr=\"1\" onderwerp=\"omgedraaid\" status=\"nieuw\"/>",
      "<ROW nr=\"1\" onderwerp=\"zonder cat\" status=\"nieuw\"/>",
      "<ROW nr=\"x\" cat=\"2\" onderwerp=\"nr is null\" status=\"nieuw\"/>",
      "<ROW nr=\"1\" cat=\"2\" status=\"zonder tekst\"/>",
      "<ROW nr=\"1\" cat=\"2\" onderwerp=\"\" status=\"\"/>",
      "<ROW nr=\"1\" cat=\"2\" onderwerp=\"extra\" status=\"nieuw\" RowState=\"4\"/>",
      "<ROW nr=\"1\" cat=\"2\" onderwerp=\"kind\" status=\"nieuw\"><X/></ROW>",
      "<ROW nr=\"2147483648\" cat=\"2\" onderwerp=\"te groot\" status=\"nieuw\"/>",
      "\n  <ROW nr=\"3\" cat=\"2\" onderwerp=\"ingesprongen\" status=\"nieuw\"/>",
  };
  std::mt19937 rng(11);
  for (int round = 0; round < 40; ++round) {
    std::string file = head;
    // Each round builds a file of 30 rows drawn at random from the spellings.
    for (int i = 0; i < 30; ++i) file += spellings[rng() % spellings.size()];
    file += "</ROWDATA></DATAPACKET>";
    TableData d = ReadPacket(file);
    // Some rows change after loading, as edits do.
    for (size_t r = 0; r < d.row_count(); ++r) {
      // With four fields, index r*4 is nr and r*4+3 is status; these edits make some loaded rows
      // differ from their bytes in the file.
      if (rng() % 5 == 0) d.cells[r * 4 + 3] = d.StoreExtra("gelezen");
      if (rng() % 7 == 0) d.cells[r * 4] = Cell::Int(static_cast<int32_t>(rng() % 100));
    }
    // Writing d may copy unchanged rows from the loaded bytes, while the rehomed table writes
    // every row anew; both must give the same bytes.
    ASSERT_EQ(PacketToString(d), PacketToString(Rehomed(d))) << file;
  }
  // Bytes that are not digits never pass for a number's digits: "0:" would
  // add up to 10 if ':' counted as a digit.
  TableData d =
      ReadPacket(head + "<ROW nr=\"0:\" cat=\"2\" onderwerp=\"x\" status=\"nieuw\"/></ROWDATA></DATAPACKET>");
  // The edited row must be written with nr 10, the same as when every row is written anew.
  d.cells[0] = Cell::Int(10);
  EXPECT_EQ(PacketToString(d), PacketToString(Rehomed(d)));
}

// The reader's decoding, written out plainly: named references by their
// first letters, numeric ones to the first ';', any other '&' as itself.
std::string ReferenceDecode(std::string_view v) {
  std::string out;
  for (size_t i = 0; i < v.size();) {
    if (v[i] != '&') {
      out += v[i++];
      continue;
    }
    std::string_view rest = v.substr(i);
    size_t taken = 1;
    char c = '&';
    // Lowercases a letter with `| 0x20` and returns -1 for anything that is not a digit of `base`;
    // 99 is larger than either base.
    auto digit = [](char d, int base) {
      int value = d >= '0' && d <= '9'                     ? d - '0'
                  : (d | 0x20) >= 'a' && (d | 0x20) <= 'f' ? (d | 0x20) - 'a' + 10
                                                           : 99;
      return value < base ? value : -1;
    };
    // A hex reference needs at least one hex digit after "&#x". Otherwise, with 'x' not a decimal
    // digit, the '&' stands for itself and takes one byte.
    bool hex = rest.size() > 3 && rest[1] == '#' && rest[2] == 'x' && digit(rest[3], 16) >= 0;
    bool dec = rest.size() > 2 && rest[1] == '#' && digit(rest[2], 10) >= 0;
    if (hex || dec) {
      uint32_t number = 0;
      for (size_t d = hex ? 3 : 2; d < rest.size() && rest[d] != ';' && digit(rest[d], hex ? 16 : 10) >= 0;
           ++d) {
        // Accumulation stops once the value reaches 0x110000, so long digit runs cannot overflow;
        // such a value is then mapped like any other above 0xFF.
        if (number < 0x110000) number = number * (hex ? 16 : 10) + digit(rest[d], hex ? 16 : 10);
      }
      // Values up to 0xFF are taken as the byte itself; larger ones are mapped through
      // UnicodeToCp1252.
      c = number <= 0xFF ? static_cast<char>(number) : UnicodeToCp1252(number);
      size_t semi = rest.find(';');
      // The reference takes everything up to the first ';' in the rest, even past other bytes, or
      // all of the rest when there is none. For example "&#65x;" gives 'A' and swallows the 'x'.
      taken = semi == std::string_view::npos ? rest.size() : semi + 1;
    } else if (rest.size() > 1 && rest[1] == 'a') {
      // Any "&a" is one reference: with 'p' next it takes 6 bytes and gives an apostrophe,
      // otherwise 5 bytes and gives '&'. The letters in between are not checked.
      bool apos = rest.size() > 2 && rest[2] == 'p';
      c = apos ? '\'' : '&';
      taken = apos ? 6 : 5;
    } else if (rest.size() > 1 && (rest[1] == 'g' || rest[1] == 'l')) {
      c = rest[1] == 'g' ? '>' : '<';
      taken = 4;
    } else if (rest.size() > 1 && rest[1] == 'q') {
      c = '"';
      taken = 6;
    }
    out += c;
    // Clamps the step at the end of the input, for example "&ap" asks for 6 bytes where only 3
    // remain.
    i += std::min(taken, rest.size());
  }
  return out;
}

// Texts with named references are left as written at load and decoded when
// first asked for; whichever of them were asked for, they read and save as if
// every text had been decoded at load.
TEST(DataPacketTest, TextsLeftAsWrittenReadAndSaveAsDecodedOnes) {
  const std::string head = NewsPacketHead(40);
  // The writer's own escapes, other spellings of references, numeric ones
  // (which may stand for a blank or a zero), bytes the writer escapes, blanks
  // and a run long enough to pass the width.
  const std::vector<std::string> pieces = {
      "Kaas",   " brood", "caf\xe9", "&amp;", "&apos;",     "&quot;",
      "&lt;",   "&gt;",   "&axx;",   "&ap",   "&q",         "&g",
      "&l",     "& ",     "&",       "&z",    "&#65;",      "&#x41;",
      "&#032;", "&#0;",   "&#9",     "#",     "<",          ">",
      "'",      "\\",     " ",       "  ",    "0123456789", "Een lange kop over de dijken",
  };
  std::mt19937 rng(17);
  for (int round = 0; round < 60; ++round) {
    std::string file = head;
    std::vector<std::string> expected;
    for (int r = 0; r < 40; ++r) {
      std::string value;
      for (int n = static_cast<int>(rng() % 9); n > 0; --n) value += pieces[rng() % pieces.size()];
      file +=
          "<ROW nr=\"" + std::to_string(r) + "\" cat=\"1\" onderwerp=\"" + value + "\" status=\"nieuw\"/>";
      // The expected text is the plain decoding, then the text rules for width 40, which cut and
      // trim as in RowSpellingsReadAlike.
      expected.push_back(std::string(ApplyTextRules(ReferenceDecode(value), 40)));
    }
    file += "</ROWDATA></DATAPACKET>";
    // Rehomed reads every text through TextOf, so `saved` is the output of a table whose every
    // text was decoded.
    const std::string saved = PacketToString(Rehomed(ReadPacket(file)));

    TableData d = ReadPacket(file);
    ASSERT_EQ(PacketToString(d), saved) << file;  // nothing asked for yet
    for (size_t r = 0; r < d.row_count(); ++r) {
      if (rng() % 2 == 0) {
        // Asking for a text decodes it in the table; the writes that follow must still match
        // `saved`.
        ASSERT_EQ(d.TextOf(d.cell(r, 2)), expected[r]) << file;
      }
    }
    ASSERT_EQ(PacketToString(d), saved) << file;  // some asked for
    ASSERT_EQ(Texts(d, 2), expected) << file;
    ASSERT_EQ(Texts(d, 2), expected) << file;  // and asked for again
    ASSERT_EQ(PacketToString(d), saved) << file;
  }
}

// A sink that keeps every piece it is handed, to tell where the bytes came from.
class PieceSink : public ByteSink {
 public:
  // Keeps an owned copy for written() and the view for BytesFrom. The views are only compared by
  // address, never read, so they may outlive their bytes.
  void Put(std::string_view bytes) override {
    pieces_.emplace_back(bytes);
    from_.push_back(bytes);
  }
  void PutPieces(std::span<const std::string_view> pieces) override {
    // Hands each piece to Put one at a time, so both lists see every piece.
    for (std::string_view piece : pieces) Put(piece);
  }
  std::string written() const {
    std::string all;
    for (const std::string& piece : pieces_) all += piece;
    return all;
  }
  /// The bytes handed over where they lie in `loaded`, not copied.
  size_t BytesFrom(std::string_view loaded) const {
    size_t n = 0;
    for (std::string_view piece : from_) {
      // A piece counts only when it lies wholly inside `loaded`'s bytes, judged by address alone.
      if (piece.data() >= loaded.data() && piece.data() + piece.size() <= loaded.data() + loaded.size()) {
        n += piece.size();
      }
    }
    return n;
  }

 private:
  // Owned copies of every piece, in the order handed over.
  std::vector<std::string> pieces_;
  // The views exactly as handed over, used to tell which pieces point into the loaded bytes.
  std::vector<std::string_view> from_;
};

TEST(DataPacketWriterTest, RunsOfUnchangedRowsAreHandedOverWhereTheyLie) {
  // Megabytes of rows: runs of the loaded file, single rows (copied) and long
  // ones (handed over where they lie), between rows written anew.
  std::string file =
      "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
      "<FIELD attrname=\"nr\" fieldtype=\"i4\"/><FIELD attrname=\"onderwerp\" fieldtype=\"string\" "
      "WIDTH=\"200\"/></FIELDS><PARAMS/></METADATA><ROWDATA>";
  // In each hundred rows, the even rows below 50 and row 75 carry " &amp; meer". This leaves odd
  // rows alone between them and runs of 24 plain rows (51 to 74 and 76 to 99).
  auto anew = [](int i) { return i % 100 < 50 ? i % 2 == 0 : i % 100 == 75; };
  for (int i = 0; i < 80000; ++i) {
    file += "<ROW nr=\"" + std::to_string(i) + "\" onderwerp=\"kop " + std::to_string(i) +
            (anew(i) ? " &amp; meer" : "") + std::string(60, 'a' + i % 26) + "\"/>";
  }
  file += "</ROWDATA></DATAPACKET>";
  // The table is const, so only asking for texts can change what the writer sees.
  const TableData d = ReadPacket(file);
  // A text asked for is decoded in place, so its row is written anew.
  for (int i = 0; i < 80000; ++i) {
    if (anew(i)) {
      ASSERT_NE(d.TextOf(d.cell(i, 1)).find(" & meer"), std::string_view::npos);
    }
  }
  PieceSink sink;
  WritePacket(d, sink);
  // The sink receives exactly the bytes PacketToString produces for the same table.
  EXPECT_EQ(sink.written(), PacketToString(d));
  // Most rows are unchanged: their runs go to the file without a copy.
  EXPECT_GT(sink.BytesFrom(d.base.view()), file.size() / 3);
  // The output still equals the loaded file byte for byte, rows written anew included.
  EXPECT_EQ(sink.written(), file);
}

}  // namespace
}  // namespace kranter::store
