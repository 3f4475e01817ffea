/*
 * Maps pairs of value codes to factories in one process-wide table and builds a new converter for
 * each request. Registering, requesting and testing a pair each lock the table and first fill in
 * the text conversions for bool, int32_t, uint32_t and double, so no start-up call is needed.
 * UnregisterAll empties the table and re-arms that filling step. Built-in converters carry their
 * own function and format, so those already handed out keep working after it.
 */
#include "platform/attrbase/conversion_registry.h"

#include "platform/attrbase/value_text.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace {

using Key = std::pair<int32_t, int32_t>;

struct Registry {
  std::mutex mutex;
  std::map<Key, CConversionRegistry::Factory> factories;
  bool builtinsRegistered = false;
};

Registry& registry() {
  static Registry r;
  return r;
}

class FunctionConverter final : public CConverter {
 public:
  explicit FunctionConverter(std::function<void(const CDynAny&, CDynAny&)> f) : f_(std::move(f)) {}
  void Convert(const CDynAny& in, CDynAny& out) const override {
    // Clearing first leaves out empty when a text fails to parse. in and out must be different
    // objects, or the input is gone before f_ reads it.
    out.Clear();
    f_(in, out);
  }

 private:
  std::function<void(const CDynAny&, CDynAny&)> f_;
};

std::string formatDouble(double v, const CStringFormat& format) {
  // For 3.14159, 2 decimals give "3.14", while -1 gives the shortest text that reads back as the
  // same value.
  if (format.GetDecimals() < 0) return AttrText::FormatDouble(v);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", format.GetDecimals(), v);
  return buf;
}

template <class V, class ToText, class FromText>
void registerTextPair(std::map<Key, CConversionRegistry::Factory>& f, ToText toText, FromText fromText) {
  const int32_t code = ValueCodeOf<V>();
  const int32_t text = ValueCodeOf<std::string>();
  // The format is captured by value because the converter outlives the reference, which may be to
  // a temporary made in GetConverter. For int32_t the two pairs are {16, 60} and {60, 16}.
  f[{code, text}] = [toText](void*, const CStringFormat& format) -> CConverter* {
    return new FunctionConverter([toText, format](const CDynAny& in, CDynAny& out) { out.Set(toText(in.Get<V>(), format)); });
  };
  f[{text, code}] = [fromText](void*, const CStringFormat&) -> CConverter* {
    return new FunctionConverter([fromText](const CDynAny& in, CDynAny& out) { out.Set(fromText(in.Get<std::string>())); });
  };
}

// The caller must hold r.mutex, since neither the flag nor the map is guarded here.
void registerBuiltins(Registry& r) {
  if (r.builtinsRegistered) return;
  r.builtinsRegistered = true;
  registerTextPair<bool>(
      r.factories, [](bool v, const CStringFormat&) { return AttrText::FormatBool(v); },
      [](const std::string& s) { return AttrText::ParseBool(s); });
  registerTextPair<int32_t>(
      r.factories, [](int32_t v, const CStringFormat&) { return AttrText::FormatInt(v); },
      [](const std::string& s) { return AttrText::ParseInt32(s); });
  registerTextPair<uint32_t>(
      r.factories, [](uint32_t v, const CStringFormat&) { return AttrText::FormatInt(v); },
      [](const std::string& s) { return AttrText::ParseUInt32(s); });
  registerTextPair<double>(
      r.factories, [](double v, const CStringFormat& f) { return formatDouble(v, f); },
      [](const std::string& s) { return AttrText::ParseDouble(s); });
}

}  // namespace

void CConversionRegistry::Register(int32_t fromCode, int32_t toCode, Factory factory) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Built-ins go in first so that a caller's factory for the same pair replaces the built-in one
  // instead of being overwritten later.
  registerBuiltins(r);
  r.factories[{fromCode, toCode}] = std::move(factory);
}

CConverter* CConversionRegistry::GetConverter(int32_t fromCode, int32_t toCode, void* root, const void*,
                                              const CStringFormat* format) {
  Factory factory;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    registerBuiltins(r);
    auto it = r.factories.find({fromCode, toCode});
    if (it == r.factories.end())
      throw CannotConvertException("a conversion from value code " + std::to_string(fromCode) + " to " +
                                   std::to_string(toCode) + ", but none is registered");
    // The factory is copied out and run after the lock is released, so it may itself use the
    // registry without deadlocking on the non-recursive mutex.
    factory = it->second;
  }
  return factory(root, format ? *format : CStringFormat());
}

bool CConversionRegistry::HasConverter(int32_t fromCode, int32_t toCode) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  registerBuiltins(r);
  return r.factories.count({fromCode, toCode}) != 0;
}

void CConversionRegistry::UnregisterAll() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.factories.clear();
  r.builtinsRegistered = false;
}
