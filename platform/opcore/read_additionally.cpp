#include "platform/opcore/read_additionally.h"

#include "platform/msgbus/message_bus.h"
#include "platform/netfoundation/scoped_transaction.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_file.h"
#include "platform/netmodel/network_file_error.h"
#include "platform/netmodel/read_additionally_para.h"
#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kUndoText = "Read additionally";
// The collisions named in the message; a longer list is cut with a count.
constexpr std::size_t kMaxCollisionsNamed = 50;

std::wstring collisionText(const std::vector<std::string>& collisions) {
  std::string text;
  for (std::size_t i = 0; i < collisions.size() && i < kMaxCollisionsNamed; ++i) text += (i ? ", " : "") + collisions[i];
  if (collisions.size() > kMaxCollisionsNamed)
    text += " and " + std::to_string(collisions.size() - kMaxCollisionsNamed) + " more";
  return ZUtils::Utf8ToWide(text);
}

// Tells every owned network object below obj (lanes, routes, signal groups)
// its new network.
void rebindChildren(void* obj, const CAttributeIFBase& aif, CNetworkBase* network) {
  for (const CChildCollectionDesc& c : aif.GetChildren()) {
    const CAttributeIFBase& childIF = c.itemIF();
    for (std::size_t i = 0, n = c.count(obj); i < n; ++i) {
      void* child = c.at(obj, i);
      if (childIF.GetTypeNumber() != 0) static_cast<CNetObjectBase*>(static_cast<CAttrObject*>(child))->SetNetwork(network);
      rebindChildren(child, childIF, network);
    }
  }
}

// Reads path into network as one undo step. An object of the file whose
// number is free joins the network; one whose number holds an object with
// the same attributes is taken for that object when shareSame is set (two
// files made from the same base data share their vehicle types, behaviours
// and distributions). Every other taken number is a collision: nothing
// changes then, and the result names each ("link 3"). The network keeps its
// own settings. NetworkFileErrors when the file does not read on its own or
// the merged network would not read back; nothing changes then either.
std::vector<std::string> mergeFile(CNetworkBase& network, const std::string& path, bool shareSame) {
  CNetworkBase read;
  ReadNetworkFile(path, read);
  const auto& own = network.GetManagers();
  const auto& theirs = read.GetManagers();
  std::vector<std::string> collisions;
  // Per manager (in file order), the numbers of the objects to add.
  std::vector<std::vector<uint32_t>> added(own.size());
  for (std::size_t i = 0; i < own.size(); ++i) {
    const CAttributeIFBase& aif = own[i]->GetAttrIF();
    theirs[i]->ForEach([&](CKeyedNetObject& object) {
      CKeyedNetObject* existing = own[i]->FindBase(object.GetNo());
      if (!existing)
        added[i].push_back(object.GetNo());
      else if (!shareSame || !aif.Equal(existing, &object))
        collisions.push_back(aif.GetElementName() + " " + object.GetKeyString());
    });
  }
  if (!collisions.empty()) return collisions;
  CScopedTransaction transaction(network.GetCommandProcessor(), kUndoText);
  for (std::size_t i = 0; i < own.size(); ++i) {
    for (uint32_t key : added[i]) {
      std::unique_ptr<CKeyedNetObject> object = theirs[i]->TakeOutBase(key);
      rebindChildren(object.get(), object->GetAttrIFBase(), &network);
      // Its references point into the file's network until they are
      // resolved below; nothing reads them before.
      if (!network.InsertObject(std::move(object), kUndoText))
        throw NetworkFileErrors({NetworkFileError(path, 0, "no", "a number free in the network, got " +
                                                                 std::to_string(key) + " taken")});
    }
  }
  network.ResolveReferences({});
  if (std::vector<NetworkFileError> errors = UnreadableObjects(network, path); !errors.empty()) {
    transaction.Rollback();
    network.ResolveReferences({});
    throw NetworkFileErrors(std::move(errors));
  }
  transaction.Commit();
  return {};
}

}  // namespace

bool ReadAdditionally(CNetworkBase& network, const std::wstring& file, CReadAdditionallyPara& para,
                      const std::function<bool(CReadAdditionallyPara&)>& optionsDialog, std::wstring* reason) {
  if (optionsDialog && !optionsDialog(para)) return false;
  const std::wstring failed = L"\"" + file + L"\" was not read additionally; the network is unchanged: ";
  const auto refuse = [&](const std::wstring& why) {
    LogError(failed + why);
    if (reason) *reason = failed + why;
    return false;
  };
  std::vector<std::string> collisions;
  try {
    collisions = mergeFile(network, ZUtils::WideToFileName(file), para.sameObjectsAreShared);
  } catch (const std::exception& error) {
    return refuse(ZUtils::Utf8ToWide(error.what()));
  }
  if (!collisions.empty()) return refuse(L"these numbers are taken by other objects: " + collisionText(collisions) + L".");
  return true;
}
