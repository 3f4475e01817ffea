#pragma once
// CDetector: a detector of a signal controller on a lane: it reports pulses
// and occupancy (and public-transport telegrams) to the controller under its
// port number.

#include "platform/attrbase/attribute_table.h"
#include "platform/attrbase/key_ref.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"

#include <string>
#include <vector>

class CLink;
class CLane;
class CPedestrianType;
class CSignalController;
class CVehicleType;

class CDetector : public CKeyedNetObject {
  ZOLVAN_NET_OBJECT_CLASS(CDetector, kNetObjectTypeDetector)

 public:
  CDetector();

  std::string name;
  CKeyRef<CLink> link;
  uint32_t lane = 0;
  double pos = 0.0;     // m, upstream end
  double length = 0.0;  // m
  CKeyRef<CSignalController> sc;
  uint32_t portNo = 0;  // the detector's number at its controller
  int32_t type = 0;     // the type value passed to the measurement
  std::vector<uint32_t> ptLines;  // public-transport lines it reports; empty: all
  uint32_t ptStop = 0;            // public-transport stop it reports for; 0: none
  // s: a calling point at a stop reports a vehicle halted there this long
  // before its departure (at its halt when the dwell is shorter).
  double ptStopLead = 0.0;
  bool detectPeds = false;
  bool allVehTypes = true;          // detects every vehicle type, else those of vehClasses
  std::vector<uint32_t> vehClasses;
  bool allPedTypes = true;  // the pedestrian classes it detects
  std::vector<uint32_t> pedClasses;
  double pedMaxSpeed = 5.0;  // km/h: a pedestrian walking faster passes unseen
  // The sound heard when a vehicle reaches the detector (a wave file named
  // as the user gave it, usually beside the network); empty: silent.
  std::string soundFile;

  CLink* GetLink() const { return link.get(); }
  CLane* GetLane() const;
  double GetPosition() const { return pos; }
  double GetLength() const { return length; }
  uint32_t GetSignalControllerKey() const { return sc.key; }
  uint32_t GetPortNo() const { return portNo; }
  bool GetVehicleTypeIsAffected(const CVehicleType* type) const;
  bool GetPedestrianTypeIsAffected(const CPedestrianType* type) const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
