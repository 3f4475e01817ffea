#pragma once
// CANMDefaults: what the network keeps of the ANM import it came from:
// whether it came from one, and the names (with extension, no folder) of
// the copies of the ANM files the import kept beside the network file, so
// that a later adaptive import can compare against them.

#include "platform/attrbase/attribute_table.h"
#include "platform/netmodel/net_object_base.h"

#include <string>

// Attribute names the program binds by name.
inline constexpr const char* kANMDefaultsPANMFilenameAttr = "panmFile";
inline constexpr const char* kANMDefaultsPANMRoutesFilenameAttr = "panmRoutesFile";

class CANMDefaults : public CAttrObject {
  ZOLVAN_ATTR_CLASS(CANMDefaults)

 public:
  CANMDefaults();

  bool anmImported = false;
  std::string panmFile;
  std::string panmRoutesFile;

  bool IsANMImportedNetwork() const { return anmImported; }
};
