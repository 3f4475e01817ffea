/*
 * Turns Hermes trajectory XML into one record list per frame plus bounds in centimetres, using
 * libxml2's push parser. ParseHermesXml and ImportFile both hand parse() a reader for the next
 * bytes; the callbacks pass the parser's events to the handler, which gathers text and cuts it
 * into lines. The kind of the element last opened and the current frame list decide what that text
 * means, so pending text has to be read before either changes.
 */
#include "exchange/hermes_import.h"

#include "core/message_log.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>

namespace zolvan::exchange {
namespace {

// A frame's list reserves room for this many records at most, whatever
// agent count the file claims.
constexpr std::size_t kMaxReservedRecords = 4096;
constexpr std::size_t kChunkBytes = 64 * 1024;
// Lines longer than this hold no record; their text is dropped as it comes.
constexpr std::size_t kMaxLineLength = 256;
constexpr double kMetresPerCentimetre = 0.01;

// "%u" of the C library: optional blanks, an optional sign, digits; a
// negative value wraps as it does there. False without digits.
bool readUnsigned(const char* text, uint32_t& value) {
  unsigned int read = 0;
  if (std::sscanf(text, "%u", &read) != 1) return false;
  value = read;
  return true;
}

// What the C callbacks get as their user pointer. `stopped` records that the handler refused an
// element, which parse() turns into a false result.
struct ParseState {
  CXmlHermesContentHandler* handler = nullptr;
  xmlParserCtxtPtr context = nullptr;
  bool stopped = false;
};

void onStartDocument(void* user) { static_cast<ParseState*>(user)->handler->startDocument(); }

void onStartElement(void* user, const xmlChar* localName, const xmlChar*, const xmlChar*, int, const xmlChar**,
                    int attributeCount, int, const xmlChar** attributes) {
  auto* state = static_cast<ParseState*>(user);
  // Each attribute is localname, prefix, URI, value start, value end.
  std::string first;
  // The first attribute is taken whatever its name. libxml2 gives its value as a start and an end
  // pointer without a terminating zero, so it has to be copied before it can serve as a C string.
  const bool hasAttribute = attributeCount > 0 && attributes != nullptr;
  if (hasAttribute)
    first.assign(reinterpret_cast<const char*>(attributes[3]), reinterpret_cast<const char*>(attributes[4]));
  if (!state->handler->startElement(reinterpret_cast<const char*>(localName), hasAttribute ? first.c_str() : nullptr)) {
    state->stopped = true;
    xmlStopParser(state->context);
  }
}

void onEndElement(void* user, const xmlChar*, const xmlChar*, const xmlChar*) {
  static_cast<ParseState*>(user)->handler->endElement();
}

void onCharacters(void* user, const xmlChar* text, int length) {
  if (length > 0)
    static_cast<ParseState*>(user)->handler->characters(reinterpret_cast<const char*>(text),
                                                        static_cast<std::size_t>(length));
}

// Errors end the parse through its result; nothing is printed.
void onError(void*, xmlErrorPtr) {}

// Zeroed first because libxml2 skips callbacks that are null; the magic number makes it use the
// namespace-aware handlers set here. No tree of the document is built.
xmlSAXHandler saxHandler() {
  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.initialized = XML_SAX2_MAGIC;
  sax.startDocument = onStartDocument;
  sax.startElementNs = onStartElement;
  sax.endElementNs = onEndElement;
  sax.characters = onCharacters;
  sax.serror = onError;
  return sax;
}

// Feeds `read` chunk by chunk (a chunk of size 0 ends the document).
template <class Read>
bool parse(CXmlHermesContentHandler& handler, const char* name, Read read) {
  xmlSAXHandler sax = saxHandler();
  ParseState state;
  state.handler = &handler;
  xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&sax, &state, nullptr, 0, name);
  if (!context) return false;
  // No bytes went in at creation, so no callback can run before the context that xmlStopParser
  // needs is stored.
  state.context = context;
  // Nothing from the network, no entity expansion, no DTD loading.
  xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
  bool ok = true;
  std::vector<char> chunk(kChunkBytes);
  for (;;) {
    // A document of 100000 bytes comes as 65536, 34464 and 0 bytes; the 0 tells libxml2 that the
    // document ends, which is when a missing closing tag shows.
    const std::size_t n = read(chunk.data(), chunk.size());
    const bool last = n == 0;
    if (xmlParseChunk(context, chunk.data(), static_cast<int>(n), last ? 1 : 0) != 0 || state.stopped) {
      ok = false;
      break;
    }
    if (last) break;
  }
  ok = ok && context->wellFormed != 0 && !state.stopped;
  xmlFreeParserCtxt(context);
  return ok;
}

}  // namespace

// Starts the bounds inside out, so that the first record sets all four.
void CXmlHermesContentHandler::startDocument() {
  minX_ = std::numeric_limits<int32_t>::max();
  minY_ = std::numeric_limits<int32_t>::max();
  maxX_ = std::numeric_limits<int32_t>::min();
  maxY_ = std::numeric_limits<int32_t>::min();
}

bool CXmlHermesContentHandler::startElement(const std::string& localName, const char* firstAttribute) {
  if (cancel_.load()) return false;
  // Text before a child element still belongs to the element around it, so it is read while kind_
  // and current_ describe that one.
  readPending(true);
  if (localName == "frame") {
    uint32_t number = 0;
    if (firstAttribute == nullptr || !readUnsigned(firstAttribute, number)) number = 0;
    // The first frame fixes the number that later ones are counted from. The agent count is just a
    // hint for the reserve and helps if it came before the frames.
    if (frames_.empty()) {
      firstFrame_ = number;
      frames_.emplace_back().reserve(std::min<std::size_t>(agentCount_, kMaxReservedRecords));
    }
    // With first frame 5, number 6 gives index 1 and another 5 gives index 0. A number below the
    // first wraps to a huge index and is therefore appended.
    const uint32_t index = number - firstFrame_;
    if (index < frames_.size()) {
      current_ = &frames_[index];
    } else {
      const std::size_t room = std::min(frames_.back().size(), kMaxReservedRecords);
      frames_.emplace_back().reserve(room);
      // Taken after emplace_back, which may move the lists and leave older pointers dangling.
      current_ = &frames_.back();
    }
    kind_ = kFrame;
  } else if (localName == "frameRate") {
    kind_ = kFrameRate;
  } else if (localName == "agents") {
    kind_ = kAgents;
  } else {
    kind_ = kOther;
  }
  return true;
}

// Reads the last line, which may lack a line feed, and then closes the frame: with current_ null,
// text that follows a frame is ignored.
void CXmlHermesContentHandler::endElement() {
  readPending(true);
  current_ = nullptr;
}

void CXmlHermesContentHandler::characters(const char* text, std::size_t length) {
  if (kind_ == kOther || (kind_ == kFrame && current_ == nullptr)) return;
  pending_.append(text, length);
  readPending(false);
}

void CXmlHermesContentHandler::readPending(bool final) {
  if (pending_.empty()) return;
  // A number waits until its element is complete, since "16" may arrive as "1" and "6". Blanks
  // after the closing tag land here too; they hold no digits and leave the value as it is.
  if (kind_ == kFrameRate || kind_ == kAgents) {
    if (!final) {
      if (pending_.size() > kMaxLineLength) pending_.erase(0, pending_.size() - kMaxLineLength);
      return;
    }
    uint32_t value = 0;
    if (readUnsigned(pending_.c_str(), value)) (kind_ == kFrameRate ? frameRate_ : agentCount_) = value;
    pending_.clear();
    return;
  }
  // Complete lines are taken out and the remainder waits: a piece ending in "12" stays until "00"
  // and a line feed make it 1200.
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = pending_.find('\n', start);
    if (end == std::string::npos) break;
    readLine(pending_.substr(start, end - start));
    start = end + 1;
  }
  pending_.erase(0, start);
  if (final) {
    readLine(pending_);
    pending_.clear();
  } else if (pending_.size() > kMaxLineLength) {
    pending_.clear();  // too long to be a record; its rest is dropped with it
  }
}

void CXmlHermesContentHandler::readLine(const std::string& line) {
  if (line.empty() || current_ == nullptr || line.size() > kMaxLineLength) return;
  unsigned long agent = 0;
  long x = 0;
  long y = 0;
  // A tab in the format matches any run of white space, and text after the third number is
  // ignored, so a carriage return at the line's end does not matter.
  if (std::sscanf(line.c_str(), "%lu\t%li\t%li", &agent, &x, &y) != 3) return;
  constexpr long kMin = std::numeric_limits<int32_t>::min();
  constexpr long kMax = std::numeric_limits<int32_t>::max();
  // Values beyond 32 bits are no positions of this format.
  if (agent > std::numeric_limits<uint32_t>::max() || x < kMin || x > kMax || y < kMin || y > kMax) return;
  const TrajectoryRecord record{static_cast<uint32_t>(agent), static_cast<int32_t>(x), static_cast<int32_t>(y)};
  current_->push_back(record);
  minX_ = std::min(minX_, record.x);
  minY_ = std::min(minY_, record.y);
  maxX_ = std::max(maxX_, record.x);
  maxY_ = std::max(maxY_, record.y);
}

void CXmlHermesContentHandler::GetBounds(double& minX, double& minY, double& maxX, double& maxY) const {
  minX = minX_ * kMetresPerCentimetre;
  minY = minY_ * kMetresPerCentimetre;
  maxX = maxX_ * kMetresPerCentimetre;
  maxY = maxY_ * kMetresPerCentimetre;
}

bool ParseHermesXml(const char* data, std::size_t size, CXmlHermesContentHandler& handler) {
  std::size_t offset = 0;
  return parse(handler, nullptr, [&](char* buffer, std::size_t room) {
    const std::size_t n = std::min(room, size - offset);
    if (n > 0) std::memcpy(buffer, data + offset, n);
    offset += n;
    return n;
  });
}

CHermesImportTask::CHermesImportTask() : AsyncTask(0) {}

bool CHermesImportTask::ImportFile(const ZUtils::FilePath& file) {
  const std::string name = ZUtils::WideToFileName(file.GetFullFileName());
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    LogError(L"Importing Hermes file failed: \"%s\" cannot be read (%s).", file.GetFullFileName(),
             ZUtils::Utf8ToWide(std::strerror(errno)));
    return false;
  }
  return parse(handler_, name.c_str(), [&](char* buffer, std::size_t room) {
    // Ending the data while elements are still open leaves the document unfinished, so it is not
    // well-formed and the import gives false.
    if (IsCanceled()) return std::size_t{0};
    in.read(buffer, static_cast<std::streamsize>(room));
    return static_cast<std::size_t>(in.gcount());
  });
}

void CHermesImportTask::Cancel() {
  handler_.SetCancel();
  AsyncTask::Cancel();
}

bool GetNamePrefix(const std::string& name, std::string& prefix) {
  const std::size_t underscore = name.find('_');
  if (underscore == std::string::npos) return false;
  prefix = name.substr(0, underscore);
  return !prefix.empty();
}

// "A_12_x" gives 12; "A_12" and "A__x" give false, as does a middle part that does not start with
// a number.
bool GetNameNumber(const std::string& name, uint32_t& number) {
  const std::size_t first = name.find('_');
  if (first == std::string::npos) return false;
  const std::size_t second = name.find('_', first + 1);
  if (second == std::string::npos || second == first + 1) return false;
  return readUnsigned(name.substr(first + 1, second - first - 1).c_str(), number);
}

}  // namespace zolvan::exchange
