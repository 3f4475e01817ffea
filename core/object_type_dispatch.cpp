/*
 * Maps network-object type numbers to what is needed to handle keys: how many parts a key has,
 * which visitor method receives it, and whether the number is known at all. Both switches fall
 * back on one sorted table merged from the two number lists, so a known number without a case gets
 * the default answer and an unknown one throws COrvaneCriticalException. Part counts are derived
 * from the key descriptions of the type infos. Lane keys can also be resolved to the lane itself,
 * either from a finished key or from bytes in a stream.
 */
#include "core/object_type_dispatch.h"

#include "platform/msgbus/message_bus.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/type_manager.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// Source and lines reported when a switch meets an unknown type number, and
// when a key conversion fails with an internal error.
constexpr const char* kDispatchSource = "AttrIFObjectType";
constexpr uint32_t kKeyPartCountLine = 693;
constexpr uint32_t kDispatchLine = 1519;
constexpr const char* kConversionSource = "Animation";
constexpr uint32_t kConversionLine = 316;

// The type numbers of the attribute interfaces the program exchanges keys
// with; the negative ones are the negations of numbers of the list.
constexpr int32_t kInterfaceTypeNumbers[] = {
    -11330, -10721, -10641, -10590, -10540, -10530, -10520, -10510, -10470, -10450, -10020, 10010, 10020, 10030,
    10040, 10050, 10060, 10070, 10080, 10090, 10100, 10110, 10120, 10130, 10140, 10150, 10160, 10170, 10190, 10200,
    10210, 10220, 10230, 10240, 10250, 10260, 10270, 10280, 10290, 10300, 10310, 10320, 10330, 10340, 10350, 10360,
    10370, 10380, 10390, 10400, 10410, 10420, 10430, 10440, 10450, 10460, 10470, 10480, 10490, 10500, 10510, 10520,
    10530, 10540, 10550, 10560, 10570, 10575, 10580, 10590, 10600, 10610, 10620, 10630, 10640, 10641, 10650, 10660,
    10670, 10680, 10690, 10700, 10710, 10720, 10721, 10730, 10740, 10750, 10760, 10770, 10780, 10790, 10800, 10810,
    10820, 10830, 10850, 10860, 10870, 10880, 10890, 10900, 10910, 10920, 10940, 10950, 10951, 10960, 10961, 10962,
    10963, 10964, 10965, 10969, 10970, 10980, 10990, 11000, 11010, 11020, 11030, 11040, 11050, 11060, 11070, 11080,
    11090, 11100, 11110, 11113, 11120, 11130, 11140, 11145, 11147, 11150, 11155, 11160, 11170, 11180, 11190, 11200,
    11210, 11220, 11230, 11240, 11250, 11260, 11270, 11280, 11290, 11300, 11310, 11320, 11330, 11340, 11350, 11360,
    11370, 11380, 11390, 11400, 11410, 11420, 11430, 11440, 11450, 11460, 11470, 11480, 11490, 11500, 11510, 11520,
    11530, 11540, 11550, 11560, 11570, 11580, 11590, 11600, 11610, 11620, 11630, 11640, 11650, 11660, 11700, 11800,
    11820, 11830, 11840, 11850, 11860, 11870, 11871, 11880, 11890, 11900, 14500,
};

// The types of this network model that carry no number of the list above.
constexpr int32_t kModelOnlyTypeNumbers[] = {
    kNetObjectTypePedGeometryDetector, kNetObjectTypePedGeometryPriorityRule, kNetObjectTypePedGeometryConflictMarker,
    kNetObjectTypePedGeometryLaneConflict, kNetObjectTypePTQueueingArea, kNetObjectTypePTEntryArea,
    kNetObjectTypeDrivingBehavior, kNetObjectTypeLinkBehaviorType,
};

// Built once, on the first call, and not changed afterwards, so references and spans to it stay
// valid while the program runs.
const std::vector<int32_t>& knownTypeNumbers() {
  static const std::vector<int32_t> known = [] {
    std::vector<int32_t> v(std::begin(kInterfaceTypeNumbers), std::end(kInterfaceTypeNumbers));
    v.insert(v.end(), std::begin(kModelOnlyTypeNumbers), std::end(kModelOnlyTypeNumbers));
    // Sorting has to come first: std::unique drops only neighbouring duplicates, and the binary
    // search in IsKnownNetObjectType needs ascending order.
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
  }();
  return known;
}

// Marks a word of a key description as a key part. It has to be non-zero, because GetKeyPartCount
// stops at the first zero word.
constexpr uint32_t kPart = CKeyInfo::kKeyPartNumber;

}  // namespace

// Counts the non-zero words from index 2 up to the first zero or the end of the array. The lane
// description {type, 0, part, part, 0} gives 2, the vehicle description {type, 0, part, 0, 0}
// gives 1. Starting at index 1 would give 0 for both, since that word is zero.
int GetKeyPartCount(const CKeyInfo& info) {
  constexpr std::size_t kFirstPartWord = 2;
  int count = 0;
  for (std::size_t i = kFirstPartWord; i < info.words.size() && info.words[i] != 0; ++i) ++count;
  return count;
}

// Two parts, in the order ConvertFromKeyToType reads them: the link first, then the lane on that
// link.
const CKeyInfo& CLaneTypeInfo::GetKeyInfo() {
  static const CKeyInfo info{{static_cast<uint32_t>(kNetObjectTypeLane), 0, kPart, kPart, 0}};
  return info;
}
const CKeyInfo& CVehicleTypeInfo::GetKeyInfo() {
  static const CKeyInfo info{{static_cast<uint32_t>(kNetObjectTypeVehicle), 0, kPart, 0, 0}};
  return info;
}
const CKeyInfo& CSignalHeadTypeInfo::GetKeyInfo() {
  static const CKeyInfo info{{static_cast<uint32_t>(kNetObjectTypeSignalHead), 0, kPart, 0, 0}};
  return info;
}
const CKeyInfo& CPTLineTypeInfo::GetKeyInfo() {
  static const CKeyInfo info{{static_cast<uint32_t>(kNetObjectTypePTLine), 0, kPart, 0, 0}};
  return info;
}
const CKeyInfo& CPedestrianTypeInfo::GetKeyInfo() {
  static const CKeyInfo info{{static_cast<uint32_t>(kNetObjectTypePedestrian), 0, kPart, 0, 0}};
  return info;
}

// Resolves a lane key in two steps: part 0 finds the link, part 1 the lane on it, so parts 3 and 2
// mean lane 2 of link 3. A key with fewer than two parts or an unknown link gives null; callers
// must check the result.
CLane* CLaneTypeInfo::ConvertFromKeyToType(const CNetObjectKey& key, CNetworkBase& network, const void* /*attrSpec*/) {
  // Has to precede the GetPart calls, so that parts the key does not have are not read. Surplus
  // parts are ignored.
  if (key.GetPartCount() < GetKeyPartCount(GetKeyInfo())) return nullptr;
  CLink* link = network.GetLinkManager().GetNoThrow(key.GetPart(0));
  return link ? link->GetLane(key.GetPart(1)) : nullptr;
}

// Ascending and without duplicates; the span views the static table and owns nothing.
std::span<const int32_t> KnownNetObjectTypeNumbers() { return knownTypeNumbers(); }

bool IsKnownNetObjectType(int32_t typeNumber) {
  const std::vector<int32_t>& known = knownTypeNumbers();
  return std::binary_search(known.begin(), known.end(), typeNumber);
}

int GetKeyPartCountOfObjectType(int32_t typeNumber) {
  switch (typeNumber) {
    case kNetObjectTypeLane:
      return GetKeyPartCount(CLaneTypeInfo::GetKeyInfo());
    case kNetObjectTypeVehicle:
      return GetKeyPartCount(CVehicleTypeInfo::GetKeyInfo());
    case kNetObjectTypeSignalHead:
      return GetKeyPartCount(CSignalHeadTypeInfo::GetKeyInfo());
    case kNetObjectTypePTLine:
      return GetKeyPartCount(CPTLineTypeInfo::GetKeyInfo());
    case kNetObjectTypePedestrian:
      return GetKeyPartCount(CPedestrianTypeInfo::GetKeyInfo());
    default:
      // A known type without a case above yields 0, so 0 does not mean that the number is unknown;
      // that case throws.
      if (IsKnownNetObjectType(typeNumber)) return 0;
      throw COrvaneCriticalException(kDispatchSource, kKeyPartCountLine);
  }
}

int GetKeyPartCountOfObjectType(const CTypeEntry& entry) { return GetKeyPartCountOfObjectType(entry.typeNumber); }

CNetObjectRef KeyToNetObjectRef(int32_t typeNumber, CNetObjectKeyVisitor& visitor, const CNetObjectKey& key) {
  switch (typeNumber) {
    case kNetObjectTypeSignalHead:
      return visitor.VisitSignalHead(key);
    case kNetObjectTypeVehicle:
      return visitor.VisitVehicle(key);
    case kNetObjectTypePedestrian:
      return visitor.VisitPedestrian(key);
    default:
      // Lanes and PT lines have no case here, although they have key descriptions; they take this
      // default path too.
      if (IsKnownNetObjectType(typeNumber)) return visitor.VisitDefault(key);
      throw COrvaneCriticalException(kDispatchSource, kDispatchLine);
  }
}

CNetObjectRef KeyToNetObjectRef(const CTypeEntry& entry, CNetObjectKeyVisitor& visitor, const CNetObjectKey& key) {
  return KeyToNetObjectRef(entry.typeNumber, visitor, key);
}

// Reports the exception on the message bus under the conversion source and line, which differ from
// those the switches throw with.
void ObjectTypeDispatchDetail::PostConversionFailure(const COrvaneCriticalException& e) {
  ZMessaging::post_CriticalException(e, kConversionSource, kConversionLine);
}

// Reads a lane key as consecutive 4-byte parts, 8 bytes in all, with no type number in front, and
// looks the lane up. Null can mean a short read or a lane that was not found; only the short read
// leaves the stream in a failed state.
template <>
CLane* ReadObjectFromFile<CLane>(CNetworkBase& network, std::istream& file, const void* attrSpec) {
  constexpr int kBytesPerPart = 4;
  CNetObjectKey key(kNetObjectTypeLane);
  const int parts = GetKeyPartCount(CLaneTypeInfo::GetKeyInfo());
  for (int i = 0; i < parts; ++i) {
    unsigned char bytes[kBytesPerPart];
    // Checked for each part, so a truncated key is dropped before any lookup.
    if (!file.read(reinterpret_cast<char*>(bytes), kBytesPerPart)) return nullptr;
    uint32_t part = 0;
    // The lowest byte comes first in the stream, so assembly starts from the last byte, whatever
    // the byte order of the machine. Bytes 05 01 00 00 give 0, 0, 1 and then 0x0105, which is 261.
    for (int b = kBytesPerPart - 1; b >= 0; --b) part = (part << 8) | bytes[b];
    key.SetPart(i, part);
  }
  return CLaneTypeInfo::ConvertFromKeyToType(key, network, attrSpec);
}
