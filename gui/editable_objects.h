#pragma once
// The objects the edit dialogs reach by name and key, as the automation's
// EditObject and the page's lists name them: a keyed object by its type and
// number ("section 1"), an object owned by another by its type and its
// combined key ("vehicleRoutePartial 1-2": route 2 of decision 1,
// "partialPTLineStop 1-1-2": stop 2 of route 1 of decision 1).

#include <cstdint>
#include <string>

class CAttributeIFBase;
class CNetwork;
class CNetObjectBase;

namespace zolvan::gui {

// The type number of the network-object type called `name` (its class
// name with or without the C, "CSection" or "Section", or its element in
// the network file, "section"): keyed types first, then the types owned by
// them at any depth, then the types kept under a class of another name, by
// the name of their dialog helper ("vehicleCompositionRelativeFlow" for
// the relFlow of a composition). 0 when the network holds no such type
// with objects of their own (the settings objects, unknown names).
int32_t EditableTypeNumber(const CNetwork& network, const std::string& name);

// The key the dialog helper of the type called `name` is registered under:
// "Storyboard" for "storyboard", "CStoryboard" and "Storyboard".
std::wstring DialogHelperKey(const std::string& name);

// Whether objects of `typeNumber` are kept in a manager of their own (and
// keyed by a plain number) rather than owned by another object.
bool IsKeyedType(const CNetwork& network, int32_t typeNumber);

// The object of type `typeNumber` whose key reads `key` ("3", "1-2",
// "1-1-2"), or null.
CNetObjectBase* FindEditableObject(const CNetwork& network, int32_t typeNumber, const std::string& key);

// The attribute interface of the type whose objects hold the objects of
// `typeNumber` in a list of their own (the signal controller for a signal
// group, the partial PT route for its stops); null for a keyed type and for
// one the network does not hold.
const CAttributeIFBase* OwnerTypeOf(const CNetwork& network, int32_t typeNumber);
// The owner for a new object of `typeNumber`: the object of the owner type
// whose key reads `ownerKey` ("1", "1-2"), or null.
CNetObjectBase* FindOwnerFor(const CNetwork& network, int32_t typeNumber, const std::string& ownerKey);

}  // namespace zolvan::gui
