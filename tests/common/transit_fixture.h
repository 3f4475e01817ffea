#pragma once
// A public-transport line in code for the unit tests of stops and
// passengers: one 1000 m one-lane link, stop 1 (250 to 275 m) and stop 2
// (700 to 725 m), each with one boarding volume whose record exists (no
// passenger waiting), bus type 300 (capacity 50; 1 s per alighting and 2 s
// per boarding passenger, 5 s clearance) and line 1 over the link serving
// both stops, with its run-time route. `bus` is a line vehicle of the line
// (not in any lane list) that ApplyPTLineRoute has given its route and
// first stop.

#include "demand/demand.h"
#include "simdata/records/vehicle_record.h"
#include "platform/netmodel/link.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pt_line.h"
#include "platform/netmodel/pt_stop.h"
#include "platform/netmodel/vehicle_type.h"
#include "platform/zutils/random_number_generator.h"
#include "run/subsystem_registration.h"
#include "simdata/boarding_volume_sim_data.h"
#include "simdata/pt_line_sim_data.h"
#include "tests/common/global_run.h"

#include <memory>

namespace zolvan::testing {

class TransitFixture {
 public:
  static constexpr double kLinkLengthM = 1000.0;
  static constexpr double kStopLengthM = 25.0;
  static constexpr uint32_t kSeed = 42;

  TransitFixture() : busRecord(1) {
    // The subsystems' calls from the kernel, as a run has them.
    run::RegisterSubsystems();
    link = AddStraightLink(net, 1, 0.0, kLinkLengthM);
    auto type = net.GetVehicleTypeManager().New(300);
    type->category = VehicleCategoryBus;
    type->capacity = 50;
    type->alightTime = 1.0;
    type->boardTime = 2.0;
    type->clearanceTime = 5.0;
    busType = type.get();
    net.GetVehicleTypeManager().Insert(std::move(type));
    stop1 = addStop(1, 250.0);
    stop2 = addStop(2, 700.0);
    auto l = net.GetManager<CPTLine>().New(1);
    line = l.get();
    net.GetManager<CPTLine>().Insert(std::move(l));
    line->link.Set(link);
    line->destLink.Set(link);
    line->destPos = kLinkLengthM - 10.0;
    line->vehType.Set(busType);
    lineStop1 = addLineStop(stop1, 60.0);
    lineStop2 = addLineStop(stop2, 120.0);
    ZUtils::CSimpleRandomNumberGenerator seeds(kSeed);
    lineRecord = std::make_unique<simdata::CPTLineSimData>(seeds);
    lineRecord->route = simdata::BuildPTLineRoute(*line);
    line->SetSimData(lineRecord.get());

    bus.kind = kernel::kKindBus;
    bus.number = 1;
    bus.simVehicle = &busRecord;
    busRecord.vehicleType = busType;
    busRecord.length = 12.0;
    busRecord.ptLine = line;
    demand::ApplyPTLineRoute(bus, *line);
  }
  ~TransitFixture() {
    for (CPTStop* stop : {stop1, stop2}) stop->boardingVolumes.front()->SetSimData(nullptr);
    line->SetSimData(nullptr);
  }
  TransitFixture(const TransitFixture&) = delete;
  TransitFixture& operator=(const TransitFixture&) = delete;

  simdata::CBoardingVolumeSimData& volumeRecord(CPTStop* stop) {
    return *stop->boardingVolumes.front()->GetSimDataAs<simdata::CBoardingVolumeSimData>();
  }

  CNetwork net;
  CLink* link = nullptr;
  CVehicleType* busType = nullptr;
  CPTStop* stop1 = nullptr;
  CPTStop* stop2 = nullptr;
  CPTLine* line = nullptr;
  IPTLineStop* lineStop1 = nullptr;
  IPTLineStop* lineStop2 = nullptr;
  std::unique_ptr<simdata::CPTLineSimData> lineRecord;
  kernel::TSimFahrzeug busRecord;
  kernel::TFahrzeug bus;

 private:
  CPTStop* addStop(uint32_t no, double pos) {
    auto s = net.GetManager<CPTStop>().New(no);
    CPTStop* stop = s.get();
    net.GetManager<CPTStop>().Insert(std::move(s));
    stop->link.Set(link);
    stop->pos = pos;
    stop->length = kStopLengthM;
    auto volume = std::make_unique<CBoardingVolume>();
    volume->volume = 60.0;
    volume->timeTo = 3600;
    volume->SetOwner(stop);
    stop->boardingVolumes.push_back(std::move(volume));
    records_.push_back(std::make_unique<simdata::CBoardingVolumeSimData>(*stop->boardingVolumes.front(), kSeed));
    stop->boardingVolumes.front()->SetSimData(records_.back().get());
    return stop;
  }
  IPTLineStop* addLineStop(CPTStop* stop, double offset) {
    auto s = std::make_unique<IPTLineStop>();
    s->ptStop.Set(stop);
    s->depOffset = offset;
    s->SetOwner(line);
    line->lineStops.push_back(std::move(s));
    return line->lineStops.back().get();
  }
  std::vector<std::unique_ptr<simdata::CBoardingVolumeSimData>> records_;
};

}  // namespace zolvan::testing
