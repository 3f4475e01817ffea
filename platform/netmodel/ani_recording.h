#pragma once
// CANIRecording: one animation recording of the network. While the
// recorder's switch is on, every run writes each recording that is switched
// on to its file: the network file's name with the extension ".ani" when the
// recording names none.

#include "platform/attrbase/attribute_table.h"
#include "platform/netmodel/net_object_base.h"

#include <cstdint>
#include <string>

// The type number of animation recordings; apart from the numbers of
// net_object_types.h, like the other types of this model.
inline constexpr int32_t kNetObjectTypeANIRecording = 19310;

class CANIRecording : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CANIRecording, kNetObjectTypeANIRecording)

 public:
  CANIRecording();

  std::string name;
  bool active = false;   // switched on: runs write it
  std::string fileName;  // the ".ani" file; empty: the network file's name with ".ani"

  // The file this recording writes for a network saved as `networkFile`:
  // the file name as given (relative to the network file's folder), or the
  // network file's name with ".ani" when there is none.
  std::string GetFullFileName(const std::string& networkFile) const;
};
