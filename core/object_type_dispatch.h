#pragma once
// Object-type dispatch: what the program needs to know of a referenced
// network-object type when a reference is stored as a key (a recorded
// animation, for example): how many parts the key of the type has, and which
// visitor operation turns a key of the type back into a reference. Both
// switches know a fixed set of type numbers and treat any other number as an
// internal error (COrvaneCriticalException).

#include "platform/attrbase/conversion_registry.h"
#include "platform/netfoundation/orvane_critical_exception.h"
#include "platform/netmodel/net_object_key.h"
#include "platform/netmodel/net_object_ref.h"

#include <array>
#include <cstdint>
#include <exception>
#include <istream>
#include <span>

class CLane;
class CNetworkBase;
struct CTypeEntry;

// The key-info table of a keyed type: word 0 the type number, word 1 unused,
// words 2 to 4 the kinds of the key parts in order (kKeyPartNumber), ended
// by the first zero word.
struct CKeyInfo {
  static constexpr uint32_t kKeyPartNumber = 1;  // a plain object number
  std::array<uint32_t, 5> words{};
};

// The number of consecutive non-zero words from the third on.
int GetKeyPartCount(const CKeyInfo& info);

// Key tables of the types whose keys are more than an object number of
// their own or that the dispatch treats on their own.
struct CLaneTypeInfo {
  static const CKeyInfo& GetKeyInfo();  // link number, lane number
  // The lane of the network with that key, or null.
  static CLane* ConvertFromKeyToType(const CNetObjectKey& key, CNetworkBase& network, const void* attrSpec);
};
struct CVehicleTypeInfo {
  static const CKeyInfo& GetKeyInfo();
};
struct CSignalHeadTypeInfo {
  static const CKeyInfo& GetKeyInfo();
};
struct CPTLineTypeInfo {
  static const CKeyInfo& GetKeyInfo();
};
struct CPedestrianTypeInfo {
  static const CKeyInfo& GetKeyInfo();
};

// Every type number the switches know, ascending.
std::span<const int32_t> KnownNetObjectTypeNumbers();
bool IsKnownNetObjectType(int32_t typeNumber);

// The number of key parts of the type; 0 for a known type without a key
// table. COrvaneCriticalException for an unknown type number.
int GetKeyPartCountOfObjectType(int32_t typeNumber);
int GetKeyPartCountOfObjectType(const CTypeEntry& entry);

// Turns a key of a referenced type into a reference. Signal heads, vehicles
// and pedestrians have operations of their own; every other type (lanes and
// PT lines among them) goes to the default operation.
class CNetObjectKeyVisitor {
 public:
  virtual ~CNetObjectKeyVisitor() = default;
  virtual CNetObjectRef VisitDefault(const CNetObjectKey& key) = 0;
  virtual CNetObjectRef VisitSignalHead(const CNetObjectKey& key) = 0;
  virtual CNetObjectRef VisitVehicle(const CNetObjectKey& key) = 0;
  virtual CNetObjectRef VisitPedestrian(const CNetObjectKey& key) = 0;
};

// What the visitor's operation for the type makes of the key.
// COrvaneCriticalException for an unknown type number.
CNetObjectRef KeyToNetObjectRef(int32_t typeNumber, CNetObjectKeyVisitor& visitor, const CNetObjectKey& key);
CNetObjectRef KeyToNetObjectRef(const CTypeEntry& entry, CNetObjectKeyVisitor& visitor, const CNetObjectKey& key);

namespace ObjectTypeDispatchDetail {
// Reports a failed key conversion as a caught critical exception.
void PostConversionFailure(const COrvaneCriticalException& e);
}  // namespace ObjectTypeDispatchDetail

// The object of type T with that key, found through the converter registry
// (from a key to a pointer to T, with the network as root). Null when the
// conversion fails; a critical exception of the converter is posted first.
// CannotConvertException when no converter is registered for T.
template <class T>
T* ConvertFromKey(CNetworkBase* network, const CNetObjectKey& key) {
  ConverterHolder converter(
      CConversionRegistry::GetConverter(ValueCodeOf<CNetObjectKey>(), ValueCodeOf<T*>(), network, nullptr, nullptr));
  try {
    CDynAny in;
    in.Set(key);
    CDynAny out;
    converter->Convert(in, out);
    if (out.IsEmpty()) return nullptr;
    return out.Get<T*>();
  } catch (const COrvaneCriticalException& e) {
    ObjectTypeDispatchDetail::PostConversionFailure(e);
    return nullptr;
  } catch (...) {
    return nullptr;
  }
}

// Reads a lane key (its parts as little-endian 32-bit words) from a binary
// file and returns the lane of the network, or null when the file ends
// early or the network has no such lane.
template <class T>
T* ReadObjectFromFile(CNetworkBase& network, std::istream& file, const void* attrSpec);
template <>
CLane* ReadObjectFromFile<CLane>(CNetworkBase& network, std::istream& file, const void* attrSpec);
