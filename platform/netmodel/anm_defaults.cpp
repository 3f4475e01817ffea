/*
 * Binds the ANM import attributes to their members; the file names use the header's constants, so
 * lookups by name match.
 */
#include "platform/netmodel/anm_defaults.h"

CANMDefaults::CANMDefaults() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CANMDefaults, "anmDefaults", "") {
  t.Attr("anmImported", &CANMDefaults::anmImported, false);
  t.Attr(kANMDefaultsPANMFilenameAttr, &CANMDefaults::panmFile, std::string());
  t.Attr(kANMDefaultsPANMRoutesFilenameAttr, &CANMDefaults::panmRoutesFile, std::string());
}
