/*
 * Checks, writes, undoes and describes a change of one attribute on a list of objects. Index i
 * ties everything together: the object, its refusal reason and its entries in the value vectors
 * passed in belong to one row. CheckCmdBasics turns refusal reasons and other problems into
 * messages, which ReportSingleRowCheckResults logs. DoInternally writes without checking again, so
 * the check has to come first.
 */
#include "core/one_attr_cmd.h"

#include "platform/attrbase/conversion_registry.h"
#include "platform/msgbus/message_bus.h"
#include "platform/netfoundation/orvane_critical_exception.h"
#include "platform/netmodel/reference_checks.h"
#include "platform/zutils/text_conversion.h"

#include <exception>

namespace {

// The value as the user reads it; "" for an empty entry.
std::string valueText(const CDynAny& value) {
  if (value.IsEmpty()) return {};
  if (const std::string* s = value.TryGet<std::string>()) return "\"" + *s + "\"";
  const int32_t textCode = ValueCodeOf<std::string>();
  // GetConverter throws when no converter is registered, and its call stands outside the try
  // block, so this test is what turns a missing converter into a question mark.
  if (!CConversionRegistry::HasConverter(value.GetCode(), textCode)) return "?";
  ConverterHolder converter(CConversionRegistry::GetConverter(value.GetCode(), textCode, nullptr));
  CDynAny text;
  try {
    converter->Convert(value, text);
    return text.Get<std::string>();
  } catch (const CannotConvertException&) {
    return "?";
  }
}

// The type as the network file names it ("link"); its class name only for a
// type without an element of its own.
std::string typeNameForUsers(const CAttributeIFBase& attrIF) {
  return attrIF.GetElementName().empty() ? attrIF.GetTypeName() : attrIF.GetElementName();
}

}  // namespace

CDynAttrVec& COneAttrCmdBase::GetOldValues() { throw CDataException("a one-attribute command without old values"); }

CDynAttrVec& COneAttrCmdBase::GetNewValues() { throw CDataException("a one-attribute command without new values"); }

// Accepts without looking at the rows; a command that wants the row checks has to call
// CheckCmdBasics in its override.
bool COneAttrCmdBase::CheckValues(ICommandHandler& /*handler*/) { return true; }

void COneAttrCmdBase::AppendObject(void* object) {
  if (objects_.size() == objects_.capacity()) objects_.reserve(objects_.size() + 1);
  objects_.push_back(object);
  // Keeps the reasons in step with the objects, because CheckCmdBasics indexes them by row without
  // a bounds test.
  notPermitted_.emplace_back();
}

void COneAttrCmdBase::SetNotPermitted(std::size_t index, const std::string& reason) {
  if (index >= notPermitted_.size()) notPermitted_.resize(index + 1);
  // An empty reason marks an accepted row, so a refusal that comes without one needs a text or the
  // check would let it pass.
  notPermitted_[index] = reason.empty() ? std::string("value refused") : reason;
}

bool COneAttrCmdBase::CheckCmdBasics(ICommandHandler& /*handler*/, const CDynAttrVec& newValues) {
  checkResult_.messages.clear();
  const std::string attrName = attr_.IsValid() ? attr_.GetName() : std::string("?");
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    std::string row = GetObjectKeyString(objects_[i]);
    // Named as the network file names the object ("link 3"), which users know.
    row = (attr_.IsValid() ? typeNameForUsers(attr_.GetAttributeIF()) : std::string("?")) + (row.empty() ? "" : " " + row);
    // One chain of tests, so a row reports its first problem only. networkProblem stands last
    // because it needs a value that exists and is not empty.
    if (!notPermitted_[i].empty())
      checkResult_.messages.push_back(row + ": " + attrName + " cannot be set: expected " + notPermitted_[i]);
    else if (!IsEditable(objects_[i], attr_))
      checkResult_.messages.push_back(row + ": " + attrName + " cannot be changed");
    else if (i >= newValues.Size() || newValues[i].IsEmpty())
      checkResult_.messages.push_back(row + ": " + attrName + " has no new value");
    else if (std::string problem = networkProblem(objects_[i], newValues[i]); !problem.empty())
      checkResult_.messages.push_back(row + ": " + problem);
  }
  return checkResult_.messages.empty();
}

std::string COneAttrCmdBase::networkProblem(void* object, const CDynAny& value) const {
  CAttrObject* owner = AsAttrObject(object);
  if (!owner || !attr_.IsValid()) return {};
  const CAttributeDesc& desc = attr_.GetDesc();
  if (desc.kind == AttrKind::Ref) {
    // The value is the referenced object's number; the reader needs it to exist.
    const auto* netObject = dynamic_cast<const CNetObjectBase*>(owner);
    const CNetworkBase* net = netObject ? netObject->GetNetwork() : nullptr;
    const uint32_t* key = value.TryGet<uint32_t>();
    // Number 0 passes without a lookup, as do a value not held as uint32_t and an object without a
    // network.
    if (net && key && *key != 0 && !net->FindObject(desc.refTypeNumber, *key))
      return AttributeProblemText(desc.name, ExpectedExistingObject(*net, desc.refTypeNumber, *key));
    return {};
  }
  std::string text;
  // Joins all problems into one text, since the caller makes one message per row.
  for (const auto& [attr, expectation] : ProblemsWithValue(*owner, desc, value))
    text += (text.empty() ? "" : "; ") + AttributeProblemText(attr, expectation);
  return text;
}

bool COneAttrCmdBase::ReportSingleRowCheckResults() const {
  for (const std::string& m : checkResult_.messages) LogError(ZUtils::Utf8ToWide(m));
  return checkResult_.messages.empty();
}

void COneAttrCmdBase::DoInternally(const CDynAttrVec& values, bool undo) {
  const std::size_t n = objects_.size();
  for (std::size_t k = 0; k < n; ++k) {
    // With three rows, undo visits 2, 1, 0. If rows 0 and 1 name the same object with old values
    // "a" and "b", it writes "b" first and ends at "a".
    const std::size_t i = undo ? n - 1 - k : k;
    // A skipped row is neither written nor notified.
    if (i >= values.Size() || values[i].IsEmpty()) continue;
    attr_.GetDesc().assign(objects_[i], values[i]);
    NotifyValueChanged(objects_[i]);
  }
}

std::string COneAttrCmdBase::GetDescriptionTraceOneAttrCmd(const CAttributeIFBase& attrIF,
                                                           const CDynAttrVec& oldValues,
                                                           const CDynAttrVec& newValues) const {
  std::string text;
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    if (i) text += "; ";
    std::string key = GetObjectKeyString(objects_[i]);
    text += attrIF.GetTypeName() + (key.empty() ? "" : " " + key) + ": " + attr_.GetName();
    text += " " + (i < oldValues.Size() ? valueText(oldValues[i]) : std::string()) + " -> " +
            (i < newValues.Size() ? valueText(newValues[i]) : std::string());
  }
  return text;
}
