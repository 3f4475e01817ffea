#pragma once
// CSignalController: a signal controller and the signal groups it switches.
// Controllers run as external libraries or programs, named by their program
// file; their signal programs come from their supply files.

#include "platform/attrbase/attribute_table.h"
#include "platform/netmodel/net_object_base.h"
#include "platform/netmodel/net_object_types.h"
#include "platform/netmodel/owned_net_object.h"

#include <memory>
#include <string>
#include <vector>

enum SignalControllerType : int32_t {
  SignalControllerTypeFixedTime = 1,
  SignalControllerTypeQuill = 2,
  SignalControllerTypeVestra = 3,
  SignalControllerTypeBarrow = 4,
  SignalControllerTypeSCATS = 5,
  SignalControllerTypeLISA = 6,
  SignalControllerTypeSCOOT = 7,
  SignalControllerTypeEconolite = 8,
  SignalControllerTypeVSPlus = 9,
  SignalControllerTypeTRENDS = 10,
  SignalControllerTypeMcCain = 11,
  SignalControllerTypeD4 = 12,
  SignalControllerTypeExternal = 13,
};

enum SignalGroupType : int32_t {
  SignalGroupTypeNormal = 1,
  SignalGroupTypeGreenArrow = 2,
  SignalGroupTypeFlashing = 3,
};

class CSignalController;
class CSignalGroup;

// Where a signal-times configuration shows its values.
enum WTTProtocolType : int32_t {
  WTTProtocolSCDetRecord = 1,       // the signal-control and detector record
  WTTProtocolSignalTimesTable = 2,  // the signal-times table
};

// What the elements of a configuration show, and so what their number names.
enum WTTConfigurationCategoryType : int32_t {
  WTTConfigurationCategoryGeneral = 0,  // times, blanks, bars and controller values
  WTTConfigurationCategorySignalGroup = 3,
  WTTConfigurationCategoryDetector = 4,
  WTTConfigurationCategoryPTCallingPoint = 5,
};

// Type codes of the configurations the simulator fills itself; every other
// code asks the controller's record value of that type.
inline constexpr int32_t kWTTTypeBlank = 101;
inline constexpr int32_t kWTTTypeBar = 102;
inline constexpr int32_t kWTTTypeSimulationSecond = 111;
inline constexpr int32_t kWTTTypeCycleSecond = 112;
inline constexpr int32_t kWTTTypeSignalGroup = 121;
inline constexpr int32_t kWTTTypeDetector = 131;
inline constexpr int32_t kWTTTypePTCallingPoint = 141;

// A colour of a value format that is not drawn.
inline constexpr uint32_t kWTTNoColour = 4711;

// How a value a controller returned is shown in the signal-times table or the
// controller's record: the values from `lower` to `upper` (both included)
// show as `text`, or as the value itself with `showValue`; the signal-times
// table draws them in the three colours (kWTTNoColour: not drawn).
class CWTTValueFormat : public CAttrObject {
  ZOLVAN_ATTR_CLASS(CWTTValueFormat)

 public:
  CWTTValueFormat();

  int32_t lower = 0;
  int32_t upper = 0;
  bool showValue = false;
  std::string text;
  uint32_t fillColour = kWTTNoColour;
  uint32_t lineColour = kWTTNoColour;
  uint32_t borderColour = kWTTNoColour;

  bool Covers(int32_t value) const { return lower <= value && value <= upper; }
};

// What the controller writes into the rows of its signal-times table
// (protocol 2) or of its signal-control and detector record (protocol 1):
// the values of the records of type `typeCode` the program returned, for the
// numbers from `numberFrom` to `numberTo`, shown by the first of `formats`
// that covers the value. Elements of the controller's output configurations
// refer to it by `name`; the signal-times legend shows `shortName`, the record
// titles `shortName` or `longName` as the controller chooses, in a column
// of `columnWidth` characters.
class CWTTConfiguration : public COwnedNetObject<CSignalController> {
  ZOLVAN_NET_OBJECT_CLASS(CWTTConfiguration, kNetObjectTypeWTTConfiguration)

 public:
  CWTTConfiguration();
  // Keyed by its controller and its place in the controller's list.
  void SetOwner(CSignalController* owner);

  std::string name;
  WTTProtocolType protocol = WTTProtocolSignalTimesTable;
  int32_t typeCode = 0;
  WTTConfigurationCategoryType category = WTTConfigurationCategoryGeneral;
  std::string shortName;
  std::string longName;
  uint32_t numberFrom = 0;
  uint32_t numberTo = 0;
  int32_t columnWidth = 1;
  std::vector<std::unique_ptr<CWTTValueFormat>> formats;

  // The first format covering `value`, or null.
  const CWTTValueFormat* GetFormat(int32_t value) const;
};

// One row of the signal-times table or one column of the record: the value
// type configuration `configName` for `no` (a signal group, detector port,
// calling point or controller value number), titled `ownText` when that is
// not empty. `signalGroup` names the group a signal-group row shows when it
// is not the one numbered `no` (0: that one).
//
// Keyed by its controller, the protocol whose list holds it
// (WTTProtocolType: 1 the record, 2 the signal-times table) and its place in
// that list: "1-2-3" is the third row of controller 1's signal-times table.
class CSignalOutputConfigurationElement : public COwnedNetObject<CSignalController> {
  ZOLVAN_NET_OBJECT_CLASS(CSignalOutputConfigurationElement, kNetObjectTypeSignalOutputConfigurationElement)

 public:
  CSignalOutputConfigurationElement();
  void SetOwner(CSignalController* owner);
  // Found in the controller's lists, so that it stays right however the
  // lists change.
  CNetObjectKey GetCombinedKey() const override;

  uint32_t no = 0;
  std::string ownText;
  uint32_t signalGroup = 0;
  std::string configName;
};

// An element as the windows and protocols use it: its configuration and its
// signal group found.
struct SignalOutputElement {
  uint32_t number = 0;
  std::string ownText;
  const CSignalGroup* group = nullptr;        // of a signal-group element
  const CWTTConfiguration* config = nullptr;  // never null in a configuration a controller returns
};

class CSignalGroup : public COwnedNetObject<CSignalController> {
  ZOLVAN_NET_OBJECT_CLASS(CSignalGroup, kNetObjectTypeSignalGroup)

 public:
  CSignalGroup();
  void SetOwner(CSignalController* owner);

  uint32_t no = 0;  // number within the controller
  std::string name;
  SignalGroupType type = SignalGroupTypeNormal;
  double minGreen = 0.0;    // s
  double minRed = 0.0;      // s
  double amber = 0.0;       // s
  double redAmber = 0.0;    // s
  double flashGreen = 0.0;  // s

  uint32_t GetNo() const { return no; }
  CSignalController* GetSignalController() const { return GetOwner(); }
  uint32_t GetSignalControllerKey() const;
  SignalGroupType GetSignalGroupType() const { return type; }

 protected:
  uint32_t GetItemNumber() const override { return no; }
};

class CSignalControllerBase : public CKeyedNetObject {
 public:
  std::vector<std::unique_ptr<CSignalGroup>> sigGrps;

  const std::vector<std::unique_ptr<CSignalGroup>>& GetSignalGroups() const { return sigGrps; }
  // The group with that number, or null.
  CSignalGroup* GetSignalGroup(uint32_t groupNo) const;
};

class CSignalController : public CSignalControllerBase {
  ZOLVAN_NET_OBJECT_CLASS(CSignalController, kNetObjectTypeSignalController)

 public:
  CSignalController();

  std::string name;
  SignalControllerType type = SignalControllerTypeFixedTime;
  bool active = true;
  bool variableCycle = false;  // the program reports the cycle second
  double cycleTime = 0.0;      // s; 0: no fixed cycle
  double offset = 0.0;         // s
  int32_t progNo = 0;          // signal program in force
  uint32_t switchingFrequency = 0;  // controller steps per simulation second
  std::string programFile;
  std::string dialogDllFile;
  std::string supplyFile1;
  std::string supplyFile2;
  std::string supplyFile3;
  std::string scDetRecordFile;  // the controller and detector protocol's file; empty: none
  bool wttShortNames = true;    // record titles from the configurations' short names, else their long ones
  std::vector<std::unique_ptr<CWTTConfiguration>> wttConfigs;
  // The rows of the signal-times table and the columns of the record, in
  // order; empty: the default ones (see below).
  std::vector<std::unique_ptr<CSignalOutputConfigurationElement>> sigTimesTblConfig;
  std::vector<std::unique_ptr<CSignalOutputConfigurationElement>> scDetRecordConfig;

  bool IsActive() const { return active; }
  SignalControllerType GetType() const { return type; }
  const std::string& GetProgramFile() const { return programFile; }
  const std::string& GetDialogDllFile() const { return dialogDllFile; }
  const std::string& GetSupplyFile1() const { return supplyFile1; }
  const std::string& GetSupplyFile2() const { return supplyFile2; }
  const std::string& GetSupplyFile3() const { return supplyFile3; }
  CSignalGroup& AddSignalGroup(uint32_t groupNo);
  // The configuration `name` of `protocol` whose number range holds
  // `number`, or null.
  const CWTTConfiguration* FindWTTConfiguration(const std::string& name, uint32_t number,
                                                WTTProtocolType protocol) const;
  // The same, falling back on the simulator's standard configurations (the
  // times, blanks, bars, signal groups, detectors and calling points).
  const CWTTConfiguration* ResolveWTTConfiguration(const std::string& name, uint32_t number,
                                                   WTTProtocolType protocol) const;
  // The rows of the signal-times table. Without rows of its own a
  // controller shows one per signal group ("SG"), per detector port ("D")
  // and per calling point of the network ("MP").
  std::vector<SignalOutputElement> GetSignalTimesTableConfiguration() const;
  // The columns of the record. Without columns of its own: simulation and
  // cycle second, a blank, one per signal group, then, each behind a bar,
  // one per detector port and one per calling point of the network.
  std::vector<SignalOutputElement> GetSCDetRecordConfiguration() const;
  std::vector<std::pair<std::string, std::string>> CheckConsistency() const override;
};
