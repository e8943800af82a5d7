#include "desktop/banner_picture.h"

#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QMovie>

#include "desktop/text_codec.h"

namespace kranter::desktop {
namespace {

// The decoder may allocate at most this much for one picture.
constexpr int kAllocationLimitMb = 32;

int Word(const std::string& b, size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

std::string CheckSize(int width, int height, const char* what) {
  if (width > kMaxBannerSide || height > kMaxBannerSide ||
      static_cast<long>(width) * height > kMaxBannerPixels) {
    return std::string("Bannerafbeelding geweigerd: ") + what + " van " + std::to_string(width) + " x " +
           std::to_string(height) + " pixels is te groot";
  }
  return "";
}

// Skips the data sub-blocks at `at`; false when they run past the end.
bool SkipSubBlocks(const std::string& b, size_t& at) {
  while (at < b.size()) {
    size_t n = static_cast<unsigned char>(b[at++]);
    if (n == 0) return true;
    at += n;
  }
  return false;
}

}  // namespace

std::string CheckBannerGif(const std::string& b) {
  if (b.size() > kMaxBannerBytes) {
    return "Bannerafbeelding geweigerd: " + std::to_string(b.size()) + " bytes, hoogstens " +
           std::to_string(kMaxBannerBytes);
  }
  if (b.size() < 13 || (b.compare(0, 6, "GIF87a") != 0 && b.compare(0, 6, "GIF89a") != 0)) {
    return "Bannerafbeelding geweigerd: geen GIF-afbeelding";
  }
  if (std::string e = CheckSize(Word(b, 6), Word(b, 8), "een beeld"); !e.empty()) return e;
  size_t at = 13;
  unsigned char flags = static_cast<unsigned char>(b[10]);
  if (flags & 0x80) at += 3u << ((flags & 7) + 1);
  // Every frame declares its own size; each must fit as well.
  while (at < b.size()) {
    unsigned char block = static_cast<unsigned char>(b[at++]);
    if (block == 0x3B) break;
    if (block == 0x21) {
      ++at;  // the extension's label
      if (!SkipSubBlocks(b, at)) break;
    } else if (block == 0x2C) {
      if (at + 9 > b.size()) break;
      if (std::string e = CheckSize(Word(b, at + 4), Word(b, at + 6), "een frame"); !e.empty()) return e;
      unsigned char frame_flags = static_cast<unsigned char>(b[at + 8]);
      at += 9;
      if (frame_flags & 0x80) at += 3u << ((frame_flags & 7) + 1);
      ++at;  // the code size
      if (!SkipSubBlocks(b, at)) break;
    } else {
      break;  // the decoder will say what is wrong
    }
  }
  return "";
}

std::string ShowBannerGif(QLabel* label, const std::string& bytes) {
  if (std::string refused = CheckBannerGif(bytes); !refused.empty()) return refused;
  QImageReader::setAllocationLimit(kAllocationLimitMb);
  QByteArray data = QByteArray::fromStdString(bytes);
  QBuffer buffer(&data);
  QImageReader reader(&buffer, "gif");
  QImage first = reader.read();
  if (first.isNull()) return ToCp1252(reader.errorString());
  if (reader.imageCount() > 1 || reader.canRead()) {
    auto* device = new QBuffer;
    device->setData(data);
    auto* movie = new QMovie(device, "gif", label);
    device->setParent(movie);
    if (movie->isValid()) {
      if (QMovie* old = label->movie()) old->deleteLater();
      label->setMovie(movie);
      movie->start();
      return "";
    }
    delete movie;
  }
  if (QMovie* old = label->movie()) {
    label->setMovie(nullptr);
    old->deleteLater();
  }
  label->setPixmap(QPixmap::fromImage(first));
  return "";
}

}  // namespace kranter::desktop
