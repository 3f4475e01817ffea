#include "platform/netmodel/network_file.h"

#include "platform/netmodel/layout.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file_error.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <unistd.h>

namespace {

constexpr const char* kFileFormatVersion = "1";
constexpr const char* kNetworkRoot = "network";
constexpr const char* kLayoutRoot = "layout";

std::string toStr(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : std::string(); }
const xmlChar* x(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
int lineOf(const xmlNode* n) { return static_cast<int>(xmlGetLineNo(const_cast<xmlNode*>(n))); }

std::string attrValue(xmlAttr* a) {
  xmlChar* v = xmlNodeListGetString(a->doc, a->children, 1);
  std::string s = toStr(v);
  xmlFree(v);
  return s;
}

bool isBlank(const xmlNode* n) {
  if (n->type == XML_COMMENT_NODE || n->type == XML_PI_NODE) return true;
  if (n->type != XML_TEXT_NODE && n->type != XML_CDATA_SECTION_NODE) return false;
  for (const xmlChar* c = n->content; c && *c; ++c)
    if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r') return false;
  return true;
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

// Parses the file; throws NetworkFileErrors when it is missing or malformed.
// Never resolves external entities or fetches anything from the network.
std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> parse(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    throw NetworkFileErrors({NetworkFileError(path, 0, "", "an existing file")});
  ParseErrors pe{path, {}};
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) throw NetworkFileErrors({NetworkFileError(path, 0, "", "memory for the XML parser")});
  // The handler is per thread in libxml2; set it around this parse only.
  xmlSetStructuredErrorFunc(&pe, onXmlError);
  xmlDoc* doc = xmlCtxtReadFile(ctxt, path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  xmlFreeParserCtxt(ctxt);
  if (!doc || !pe.errors.empty()) {
    if (doc) xmlFreeDoc(doc);
    if (pe.errors.empty()) pe.errors.emplace_back(path, 0, "", "well-formed XML");
    throw NetworkFileErrors(std::move(pe.errors));
  }
  return {doc, xmlFreeDoc};
}

class Reader {
 public:
  explicit Reader(std::string file) : file_(std::move(file)) {}

  void error(const xmlNode* n, const std::string& attribute, const std::string& expectation) {
    errors_.emplace_back(file_, n ? lineOf(n) : 0, attribute, expectation);
  }
  void error(int line, const std::string& attribute, const std::string& expectation) {
    errors_.emplace_back(file_, line, attribute, expectation);
  }
  std::vector<NetworkFileError>& errors() { return errors_; }

  // Reads the attributes and owned children of one element into obj.
  void readObject(void* obj, const CAttributeIFBase& aif, xmlNode* node) {
    lines_[obj] = lineOf(node);
    const std::string element = toStr(node->name);
    for (xmlAttr* a = node->properties; a; a = a->next) {
      std::string name = toStr(a->name);
      const CAttributeDesc* d = aif.Find(name);
      if (!d || !d->inFile) {
        error(node, name, "an attribute known on <" + element + ">, got unknown \"" + name + "\"");
        continue;
      }
      try {
        d->SetFromText(obj, attrValue(a));
      } catch (const CannotConvertException& e) {
        error(node, name, e.what());
      }
    }
    for (xmlNode* c = node->children; c; c = c->next) {
      if (isBlank(c)) continue;
      if (c->type != XML_ELEMENT_NODE) {
        error(c, "", "only elements inside <" + element + ">");
        continue;
      }
      std::string childName = toStr(c->name);
      const CChildCollectionDesc* cd = aif.FindChildren(childName);
      if (!cd) {
        error(c, "", "an element known inside <" + element + ">, got unknown <" + childName + ">");
        continue;
      }
      readItems(obj, *cd, c);
    }
  }

  int lineOfObject(const void* obj) const {
    auto it = lines_.find(obj);
    return it == lines_.end() ? 0 : it->second;
  }

 private:
  void readItems(void* owner, const CChildCollectionDesc& cd, xmlNode* container) {
    for (xmlNode* item = container->children; item; item = item->next) {
      if (isBlank(item)) continue;
      if (item->type != XML_ELEMENT_NODE || toStr(item->name) != cd.itemElement) {
        error(item, "", "only <" + cd.itemElement + "> inside <" + cd.element + ">");
        continue;
      }
      void* child = cd.append(owner);
      readObject(child, cd.itemIF(), item);
    }
  }

  std::string file_;
  std::vector<NetworkFileError> errors_;
  std::map<const void*, int> lines_;
};

// Owned items that are network objects (routes, signal groups ...) check
// themselves, so that a problem is reported at the item's own line.
void checkOwnedItems(Reader& r, void* holder, const CAttributeIFBase& aif) {
  for (const CChildCollectionDesc& c : aif.GetChildren()) {
    const CAttributeIFBase& itemIF = c.itemIF();
    const std::size_t n = c.count(holder);
    for (std::size_t i = 0; i < n; ++i) {
      void* item = c.at(holder, i);
      if (itemIF.GetTypeNumber() != 0) {
        const auto* object = static_cast<CNetObjectBase*>(static_cast<CAttrObject*>(item));
        for (const auto& [attr, problem] : object->CheckConsistency()) r.error(r.lineOfObject(item), attr, problem);
      }
      checkOwnedItems(r, item, itemIF);
    }
  }
}

void readContainer(Reader& r, CNetObjectManagerBase& m, xmlNode* container) {
  const CAttributeIFBase& aif = m.GetAttrIF();
  for (xmlNode* n = container->children; n; n = n->next) {
    if (isBlank(n)) continue;
    if (n->type != XML_ELEMENT_NODE || toStr(n->name) != aif.GetElementName()) {
      r.error(n, "", "only <" + aif.GetElementName() + "> inside <" + aif.GetContainerElementName() + ">");
      continue;
    }
    std::unique_ptr<CKeyedNetObject> obj = m.NewBase();
    obj->no = 0;
    r.readObject(obj.get(), aif, n);
    if (obj->no == 0) {
      r.error(n, "no", "a number from 1 for each <" + aif.GetElementName() + ">");
      continue;
    }
    if (m.FindBase(obj->no)) {
      r.error(n, "no", "a number not used by another " + aif.GetElementName() + ", got " + std::to_string(obj->no));
      continue;
    }
    m.InsertBase(std::move(obj));
  }
}

// Temporary file next to the target, renamed over it when complete.
void writeAtomically(const std::string& path, const std::string& content) {
  namespace fs = std::filesystem;
  fs::path target(path);
  fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::string tmpl = (dir / ("." + target.filename().string() + ".tmpXXXXXX")).string();
  int fd = mkstemp(tmpl.data());
  if (fd < 0) throw NetworkFileError(path, 0, "", std::string("a writable folder: ") + std::strerror(errno));
  auto fail = [&](const char* what) {
    int err = errno;
    ::close(fd);
    ::unlink(tmpl.c_str());
    throw NetworkFileError(path, 0, "", std::string(what) + std::strerror(err));
  };
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("room to write the file: ");
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) fail("the file written to disk: ");
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmpl.c_str());
    throw NetworkFileError(path, 0, "", std::string("the file written to disk: ") + std::strerror(err));
  }
  if (std::rename(tmpl.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmpl.c_str());
    throw NetworkFileError(path, 0, "", std::string("a replaceable target file: ") + std::strerror(err));
  }
}

class Writer {
 public:
  Writer() : buf_(xmlBufferCreate()), w_(buf_ ? xmlNewTextWriterMemory(buf_, 0) : nullptr) {
    if (!w_) throw std::runtime_error("cannot create the XML writer");
    xmlTextWriterSetIndent(w_, 1);
    xmlTextWriterSetIndentString(w_, x("  "));
    xmlTextWriterStartDocument(w_, nullptr, "UTF-8", nullptr);
  }
  ~Writer() {
    if (w_) xmlFreeTextWriter(w_);
    if (buf_) xmlBufferFree(buf_);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void start(const std::string& element) { check(xmlTextWriterStartElement(w_, x(element.c_str()))); }
  void end() { check(xmlTextWriterEndElement(w_)); }
  void attribute(const std::string& name, const std::string& value) {
    check(xmlTextWriterWriteAttribute(w_, x(name.c_str()), x(value.c_str())));
  }
  // The attributes and children of obj; the caller opened the element.
  void objectBody(const void* obj, const CAttributeIFBase& aif) {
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
  }
  std::string finish() {
    check(xmlTextWriterEndDocument(w_));
    xmlTextWriterFlush(w_);
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buf_)), xmlBufferLength(buf_));
  }

 private:
  static void check(int rc) {
    if (rc < 0) throw std::runtime_error("the XML writer failed");
  }
  xmlBufferPtr buf_;
  xmlTextWriterPtr w_;
};

void checkRootAttributes(Reader& r, xmlNode* root) {
  for (xmlAttr* a = root->properties; a; a = a->next) {
    std::string name = toStr(a->name);
    if (name != "version") {
      r.error(root, name, "an attribute known on <" + toStr(root->name) + ">, got unknown \"" + name + "\"");
    } else if (attrValue(a) != kFileFormatVersion) {
      r.error(root, name, std::string("file format version ") + kFileFormatVersion + ", got \"" + attrValue(a) + "\"");
    }
  }
}

xmlNode* checkedRoot(Reader& r, xmlDoc* doc, const char* rootName) {
  xmlNode* root = xmlDocGetRootElement(doc);
  if (!root || toStr(root->name) != rootName) {
    r.error(root, "", std::string("the root element <") + rootName + ">, got <" + (root ? toStr(root->name) : "") + ">");
    throw NetworkFileErrors(std::move(r.errors()));
  }
  checkRootAttributes(r, root);
  return root;
}

}  // namespace

NetworkFileError::NetworkFileError(std::string file, int line, std::string attribute, std::string expectation)
    : std::runtime_error(file + ":" + std::to_string(line) + ": " +
                         (attribute.empty() ? std::string() : "attribute \"" + attribute + "\": ") + "expected " +
                         expectation),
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

void ReadNetworkFile(const std::string& path, CNetworkBase& net) {
  auto doc = parse(path);
  Reader r(path);
  xmlNode* root = checkedRoot(r, doc.get(), kNetworkRoot);

  std::set<std::string> seen;
  for (xmlNode* n = root->children; n; n = n->next) {
    if (isBlank(n)) continue;
    if (n->type != XML_ELEMENT_NODE) {
      r.error(n, "", "only elements inside <network>");
      continue;
    }
    std::string name = toStr(n->name);
    if (!seen.insert(name).second) {
      r.error(n, "", "<" + name + "> only once");
      continue;
    }
    bool handled = false;
    for (CAttrObject* s : net.GetSettingsObjects()) {
      if (s->GetAttrIFBase().GetElementName() == name) {
        r.readObject(s, s->GetAttrIFBase(), n);
        handled = true;
      }
    }
    for (const auto& m : net.GetManagers()) {
      if (m->GetAttrIF().GetContainerElementName() == name) {
        readContainer(r, *m, n);
        handled = true;
      }
    }
    if (!handled) r.error(n, "", "an element known inside <network>, got unknown <" + name + ">");
  }

  net.ResolveReferences([&](void* holder, CNetObjectBase&, const CAttributeDesc& d) {
    r.error(r.lineOfObject(holder), d.name,
            "an existing " + std::string(NetObjectTypeName(d.refTypeNumber)) + ", got " + std::to_string(d.refKey(holder)));
  });
  if (r.errors().empty()) {
    for (const auto& m : net.GetManagers()) {
      m->ForEach([&](CKeyedNetObject& o) {
        for (const auto& [attr, problem] : o.CheckConsistency()) r.error(r.lineOfObject(&o), attr, problem);
        checkOwnedItems(r, &o, o.GetAttrIFBase());
      });
    }
  }
  if (!r.errors().empty()) throw NetworkFileErrors(std::move(r.errors()));
}

void WriteNetworkFile(const CNetworkBase& net, const std::string& path) {
  std::string content;
  {
    Writer w;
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
    content = w.finish();
  }
  writeAtomically(path, content);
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

void ReadLayoutFile(const std::string& path, CLayout& layout) {
  auto doc = parse(path);
  Reader r(path);
  xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!root || toStr(root->name) != kLayoutRoot) {
    r.error(root, "", std::string("the root element <") + kLayoutRoot + ">, got <" + (root ? toStr(root->name) : "") + ">");
    throw NetworkFileErrors(std::move(r.errors()));
  }
  CLayout fresh;
  // The root's own attributes are the layout's; "version" is the format's.
  xmlAttr* version = xmlHasProp(root, x("version"));
  if (version) {
    if (attrValue(version) != kFileFormatVersion)
      r.error(root, "version", std::string("file format version ") + kFileFormatVersion + ", got \"" + attrValue(version) + "\"");
    xmlRemoveProp(version);
  }
  r.readObject(&fresh, CLayout::GetAttrIF(), root);
  if (!r.errors().empty()) throw NetworkFileErrors(std::move(r.errors()));
  layout.currentView = fresh.currentView;
  layout.views = fresh.views;
}

void WriteLayoutFile(const CLayout& layout, const std::string& path) {
  std::string content;
  {
    Writer w;
    w.start(kLayoutRoot);
    w.attribute("version", kFileFormatVersion);
    w.objectBody(&layout, CLayout::GetAttrIF());
    w.end();
    content = w.finish();
  }
  writeAtomically(path, content);
}
