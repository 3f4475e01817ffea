/*
 * Turns single values into the bytes of a frame body and back. The writer appends to one growing
 * buffer, while the reader moves a position through memory it does not own, taking its bytes
 * through one bounds-checked step. Both sides remember which classes have already occurred, so a
 * body must be read in exactly the order it was written, with a new reader or writer for each
 * body; otherwise the preambles are expected in the wrong places. The reader throws at the first
 * value that breaks the format.
 */
#include "interfaces/c2x/archive.h"

#include "platform/zutils/text_conversion.h"

#include <bit>
#include <cstring>

namespace zolvan::c2x {
namespace {

constexpr std::uint32_t kClassVersion = 0;
constexpr std::uint32_t kItemVersion = 0;

std::string withDetail(const char* what, const std::string& detail) {
  return detail.empty() ? std::string(what) : std::string(what) + " - " + detail;
}

// Puts the bytes together lowest first, so the result does not depend on the host's byte order: 2C
// 01 gives 0x2C + (0x01 << 8) = 300. The caller must have made sure that sizeof(T) bytes are
// there.
template <class T>
T littleEndian(const unsigned char* p) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  // An eight-byte type keeps its bit pattern, which a double needs, as a cast would convert the
  // number instead. Smaller types are cut to their unsigned width first: FF FF becomes 65535 and
  // then, as int16, -1.
  if constexpr (sizeof(T) == sizeof(std::uint64_t)) {
    return std::bit_cast<T>(value);
  } else {
    using Unsigned = std::make_unsigned_t<T>;
    return static_cast<T>(static_cast<Unsigned>(value));
  }
}

}  // namespace

ArchiveError InputStreamError(const std::string& detail) {
  return ArchiveError(withDetail("input stream error", detail));
}
ArchiveError UnregisteredClass(const std::string& detail) {
  return ArchiveError(withDetail("unregistered class", detail));
}
ArchiveError UnsupportedClassVersion(const std::string& detail) {
  return ArchiveError(withDetail("unsupported class version", detail));
}

// ---- writer

void ArchiveWriter::raw(const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  bytes_.insert(bytes_.end(), p, p + size);
}

void ArchiveWriter::Bool(bool value) { bytes_.push_back(value ? 1 : 0); }
void ArchiveWriter::U8(std::uint8_t value) { bytes_.push_back(value); }

void ArchiveWriter::I16(std::int16_t value) {
  const auto u = static_cast<std::uint16_t>(value);
  bytes_.push_back(static_cast<unsigned char>(u & 0xFF));
  bytes_.push_back(static_cast<unsigned char>(u >> 8));
}

void ArchiveWriter::U32(std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xFF));
}

// The conversion is modulo 2^32, so -1 goes out as four bytes FF and I32 of the reader restores
// it.
void ArchiveWriter::I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }

void ArchiveWriter::Double(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<unsigned char>((bits >> (8 * i)) & 0xFF));
}

void ArchiveWriter::Narrow(const std::string& text) {
  U32(static_cast<std::uint32_t>(text.size()));
  raw(text.data(), text.size());
}

void ArchiveWriter::Wide(const std::string& text) {
  const std::u16string units = Utf8ToUtf16(text);
  // The count is of UTF-16 units, neither characters nor bytes: a character above U+FFFF counts as
  // 2 and takes 4 bytes.
  U32(static_cast<std::uint32_t>(units.size()));
  for (char16_t unit : units) {
    bytes_.push_back(static_cast<unsigned char>(unit & 0xFF));
    bytes_.push_back(static_cast<unsigned char>(unit >> 8));
  }
}

void ArchiveWriter::ClassPreamble(ArchiveClass cls, bool tracking) {
  // The insertion both asks and records: it fails for a class already met, and then nothing is
  // written.
  if (!seen_.insert(cls).second) return;
  Bool(tracking);
  U32(kClassVersion);
}

// The first vector of a class takes 5 bytes of preamble and 8 of count and item version, 13 in
// all; later ones take only the 8.
void ArchiveWriter::VectorHeader(ArchiveClass vectorClass, std::size_t count) {
  ClassPreamble(vectorClass);
  U32(static_cast<std::uint32_t>(count));
  U32(kItemVersion);
}

// ---- reader

const unsigned char* ArchiveReader::take(std::size_t size) {
  // Comparing with the rest, instead of adding to the position, cannot overflow however large the
  // size is. It also keeps the position at or below the size, so that Remaining() never wraps
  // below zero. A refused read leaves the position where it was.
  if (size > Remaining())
    throw InputStreamError("the body ends " + std::to_string(size - Remaining()) + " byte(s) short of a value");
  const unsigned char* p = data_ + position_;
  position_ += size;
  return p;
}

bool ArchiveReader::Bool() {
  const unsigned char b = *take(1);
  if (b > 1) throw InputStreamError("a bool byte of " + std::to_string(b));
  return b == 1;
}

std::uint8_t ArchiveReader::U8() { return *take(1); }
std::int16_t ArchiveReader::I16() { return littleEndian<std::int16_t>(take(2)); }
std::int32_t ArchiveReader::I32() { return littleEndian<std::int32_t>(take(4)); }
std::uint32_t ArchiveReader::U32() { return littleEndian<std::uint32_t>(take(4)); }
double ArchiveReader::Double() { return littleEndian<double>(take(8)); }

std::string ArchiveReader::Narrow(std::size_t maxBytes) {
  const std::uint32_t length = U32();
  // The caller's limit is tested before the body's own length, which take checks next; with the
  // default limit only the latter applies.
  if (length > maxBytes) throw InputStreamError("a text of " + std::to_string(length) + " bytes where at most " +
                                                std::to_string(maxBytes) + " may stand");
  const unsigned char* p = take(length);
  return std::string(reinterpret_cast<const char*>(p), length);
}

std::string ArchiveReader::Wide() {
  const std::uint32_t units = U32();
  // Halving the rest avoids doubling the announced count, which could overflow a 32-bit size. With
  // 7 bytes left, 3 units pass and 4 are refused, before the string is allocated.
  if (units > Remaining() / 2)
    throw InputStreamError("a text of " + std::to_string(units) + " UTF-16 units in " + std::to_string(Remaining()) +
                           " bytes");
  const unsigned char* p = take(static_cast<std::size_t>(units) * 2);
  std::u16string text(units, u'\0');
  for (std::uint32_t i = 0; i < units; ++i) text[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  return Utf16ToUtf8(text);
}

bool ArchiveReader::ClassPreamble(ArchiveClass cls, bool mayBeTracked) {
  // A false result therefore means either a flag of 0 or no preamble at all; callers cannot tell
  // the two apart.
  if (!seen_.insert(cls).second) return false;
  const unsigned char tracking = *take(1);
  if (tracking > 1 || (tracking == 1 && !mayBeTracked))
    throw InputStreamError("a tracking flag of " + std::to_string(tracking));
  const std::uint32_t version = U32();
  if (version != kClassVersion) throw UnsupportedClassVersion("version " + std::to_string(version));
  return tracking == 1;
}

std::size_t ArchiveReader::VectorHeader(ArchiveClass vectorClass, std::size_t minElementBytes) {
  ClassPreamble(vectorClass);
  const std::uint32_t count = U32();
  const std::uint32_t itemVersion = U32();
  if (itemVersion != kItemVersion) throw UnsupportedClassVersion("item version " + std::to_string(itemVersion));
  // Refuses an impossible count before a caller sizes anything by it: with 100 bytes left and at
  // least 8 per element, 12 pass and 13 do not. A minimum of 0 turns the check off and avoids
  // dividing by zero.
  if (minElementBytes > 0 && count > Remaining() / minElementBytes)
    throw InputStreamError(std::to_string(count) + " elements announced in " + std::to_string(Remaining()) +
                           " bytes");
  return count;
}

void ArchiveReader::ExpectEnd() const {
  if (Remaining() != 0) throw InputStreamError(std::to_string(Remaining()) + " byte(s) after the value");
}

// ---- text

std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  for (const wchar_t w : ZUtils::Utf8ToWide(text)) {
    const auto code = static_cast<char32_t>(w);
    // Splits a code point above U+FFFF into a surrogate pair: U+1F600 leaves 0xF600, whose upper
    // bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
    if (code >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string& text) {
  std::wstring wide;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t code = text[i];
    const bool pair = code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                      text[i + 1] <= 0xDFFF;
    // The increment inside the index consumes the second half, so the loop does not meet it again.
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (pair) code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
    // An unpaired surrogate is no character: WideToUtf8 writes U+FFFD for it.
    wide.push_back(static_cast<wchar_t>(code));
  }
  return ZUtils::WideToUtf8(wide);
}

}  // namespace zolvan::c2x
