#pragma once
// Pre-run checks: before a simulation starts, the network model is searched
// for settings that the editor accepts but that make a run useless,
// misleading or impossible. Each finding is a typed message (warning 0x4000,
// or 0x2000 for the checks that refuse the start); every check runs, in a
// fixed order, whatever the earlier ones found, and the start is refused when
// a blocking check answers false. The checker changes nothing.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CNetwork;
class CNetObjectKey;

namespace ZMessaging {
class MessageContext;
}

namespace zolvan::run {

// One step of the checker. A blocking step's result enters the answer; a
// non-blocking one only reports.
struct PreSimCheck {
  const char* name = "";
  bool blocking = false;
  std::function<bool(CNetwork&, ZMessaging::MessageContext&)> run;
};
using PreSimCheckList = std::vector<PreSimCheck>;

// The twenty checks in their order.
PreSimCheckList StandardPreSimChecks();
// Installs the list the checker runs (an empty list restores the standard
// one) and returns the previous one; tests replace single steps this way.
PreSimCheckList SetPreSimChecks(PreSimCheckList checks);

// Runs every check in order; true when every blocking check passed.
bool PreSimChecker_CheckNetwork(CNetwork& network, ZMessaging::MessageContext& context);

// The checks of the vehicle network and the run settings.
void PreSimChecker_CheckEvaluationRecords(CNetwork& network, ZMessaging::MessageContext& context);
void PreSimChecker_CheckVehicleTypeClasses(CNetwork& network, ZMessaging::MessageContext& context);
void PreSimChecker_CheckConnectorLoops(CNetwork& network, ZMessaging::MessageContext& context);
void PreSimChecker_CheckDecisionsBeforeConnectors(CNetwork& network, ZMessaging::MessageContext& context);
void PreSimChecker_CheckManagedLanesDecisions(CNetwork& network, ZMessaging::MessageContext& context);
bool PreSimChecker_CheckVehicleRoutes(CNetwork& network, ZMessaging::MessageContext& context);
void PreSimChecker_CheckTravelTimeMeasurements(CNetwork& network, ZMessaging::MessageContext& context);
// False when an interval of the assignment that its time step divides by is
// not positive.
bool PreSimChecker_CheckDynamicAssignment(CNetwork& network, ZMessaging::MessageContext& context);
bool PreSimChecker_CheckExternalDriverModelThreads(CNetwork& network);
void PreSimChecker_CheckAffectedTypes(CNetwork& network, ZMessaging::MessageContext& context);
bool PreSimChecker_CheckAnimationRecordings(CNetwork& network);

// The largest distance (m) a vehicle travels in one time step: the largest
// desired speed over all desired-speed distributions / the resolution; -1
// when there is no positive desired speed.
double GetMaxDistInTimestep(const CNetwork& network);

// Reporting: a keyed two-string message at 0x4000 (warning) or 0x2000 (error).
void PreSimChecker_LogObjectWarning(ZMessaging::MessageContext& context, const CNetObjectKey& key,
                                    const std::wstring& format, const std::wstring& first, const std::wstring& second);
void PreSimChecker_LogObjectError(ZMessaging::MessageContext& context, const CNetObjectKey& key,
                                  const std::wstring& format, const std::wstring& first, const std::wstring& second);
// A keyed warning with three texts, and with three texts and a number.
void PreSimChecker_LogObjectWarning3(ZMessaging::MessageContext& context, const CNetObjectKey& key,
                                     const std::wstring& format, const std::wstring& first, const std::wstring& second,
                                     const std::wstring& third);
void PreSimChecker_LogObjectWarning4(ZMessaging::MessageContext& context, const CNetObjectKey& key,
                                     const std::wstring& format, const std::wstring& first, const std::wstring& second,
                                     const std::wstring& third, uint32_t number);

}  // namespace zolvan::run
