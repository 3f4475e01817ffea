#include "platform/netmodel/network_file.h"

#include "platform/attrbase/value_text.h"

#include "platform/netmodel/layout.h"
#include "platform/netmodel/layout_callbacks.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file_error.h"
#include "platform/netmodel/reference_checks.h"
#include "platform/os/atomic_file.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>

namespace {

constexpr const char* kFileFormatVersion = "1";
constexpr const char* kNetworkRoot = "network";
constexpr const char* kLayoutRoot = "layout";

std::string_view view(const xmlChar* s) { return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view(); }

// The index of the first character that is not white space, or len.
int firstNonBlank(const xmlChar* s, int len) {
  int i = 0;
  while (i < len && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  return i;
}

// Collects libxml2's parse errors with their lines.
struct ParseErrors {
  std::string file;
  std::vector<NetworkFileError> errors;
};

void onXmlError(void* userData, xmlError* error) {
  auto* pe = static_cast<ParseErrors*>(userData);
  std::string msg = error && error->message ? error->message : "malformed XML";
  while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
  pe->errors.emplace_back(pe->file, error ? error->line : 0, "", "well-formed XML: " + msg);
}

// The attributes and child collections of one class by name, built once per
// read, and whether later checks need the line of its objects.
struct ClassIndex {
  std::unordered_map<std::string_view, const CAttributeDesc*> attributes;
  std::unordered_map<std::string_view, const CChildCollectionDesc*> children;
  bool keepsLine = false;
};

// Reads a network or layout file as libxml2 parses it, element by element,
// without building the document tree. Each open element has a frame saying
// what its children are; an element that is in error is skipped with all it
// contains, so each mistake is reported once.
class Reader {
 public:
  enum class Root { Network, Layout };

  Reader(std::string file, Root root, CNetworkBase* net, CLayout* layout)
      : file_(std::move(file)), rootKind_(root), net_(net), layout_(layout) {
    if (net_) {
      for (CAttrObject* s : net_->GetSettingsObjects())
        rootChildren_.emplace(s->GetAttrIFBase().GetElementName(), RootChild{s, nullptr});
      for (const auto& m : net_->GetManagers())
        rootChildren_.emplace(m->GetAttrIF().GetContainerElementName(), RootChild{nullptr, m.get()});
    }
  }

  // Parses the text of the file; throws NetworkFileErrors when it is not
  // well-formed (only those errors then), declares a document type, or when
  // its root is wrong. The format has no document type: with none allowed,
  // no entity can be declared, so nothing is expanded, resolved or fetched.
  void parse(std::string_view text);

  void error(int line, const std::string& attribute, const std::string& expectation) {
    errors_.emplace_back(file_, line, attribute, expectation);
  }
  std::vector<NetworkFileError>& errors() { return errors_; }
  int lineOfObject(const void* obj) const {
    auto it = lines_.find(obj);
    return it == lines_.end() ? 0 : it->second;
  }

 private:
  enum class Kind { Root, Object, Collection, Container, Skip };
  enum class Run { None, Text, CData };
  struct Frame {
    Frame(Kind k, std::string_view e, int l) : kind(k), element(e), line(l) {}
    Kind kind;
    std::string_view element;
    int line;
    void* object = nullptr;  // Object: the object read; Collection: the owner
    const ClassIndex* index = nullptr;
    const CChildCollectionDesc* collection = nullptr;
    CNetObjectManagerBase* manager = nullptr;
    std::unique_ptr<CKeyedNetObject> keyed;  // an object of a container, inserted at its end
    Run run = Run::None;  // the character data since the last child, as one node
    bool runNonBlank = false;
    int runLine = 0;
  };
  struct RootChild {
    CAttrObject* settings;
    CNetObjectManagerBase* manager;
  };

  static Reader* self(void* ctx) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    auto* r = static_cast<Reader*>(ctxt->_private);
    // Entity contents are parsed with a context of their own; what they hold
    // is judged where the reference stands.
    return r && r->ctxt_ == ctxt ? r : nullptr;
  }
  // libxml2 calls back from C: nothing may be thrown through it.
  template <class F>
  static void guarded(void* ctx, F f) {
    Reader* r = self(ctx);
    if (!r || r->failure_) return;
    try {
      f(*r);
    } catch (...) {
      r->failure_ = std::current_exception();
      xmlStopParser(r->ctxt_);
    }
  }
  static void onStart(void* ctx, const xmlChar* name, const xmlChar* prefix, const xmlChar* uri, int,
                      const xmlChar**, int nbAttributes, int, const xmlChar** attributes) {
    guarded(ctx, [&](Reader& r) { r.startElement(view(name), view(prefix), view(uri), nbAttributes, attributes); });
  }
  static void onDocumentType(void* ctx, const xmlChar* name, const xmlChar*, const xmlChar*) {
    guarded(ctx, [&](Reader& r) { r.documentType(view(name)); });
  }
  static void onEnd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    guarded(ctx, [](Reader& r) { r.endElement(); });
  }
  static void onCharacters(void* ctx, const xmlChar* ch, int len) {
    guarded(ctx, [&](Reader& r) { r.characters(Run::Text, ch, len); });
  }
  static void onCData(void* ctx, const xmlChar* ch, int len) {
    guarded(ctx, [&](Reader& r) { r.characters(Run::CData, ch, len); });
  }
  static void onReference(void* ctx, const xmlChar*) {
    guarded(ctx, [](Reader& r) { r.nonElement(r.line()); });
  }
  // Comments and processing instructions are allowed anywhere; they end a
  // run of character data.
  static void onComment(void* ctx, const xmlChar*) {
    guarded(ctx, [](Reader& r) { r.endRun(); });
  }
  static void onProcessingInstruction(void* ctx, const xmlChar*, const xmlChar*) {
    guarded(ctx, [](Reader& r) { r.endRun(); });
  }

  int line() const { return xmlSAX2GetLineNumber(ctxt_); }
  const ClassIndex& indexOf(const CAttributeIFBase& aif);
  void startElement(std::string_view name, std::string_view prefix, std::string_view uri, int nbAttributes,
                    const xmlChar** attributes);
  void startRoot(std::string_view name, std::string_view prefix, std::string_view uri, int nbAttributes,
                 const xmlChar** attributes, int line);
  void documentType(std::string_view name);
  // Whether the attribute stands in no namespace; otherwise reports it.
  bool plainAttribute(const Frame& f, const xmlChar** attribute);
  void readAttributes(Frame& f, int nbAttributes, const xmlChar** attributes);
  void endElement();
  void characters(Run kind, const xmlChar* ch, int len);
  void endRun();
  void nonElement(int line);
  // The value as the attribute holds it; valid until the next call.
  std::string_view attributeValue(const xmlChar* begin, const xmlChar* end);
  void pushObject(void* object, const CAttributeIFBase& aif, std::string_view element, int line, int nbAttributes,
                  const xmlChar** attributes, std::unique_ptr<CKeyedNetObject> keyed = nullptr);
  void skip(std::string_view element, int line) { stack_.push_back(Frame{Kind::Skip, element, line}); }

  std::string file_;
  Root rootKind_;
  CNetworkBase* net_;
  CLayout* layout_;
  xmlParserCtxtPtr ctxt_ = nullptr;
  std::exception_ptr failure_;
  std::vector<Frame> stack_;
  bool sawRoot_ = false;
  std::vector<NetworkFileError> rootErrors_;  // a wrong root or a document type ends the read alone
  std::unordered_map<std::string, RootChild> rootChildren_;
  std::set<std::string, std::less<>> seenRootChildren_;
  std::unordered_map<const CAttributeIFBase*, ClassIndex> indexes_;
  std::vector<NetworkFileError> errors_;
  std::unordered_map<const void*, int> lines_;
  std::string expanded_;
};

const ClassIndex& Reader::indexOf(const CAttributeIFBase& aif) {
  auto [it, added] = indexes_.try_emplace(&aif);
  ClassIndex& index = it->second;
  if (added) {
    // emplace keeps the first of two equal names, as a search from the front
    // would.
    for (const CAttributeDesc& d : aif.GetAttributes()) {
      index.attributes.emplace(d.name, &d);
      if (d.kind == AttrKind::Ref) index.keepsLine = true;
    }
    for (const CChildCollectionDesc& c : aif.GetChildren()) index.children.emplace(c.element, &c);
    if (aif.GetTypeNumber() != 0) index.keepsLine = true;
  }
  return index;
}

std::string_view Reader::attributeValue(const xmlChar* begin, const xmlChar* end) {
  const auto len = static_cast<std::size_t>(end - begin);
  std::string_view raw(reinterpret_cast<const char*>(begin), len);
  if (raw.find('&') == std::string_view::npos) return raw;
  // The parser replaces character references and the predefined entities
  // itself, except that an ampersand stays escaped as "&#38;" for a tree to
  // expand. Without a document type no other entity exists, so that is the
  // only reference left; one pass over the value replaces it.
  constexpr std::string_view kEscapedAmpersand = "&#38;";
  expanded_.clear();
  std::size_t from = 0;
  for (std::size_t at = raw.find(kEscapedAmpersand); at != std::string_view::npos;
       at = raw.find(kEscapedAmpersand, from)) {
    expanded_.append(raw.substr(from, at - from));
    expanded_ += '&';
    from = at + kEscapedAmpersand.size();
  }
  expanded_.append(raw.substr(from));
  return expanded_;
}

std::string qualifiedName(std::string_view prefix, std::string_view name) {
  return prefix.empty() ? std::string(name) : std::string(prefix) + ":" + std::string(name);
}

bool Reader::plainAttribute(const Frame& f, const xmlChar** a) {
  if (!a[1] && !a[2]) return true;
  const std::string name = qualifiedName(view(a[1]), view(a[0]));
  error(f.line, name, "an attribute without namespace on <" + std::string(f.element) + ">, got \"" + name + "\"");
  return false;
}

void Reader::documentType(std::string_view name) {
  rootErrors_.emplace_back(file_, line(), "",
                           "no document type declaration, got <!DOCTYPE " + std::string(name) + ">");
  xmlStopParser(ctxt_);
}

void Reader::readAttributes(Frame& f, int nbAttributes, const xmlChar** attributes) {
  // Five entries per attribute: local name, prefix, namespace, value, value end.
  for (int i = 0; i < nbAttributes; ++i) {
    const xmlChar** a = attributes + 5 * i;
    if (!plainAttribute(f, a)) continue;
    std::string_view name = view(a[0]);
    auto it = f.index->attributes.find(name);
    const CAttributeDesc* d = it == f.index->attributes.end() ? nullptr : it->second;
    if (!d || !d->inFile) {
      error(f.line, std::string(name),
            "an attribute known on <" + std::string(f.element) + ">, got unknown \"" + std::string(name) + "\"");
      continue;
    }
    try {
      d->SetFromText(f.object, attributeValue(a[3], a[4]));
    } catch (const CannotConvertException& e) {
      error(f.line, d->name, e.what());
    }
  }
}

void Reader::pushObject(void* object, const CAttributeIFBase& aif, std::string_view element, int line,
                        int nbAttributes, const xmlChar** attributes, std::unique_ptr<CKeyedNetObject> keyed) {
  Frame f{Kind::Object, element, line};
  f.object = object;
  f.index = &indexOf(aif);
  f.keyed = std::move(keyed);
  if (f.index->keepsLine) lines_[object] = line;
  readAttributes(f, nbAttributes, attributes);
  stack_.push_back(std::move(f));
}

void Reader::startRoot(std::string_view name, std::string_view prefix, std::string_view uri, int nbAttributes,
                       const xmlChar** attributes, int line) {
  sawRoot_ = true;
  const char* expected = rootKind_ == Root::Network ? kNetworkRoot : kLayoutRoot;
  if (name != expected || !prefix.empty() || !uri.empty()) {
    std::string got = "<" + qualifiedName(prefix, name) + ">";
    if (!uri.empty()) got += " in namespace \"" + std::string(uri) + "\"";
    rootErrors_.emplace_back(file_, line, "", std::string("the root element <") + expected + ">, got " + got);
    skip(name, line);
    return;
  }
  // "version" is the file format's; the layout's other root attributes are
  // its own.
  const Frame root{Kind::Root, name, line};
  std::vector<const xmlChar*> rest;
  bool sawVersion = false;
  for (int i = 0; i < nbAttributes; ++i) {
    const xmlChar** a = attributes + 5 * i;
    if (!plainAttribute(root, a)) continue;
    std::string_view attr = view(a[0]);
    if (attr == "version") {
      sawVersion = true;
      std::string_view v = attributeValue(a[3], a[4]);
      if (v != kFileFormatVersion)
        error(line, "version",
              std::string("file format version ") + kFileFormatVersion + ", got \"" + std::string(v) + "\"");
    } else if (rootKind_ == Root::Network) {
      error(line, std::string(attr),
            "an attribute known on <" + std::string(name) + ">, got unknown \"" + std::string(attr) + "\"");
    } else {
      rest.insert(rest.end(), a, a + 5);
    }
  }
  if (!sawVersion) error(line, "version", std::string("file format version ") + kFileFormatVersion + ", got none");
  if (rootKind_ == Root::Layout) {
    pushObject(layout_, CLayout::GetAttrIF(), name, line, static_cast<int>(rest.size() / 5), rest.data());
  } else {
    stack_.push_back(Frame{Kind::Root, name, line});
  }
}

void Reader::startElement(std::string_view name, std::string_view prefix, std::string_view uri, int nbAttributes,
                          const xmlChar** attributes) {
  const int at = line();
  if (stack_.empty()) {
    startRoot(name, prefix, uri, nbAttributes, attributes, at);
    return;
  }
  endRun();
  Frame& parent = stack_.back();
  if (parent.kind == Kind::Skip) {
    skip(name, at);
    return;
  }
  // A prefixed <a:comment> must not pass for <comment>.
  if (!prefix.empty() || !uri.empty()) {
    std::string got = "<" + qualifiedName(prefix, name) + ">";
    if (!uri.empty()) got += " in namespace \"" + std::string(uri) + "\"";
    error(at, "", "an element without namespace inside <" + std::string(parent.element) + ">, got " + got);
    skip(name, at);
    return;
  }
  switch (parent.kind) {
    case Kind::Skip:
      return;
    case Kind::Root: {
      if (!seenRootChildren_.insert(std::string(name)).second) {
        error(at, "", "<" + std::string(name) + "> only once");
        skip(name, at);
        return;
      }
      auto it = rootChildren_.find(std::string(name));
      if (it == rootChildren_.end()) {
        error(at, "", "an element known inside <" + std::string(parent.element) + ">, got unknown <" + std::string(name) + ">");
        skip(name, at);
      } else if (it->second.settings) {
        CAttrObject* s = it->second.settings;
        pushObject(s, s->GetAttrIFBase(), name, at, nbAttributes, attributes);
      } else {
        Frame f{Kind::Container, name, at};
        f.manager = it->second.manager;
        stack_.push_back(std::move(f));
      }
      return;
    }
    case Kind::Object: {
      auto it = parent.index->children.find(name);
      if (it == parent.index->children.end()) {
        error(at, "",
              "an element known inside <" + std::string(parent.element) + ">, got unknown <" + std::string(name) + ">");
        skip(name, at);
        return;
      }
      Frame f{Kind::Collection, name, at};
      f.object = parent.object;
      f.collection = it->second;
      stack_.push_back(std::move(f));
      return;
    }
    case Kind::Collection: {
      const CChildCollectionDesc& cd = *parent.collection;
      if (name != cd.itemElement) {
        error(at, "", "only <" + cd.itemElement + "> inside <" + cd.element + ">");
        skip(name, at);
        return;
      }
      void* item = cd.append(parent.object);
      pushObject(item, cd.itemIF(), name, at, nbAttributes, attributes);
      return;
    }
    case Kind::Container: {
      const CAttributeIFBase& aif = parent.manager->GetAttrIF();
      if (name != aif.GetElementName()) {
        error(at, "", "only <" + aif.GetElementName() + "> inside <" + aif.GetContainerElementName() + ">");
        skip(name, at);
        return;
      }
      std::unique_ptr<CKeyedNetObject> obj = parent.manager->NewBase();
      obj->no = 0;
      CKeyedNetObject* raw = obj.get();
      pushObject(raw, aif, name, at, nbAttributes, attributes, std::move(obj));
      return;
    }
  }
}

void Reader::endElement() {
  if (stack_.empty()) return;
  endRun();
  Frame f = std::move(stack_.back());
  stack_.pop_back();
  if (!f.keyed) return;
  // An object of a container is complete: it needs a number of its own.
  CNetObjectManagerBase& m = *stack_.back().manager;
  const std::string& element = m.GetAttrIF().GetElementName();
  if (f.keyed->no == 0)
    error(f.line, "no", "a number from 1 for each <" + element + ">");
  else if (m.FindBase(f.keyed->no))
    error(f.line, "no", "a number not used by another " + element + ", got " + std::to_string(f.keyed->no));
  else
    m.InsertBase(std::move(f.keyed));
}

void Reader::characters(Run kind, const xmlChar* ch, int len) {
  if (stack_.empty()) return;
  Frame& f = stack_.back();
  if (f.run != kind) {
    endRun();
    f.run = kind;
    f.runNonBlank = false;
  }
  if (f.runNonBlank) return;
  const int first = firstNonBlank(ch, len);
  if (first == len) return;
  // The parser stands just behind these characters: count back to the line
  // where the first of them that is not blank stands.
  f.runNonBlank = true;
  f.runLine = line() - static_cast<int>(std::count(ch + first, ch + len, '\n'));
}

void Reader::endRun() {
  if (stack_.empty()) return;
  Frame& f = stack_.back();
  if (f.run != Run::None && f.runNonBlank) nonElement(f.runLine);
  f.run = Run::None;
  f.runNonBlank = false;
}

// Text or an entity reference where only elements may stand.
void Reader::nonElement(int at) {
  if (stack_.empty()) return;
  const Frame& f = stack_.back();
  switch (f.kind) {
    case Kind::Skip:
      return;
    case Kind::Root:
    case Kind::Object:
      error(at, "", "only elements inside <" + std::string(f.element) + ">");
      return;
    case Kind::Collection:
      error(at, "", "only <" + f.collection->itemElement + "> inside <" + f.collection->element + ">");
      return;
    case Kind::Container: {
      const CAttributeIFBase& aif = f.manager->GetAttrIF();
      error(at, "", "only <" + aif.GetElementName() + "> inside <" + aif.GetContainerElementName() + ">");
      return;
    }
  }
}

void Reader::parse(std::string_view text) {
  ParseErrors pe{file_, {}};
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw NetworkFileErrors({NetworkFileError(file_, 0, "", "a file smaller than 2 GB")});
  // The parser makes no context for no text: said as what it is.
  if (text.empty()) throw NetworkFileErrors({NetworkFileError(file_, 0, "", "a network file, got an empty file")});
  xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(text.data(), static_cast<int>(text.size()));
  if (!ctxt) throw NetworkFileErrors({NetworkFileError(file_, 0, "", "memory for the XML parser")});
  // Elements and character data come here and build no tree; a document
  // type ends the read where it stands.
  xmlSAXHandler& h = *ctxt->sax;
  xmlSAXVersion(&h, 2);
  h.startElementNs = onStart;
  h.endElementNs = onEnd;
  h.characters = onCharacters;
  h.ignorableWhitespace = onCharacters;
  h.cdataBlock = onCData;
  h.reference = onReference;
  h.comment = onComment;
  h.processingInstruction = onProcessingInstruction;
  h.internalSubset = onDocumentType;
  h.externalSubset = nullptr;
  h.entityDecl = nullptr;
  h.resolveEntity = nullptr;
  h.warning = nullptr;
  h.error = nullptr;
  h.fatalError = nullptr;
  ctxt->_private = this;
  ctxt->linenumbers = 1;
  ctxt_ = ctxt;
  // The handler is per thread in libxml2; set it around this parse only.
  xmlSetStructuredErrorFunc(&pe, onXmlError);
  xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlParseDocument(ctxt);
  const bool wellFormed = ctxt->wellFormed != 0;
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
  ctxt->myDoc = nullptr;
  xmlFreeParserCtxt(ctxt);
  ctxt_ = nullptr;
  stack_.clear();
  if (failure_) std::rethrow_exception(failure_);
  if (!rootErrors_.empty() && !sawRoot_) throw NetworkFileErrors(std::move(rootErrors_));
  if (!wellFormed || !pe.errors.empty()) {
    if (pe.errors.empty()) pe.errors.emplace_back(file_, 0, "", "well-formed XML");
    throw NetworkFileErrors(std::move(pe.errors));
  }
  if (!sawRoot_)
    rootErrors_.emplace_back(file_, 0, "",
                             std::string("the root element <") +
                                 (rootKind_ == Root::Network ? kNetworkRoot : kLayoutRoot) + ">, got <>");
  if (!rootErrors_.empty()) throw NetworkFileErrors(std::move(rootErrors_));
}

// The whole file as it is on disk; one error that says why when it cannot
// be read.
std::string readWholeFile(const std::string& path) {
  auto refuse = [&](const std::string& expectation) {
    return NetworkFileErrors({NetworkFileError(path, 0, "", expectation)});
  };
  // Without blocking: opening a named pipe would wait for a writer forever,
  // and the check below refuses it anyway.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) throw refuse("an existing file");
    throw refuse(std::string("a readable file, got \"") + std::strerror(error) + "\"");
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool directory = S_ISDIR(st.st_mode);
    ::close(fd);
    throw refuse(directory ? "a file, got a directory" : "a regular file");
  }
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      throw refuse(std::string("a readable file, got \"") + std::strerror(error) + "\"");
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// Writes the XML text into a buffer of fixed size that goes to the file
// whenever it is full, so that writing takes time in proportion to the file
// and touches no more memory than the buffer. Each element stands on its
// own line, indented by two blanks per level; one without children is
// closed in its start tag. The target is replaced only by a complete file
// (finish); a writer destroyed before, by an error, leaves it as it was.
class Writer {
 public:
  explicit Writer(const std::string& path) : path_(path), file_(path) {
    check(file_.Open());
    out_.reserve(kBufferBytes + kBufferBytes / 4);
    out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  }

  void start(std::string_view element) {
    closeStartTag();
    indent();
    out_ += '<';
    out_ += element;
    open_.emplace_back(element);
    startTagOpen_ = true;
  }
  void end() {
    if (startTagOpen_) {
      open_.pop_back();
      out_ += "/>\n";
      startTagOpen_ = false;
      if (out_.size() >= kBufferBytes) flush();
      return;
    }
    std::string element = std::move(open_.back());
    open_.pop_back();
    indent();
    out_ += "</";
    out_ += element;
    out_ += ">\n";
    if (out_.size() >= kBufferBytes) flush();
  }
  void attribute(const std::string& name, std::string_view value) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    if (!appendEscaped(value))
      throw NetworkFileError(path_, 0, name,
                             std::string(AttrText::kFileTextExpectation) + " on " +
                                 (labels_.empty() ? "<" + open_.back() + ">" : labels_.back()));
    out_ += '"';
  }
  // The attributes and children of obj; the caller opened the element.
  void objectBody(const void* obj, const CAttributeIFBase& aif) {
    // The object as a message names it: its element and number, inside the
    // object that owns it ("<link no="5"> <lane no="2">").
    std::string label = "<" + open_.back();
    if (const CAttributeDesc* number = aif.Find("no")) label += " no=\"" + number->toText(obj) + "\"";
    label += ">";
    labels_.push_back(labels_.empty() ? label : labels_.back() + " " + label);
    for (const CAttributeDesc& d : aif.GetAttributes())
      if (d.inFile) attribute(d.name, d.toText(obj));
    for (const CChildCollectionDesc& c : aif.GetChildren()) {
      std::size_t n = c.count(obj);
      if (n == 0) continue;
      start(c.element);
      for (std::size_t i = 0; i < n; ++i) {
        start(c.itemElement);
        objectBody(c.cat(obj, i), c.itemIF());
        end();
      }
      end();
    }
    labels_.pop_back();
  }
  void finish() {
    flush();
    check(file_.Commit());
  }

 private:
  static constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

  void flush() {
    check(file_.Write(out_));
    out_.clear();
  }
  void check(const std::string& problem) {
    if (!problem.empty())
      throw NetworkFileError(path_, 0, "", "a file that can be written, got \"" + problem + "\"");
  }
  void closeStartTag() {
    if (!startTagOpen_) return;
    out_ += ">\n";
    startTagOpen_ = false;
  }
  void indent() { out_.append(2 * open_.size(), ' '); }
  // Escapes markup and the blanks that attribute value normalisation would
  // turn into spaces; false when the value holds what XML 1.0 cannot carry
  // (a control character or a byte sequence that is not UTF-8), which would
  // make a file that cannot be read back.
  bool appendEscaped(std::string_view value) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      const auto c = static_cast<unsigned char>(value[i]);
      switch (c) {
        case '&': out_ += "&amp;"; continue;
        case '<': out_ += "&lt;"; continue;
        case '>': out_ += "&gt;"; continue;
        case '"': out_ += "&quot;"; continue;
        case '\t': out_ += "&#9;"; continue;
        case '\n': out_ += "&#10;"; continue;
        case '\r': out_ += "&#13;"; continue;
        default: break;
      }
      if (c < 0x20) return false;
      if (c < 0x80) {
        out_ += static_cast<char>(c);
        continue;
      }
      const std::size_t n = AttrText::FileCharLength(value.substr(i));
      if (n == 0) return false;
      out_.append(value.substr(i, n));
      i += n - 1;
    }
    return true;
  }
  const std::string& path_;
  ZOs::AtomicFile file_;
  std::string out_;
  std::vector<std::string> open_;
  std::vector<std::string> labels_;  // objects being written, outermost first
  bool startTagOpen_ = false;
};

}  // namespace

NetworkFileError::NetworkFileError(std::string file, int line, std::string attribute, std::string expectation)
    : std::runtime_error(file + ":" + std::to_string(line) + ": " + AttributeProblemText(attribute, expectation)),
      file_(std::move(file)),
      line_(line),
      attribute_(std::move(attribute)),
      expectation_(std::move(expectation)) {}

namespace {
std::string joinErrors(const std::vector<NetworkFileError>& errors) {
  std::string s;
  for (const NetworkFileError& e : errors) {
    if (!s.empty()) s += '\n';
    s += e.what();
  }
  return s;
}
}  // namespace

NetworkFileErrors::NetworkFileErrors(std::vector<NetworkFileError> errors)
    : std::runtime_error(joinErrors(errors)), errors_(std::move(errors)) {}

void ReadNetworkFile(const std::string& path, CNetworkBase& net) { ReadNetworkText(path, readWholeFile(path), net); }

void ReadNetworkText(const std::string& name, std::string_view text, CNetworkBase& net) {
  Reader r(name, Reader::Root::Network, &net, nullptr);
  r.parse(text);

  net.ResolveReferences([&](void* holder, CNetObjectBase&, const CAttributeDesc& d) {
    r.error(r.lineOfObject(holder), d.name, ExpectedExistingObject(net, d.refTypeNumber, d.refKey(holder)));
  });
  if (r.errors().empty()) {
    for (const auto& m : net.GetManagers()) {
      m->ForEach([&](CKeyedNetObject& o) {
        // Items report at their own line.
        CheckObjectConsistency(o, [&](const void* item, const std::string& attr, const std::string& problem) {
          r.error(r.lineOfObject(item), attr, problem);
        });
      });
    }
  }
  if (!r.errors().empty()) throw NetworkFileErrors(std::move(r.errors()));
}

std::vector<NetworkFileError> UnreadableObjects(const CNetworkBase& net, const std::string& path) {
  std::vector<NetworkFileError> errors;
  for (const auto& m : net.GetManagers()) {
    m->ForEach([&](CKeyedNetObject& o) {
      const std::string owner = o.GetAttrIFBase().GetElementName() + " " + o.GetKeyString();
      ForEachReference(o, [&](void* holder, CNetObjectBase&, const CAttributeDesc& d) {
        const uint32_t key = d.refKey(holder);
        if (key != 0 && !net.FindObject(d.refTypeNumber, key))
          errors.emplace_back(path, 0, d.name, ExpectedExistingObject(net, d.refTypeNumber, key) + " (" + owner + ")");
      });
      CheckObjectConsistency(o, [&](const void*, const std::string& attribute, const std::string& problem) {
        errors.emplace_back(path, 0, attribute, problem + " (" + owner + ")");
      });
    });
  }
  return errors;
}

void WriteNetworkFile(const CNetworkBase& net, const std::string& path) {
  // Checked before the file is touched: what cannot be read back is not
  // written, and the file there keeps the user's last readable network.
  if (std::vector<NetworkFileError> errors = UnreadableObjects(net, path); !errors.empty())
    throw NetworkFileErrors(std::move(errors));
  Writer w(path);
  w.start(kNetworkRoot);
  w.attribute("version", kFileFormatVersion);
  for (CAttrObject* s : net.GetSettingsObjects()) {
    w.start(s->GetAttrIFBase().GetElementName());
    w.objectBody(s, s->GetAttrIFBase());
    w.end();
  }
  for (const auto& m : net.GetManagers()) {
    if (m->Size() == 0) continue;
    const CAttributeIFBase& aif = m->GetAttrIF();
    w.start(aif.GetContainerElementName());
    m->ForEach([&](CKeyedNetObject& o) {
      w.start(aif.GetElementName());
      w.objectBody(&o, aif);
      w.end();
    });
    w.end();
  }
  w.end();
  w.finish();
}

bool NetworksEqual(const CNetworkBase& a, const CNetworkBase& b, std::string* difference) {
  std::string where;
  auto sa = a.GetSettingsObjects(), sb = b.GetSettingsObjects();
  for (std::size_t i = 0; i < sa.size(); ++i) {
    const CAttributeIFBase& aif = sa[i]->GetAttrIFBase();
    if (!aif.Equal(sa[i], sb[i], &where)) {
      if (difference) *difference = aif.GetElementName() + ": " + where;
      return false;
    }
  }
  const auto& ma = a.GetManagers();
  const auto& mb = b.GetManagers();
  for (std::size_t i = 0; i < ma.size(); ++i) {
    const CAttributeIFBase& aif = ma[i]->GetAttrIF();
    if (ma[i]->Size() != mb[i]->Size()) {
      if (difference) *difference = aif.GetContainerElementName() + ": count " + std::to_string(ma[i]->Size()) + " / " +
                                    std::to_string(mb[i]->Size());
      return false;
    }
    bool same = true;
    ma[i]->ForEach([&](CKeyedNetObject& o) {
      if (!same) return;
      CKeyedNetObject* other = mb[i]->FindBase(o.GetNo());
      if (!other) {
        same = false;
        if (difference) *difference = aif.GetElementName() + " " + std::to_string(o.GetNo()) + ": missing";
      } else if (!aif.Equal(&o, other, &where)) {
        same = false;
        if (difference) *difference = aif.GetElementName() + " " + std::to_string(o.GetNo()) + ": " + where;
      }
    });
    if (!same) return false;
  }
  return true;
}

void ReadLayoutFile(const std::string& path, CLayout& layout) { ReadLayoutText(path, readWholeFile(path), layout); }

void ReadLayoutText(const std::string& name, std::string_view text, CLayout& layout) {
  CLayout fresh;
  Reader r(name, Reader::Root::Layout, nullptr, &fresh);
  r.parse(text);
  if (!r.errors().empty()) throw NetworkFileErrors(std::move(r.errors()));
  layout.currentView = fresh.currentView;
  layout.views = fresh.views;
  layout.listLayouts = fresh.listLayouts;
  // A network editor layout read shows the default attributes in its
  // editor's sidebar: the file keeps no sidebar settings.
  if (const ILayoutCallbackHandler* callbacks = ILayoutCallbackHandler::Get())
    for (CViewSettings& view : layout.views) callbacks->EnableDefaultAttributes(view);
}

void WriteLayoutFile(const CLayout& layout, const std::string& path) {
  Writer w(path);
  w.start(kLayoutRoot);
  w.attribute("version", kFileFormatVersion);
  w.objectBody(&layout, CLayout::GetAttrIF());
  w.end();
  w.finish();
}
