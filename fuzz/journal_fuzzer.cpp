// libFuzzer target for the journal reader: a journal left by a crash is bytes
// from outside the running program. The input follows a valid header for an
// empty headlines table, so the records themselves are what gets explored.
// Recovery must never crash, and after the next checkpoint the journal must
// read back to the same rows.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "store/journal.h"
#include "store/layouts.h"
#include "store/table.h"

namespace {

namespace layout = kranter::store::layout;
using kranter::store::Journals;
using kranter::store::Table;
using kranter::store::Value;

[[noreturn]] void Abort(const std::string& what) {
  std::fprintf(stderr, "journal_fuzzer: %s\n", what.c_str());
  std::abort();
}

std::string MakeDir() {
  char pattern[] = "/tmp/kranter-journal-fuzz-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) Abort("mkdtemp failed");
  return pattern;
}

const std::string& DataFile();

// A damaged journal is kept beside the new one; each input starts without them.
void RemoveKeptJournals() {
  const std::string dir = DataFile().substr(0, DataFile().rfind('/'));
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().find(".journal.") != std::string::npos) {
      std::filesystem::remove(entry.path());
    }
  }
}

const std::string& DataFile() {
  // Never freed, so that the exit handler below can still use it.
  static const std::string* path = [] {
    auto* p = new std::string(MakeDir() + "/Kranter_data2.xml");
    // The scratch directory goes with the process.
    std::atexit([] {
      RemoveKeptJournals();
      ::unlink(Journals::PathFor(DataFile()).c_str());
      ::rmdir(DataFile().substr(0, DataFile().rfind('/')).c_str());
    });
    return p;
  }();
  return *path;
}

std::unique_ptr<Table> EmptyNews() {
  auto t = std::make_unique<Table>("nieuws", kranter::store::layout::NieuwsFields());
  t->SetFileName(DataFile());
  t->CreateDataSet();
  return t;
}

std::string ReadJournal() {
  std::ifstream in(Journals::PathFor(DataFile()), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteJournal(const std::string& bytes) {
  std::ofstream(Journals::PathFor(DataFile()), std::ios::binary | std::ios::trunc) << bytes;
}

// The header a checkpoint writes for an empty table without a data file.
const std::string& Header() {
  static const std::string header = [] {
    ::unlink(Journals::PathFor(DataFile()).c_str());
    auto t = EmptyNews();
    Journals journals({t.get()});
    journals.Recover();
    journals.Checkpoint();  // nothing changed: nothing written
    t->Append();
    t->SetField("nr", 1);
    t->Post();
    journals.Checkpoint();
    std::string bytes = ReadJournal();
    uint32_t n = static_cast<unsigned char>(bytes[12]) | static_cast<unsigned char>(bytes[13]) << 8 |
                 static_cast<unsigned char>(bytes[14]) << 16 |
                 static_cast<uint32_t>(static_cast<unsigned char>(bytes[15])) << 24;
    return bytes.substr(0, 16 + n + 4);
  }();
  return header;
}

std::vector<std::string> Rows(Table& t) {
  std::vector<std::string> rows;
  t.SetFiltered(false);
  for (t.First(); !t.Eof(); t.Next()) {
    std::string row;
    for (std::string_view f : {layout::kNr, layout::kCat, layout::kOnderwerp, layout::kStatus}) {
      Value v = t.FieldByName(f);
      row += v.is_null() ? "-" : v.is_int() ? std::to_string(v.AsInt()) : v.AsText();
      row += '|';
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& header = Header();
  WriteJournal(header + std::string(reinterpret_cast<const char*>(data), size));
  auto t = EmptyNews();
  Journals journals({t.get()});
  journals.Recover();
  std::vector<std::string> recovered = Rows(*t);
  // One more checkpoint writes the journal anew or appends to it.
  t->Append();
  t->SetField("nr", 77);
  t->Post();
  journals.Checkpoint();
  recovered.push_back("77|-|-|-|");
  auto again = EmptyNews();
  Journals check({again.get()});
  check.Recover();
  if (Rows(*again) != recovered) Abort("the journal did not read back to the recovered rows");
  RemoveKeptJournals();
  return 0;
}
