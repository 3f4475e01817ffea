/*
 * Turns reply values into archive bytes and back. Each EncodeReply fills one ArchiveWriter and
 * hands out its bytes; the matching Decode function reads the parts in the same order and ends
 * with ExpectEnd. Vectors go record by record through writeRecord and readRecord, which both run
 * the one member list in `members`, with Writing or Reading as the visitor. Within a record the
 * two directions therefore share one order, while the sequence of vectors and times is written out
 * twice and must be kept equal by hand.
 */
#include "interfaces/c2x/records.h"

namespace zolvan::c2x {
namespace {

using namespace ZOLVANStructs;

// One member list per record serves both directions: the visitor writes
// each member or reads it back into place.
struct Writing {
  ArchiveWriter& out;
  void operator()(const double& v) { out.Double(v); }
  void operator()(const std::int32_t& v) { out.I32(v); }
  void operator()(const bool& v) { out.Bool(v); }
  // Both kinds of text are std::string, so the type cannot choose the encoding and the member list
  // names it.
  void narrow(const std::string& v) { out.Narrow(v); }
  void wide(const std::string& v) { out.Wide(v); }
};

struct Reading {
  ArchiveReader& in;
  // The parameters are non-const references, so a member of another arithmetic type fails to
  // compile instead of being converted.
  void operator()(double& v) { v = in.Double(); }
  void operator()(std::int32_t& v) { v = in.I32(); }
  void operator()(bool& v) { v = in.Bool(); }
  void narrow(std::string& v) { v = in.Narrow(); }
  void wide(std::string& v) { v = in.Wide(); }
};

// The order of the calls is the order on the wire, and the comma operator keeps it left to right.
// A new member belongs here and in the minBytes of recordClass. `S` is const when writing, hence
// the remove_const_t.
template <class Io, class S>
void members(Io& io, S& s) {
  using T = std::remove_const_t<S>;
  if constexpr (std::is_same_v<T, DrivingBehaviorParSet>) {
    io(s.lookAheadDistMax), io(s.lookAheadDistMin), io(s.lookBackDistMax), io(s.lookBackDistMin);
    io(s.carFollowingModelType), io(s.observedVehicles), io(s.sleepDuration), io(s.sleepProbability);
    io(s.number), io(s.acceptedDecelOwn), io(s.acceptedDecelTrail), io(s.decelRedDistOwn), io(s.decelRedDistTrail);
    io(s.laneChangeRule), io(s.coopDecel), io(s.maxDecelOwn), io(s.maxDecelTrail), io(s.minHeadway);
    io(s.safetyDistFactorLaneChg), io(s.freeDrivingTime), io(s.diffusionTime), io(s.desLateralPos);
    io(s.diamondQueuing), io(s.observeAdjacentLane);
    io.wide(s.name);
    io(s.amberAlpha), io(s.amberBeta1), io(s.amberBeta2), io(s.amberBehavior);
    io(s.safetyDistFactorSignalEnd), io(s.safetyDistFactorSignals), io(s.safetyDistFactorSignalStart);
    io(s.w74bxAdd), io(s.w74ax), io(s.w74bxMult);
    // The ten values follow without a count, as the array's length is fixed.
    for (auto& cc : s.w99cc) io(cc);
  } else if constexpr (std::is_same_v<T, Link> || std::is_same_v<T, SignalController>) {
    io(s.number);
  } else if constexpr (std::is_same_v<T, Detector> || std::is_same_v<T, SignalGroup>) {
    io(s.number), io(s.signalController), io(s.state);
  } else if constexpr (std::is_same_v<T, RoadsideUnit>) {
    io(s.vehicle), io(s.x), io(s.y);
  } else if constexpr (std::is_same_v<T, Vehicle>) {
    io(s.acceleration);
    io.narrow(s.category);
    io(s.vehicleClass), io(s.link), io(s.reserved1), io(s.desiredLane), io(s.desiredSafetyDistance);
    io(s.desiredSpeed), io(s.number), io(s.length), io(s.position), io(s.lateralPosition), io(s.reserved2);
    io(s.speed), io(s.vehicleType), io(s.width), io(s.x), io(s.y);
  } else {
    // The condition depends on T, so it fires only when a type without a branch above is used.
    static_assert(sizeof(T) == 0, "a record without a member list");
  }
}

// Class, vector class and least encoded size (without preamble) of a record.
struct RecordClass {
  ArchiveClass record;
  ArchiveClass vector;
  std::size_t minBytes;
};

template <class T>
constexpr RecordClass recordClass() {
  using C = ArchiveClass;
  // 36 doubles (26 single ones and the ten of w99cc), 6 integers, 2 bools and 4 bytes for the name
  // at its shortest: 288 + 24 + 2 + 4 = 318.
  if constexpr (std::is_same_v<T, DrivingBehaviorParSet>)
    return {C::DrivingBehaviorParSet, C::DrivingBehaviorParSetVector, 36 * 8 + 6 * 4 + 2 + 4};
  else if constexpr (std::is_same_v<T, Link>)
    return {C::Link, C::LinkVector, 4};
  else if constexpr (std::is_same_v<T, SignalController>)
    return {C::SignalController, C::SignalControllerVector, 4};
  else if constexpr (std::is_same_v<T, Detector>)
    return {C::Detector, C::DetectorVector, 3 * 4};
  else if constexpr (std::is_same_v<T, SignalGroup>)
    return {C::SignalGroup, C::SignalGroupVector, 3 * 4};
  else if constexpr (std::is_same_v<T, RoadsideUnit>)
    return {C::RoadsideUnit, C::RoadsideUnitVector, 4 + 2 * 8};
  else {
    static_assert(std::is_same_v<T, Vehicle>, "a record without its class");
    // 10 doubles, 7 integers and 4 bytes for the category at its shortest: 80 + 28 + 4 = 112.
    return {C::Vehicle, C::VehicleVector, 10 * 8 + 7 * 4 + 4};
  }
}

template <class T>
void writeRecord(ArchiveWriter& out, const T& record) {
  // Called for each record, though the preamble takes up bytes only at the class's first
  // occurrence; minBytes therefore leaves it out.
  out.ClassPreamble(recordClass<T>().record);
  Writing io{out};
  members(io, record);
}

template <class T>
T readRecord(ArchiveReader& in) {
  in.ClassPreamble(recordClass<T>().record);
  T record;
  Reading io{in};
  members(io, record);
  return record;
}

template <class T>
void writeVector(ArchiveWriter& out, const std::vector<T>& records) {
  // Written for an empty vector too, since readVector expects a header in every case.
  out.VectorHeader(recordClass<T>().vector, records.size());
  for (const T& record : records) writeRecord(out, record);
}

template <class T>
std::vector<T> readVector(ArchiveReader& in) {
  const std::size_t count = in.VectorHeader(recordClass<T>().vector, recordClass<T>().minBytes);
  std::vector<T> records;
  records.reserve(count);
  for (std::size_t i = 0; i < count; ++i) records.push_back(readRecord<T>(in));
  return records;
}

}  // namespace

// These two work inside a larger archive: they neither take the bytes nor expect the end, so the
// caller can go on with the same archive.
void WriteDrivingBehaviorParSet(ArchiveWriter& out, const DrivingBehaviorParSet& set) { writeRecord(out, set); }
DrivingBehaviorParSet ReadDrivingBehaviorParSet(ArchiveReader& in) { return readRecord<DrivingBehaviorParSet>(in); }

std::vector<unsigned char> EncodeReply(const ZOLVANData& data) {
  ArchiveWriter out;
  out.ClassPreamble(ArchiveClass::ZOLVANData);
  writeVector(out, data.drivingBehaviors);
  writeVector(out, data.links);
  writeVector(out, data.signalControllers);
  return out.Take();
}

std::vector<unsigned char> EncodeReply(const ZOLVANTimestepData& data) {
  ArchiveWriter out;
  out.ClassPreamble(ArchiveClass::ZOLVANTimestepData);
  out.Double(data.simulationSecond);
  out.Double(data.nextSimulationSecond);
  out.Double(data.timeStepLength);
  writeVector(out, data.detectors);
  writeVector(out, data.roadsideUnits);
  writeVector(out, data.signalGroups);
  writeVector(out, data.vehicles);
  return out.Take();
}

// A bare value without a class preamble; DecodeBoolReply reads it the same way.
std::vector<unsigned char> EncodeReply(bool value) {
  ArchiveWriter out;
  out.Bool(value);
  return out.Take();
}

std::vector<unsigned char> EncodeReply(std::int32_t value) {
  ArchiveWriter out;
  out.I32(value);
  return out.Take();
}

ZOLVANData DecodeZOLVANData(const std::vector<unsigned char>& body) {
  ArchiveReader in(body);
  in.ClassPreamble(ArchiveClass::ZOLVANData);
  ZOLVANData data;
  data.drivingBehaviors = readVector<DrivingBehaviorParSet>(in);
  data.links = readVector<Link>(in);
  data.signalControllers = readVector<SignalController>(in);
  in.ExpectEnd();
  return data;
}

ZOLVANTimestepData DecodeZOLVANTimestepData(const std::vector<unsigned char>& body) {
  ArchiveReader in(body);
  in.ClassPreamble(ArchiveClass::ZOLVANTimestepData);
  ZOLVANTimestepData data;
  // All three are plain doubles, so a swapped order would decode without an error and give wrong
  // times.
  data.simulationSecond = in.Double();
  data.nextSimulationSecond = in.Double();
  data.timeStepLength = in.Double();
  data.detectors = readVector<Detector>(in);
  data.roadsideUnits = readVector<RoadsideUnit>(in);
  data.signalGroups = readVector<SignalGroup>(in);
  data.vehicles = readVector<Vehicle>(in);
  in.ExpectEnd();
  return data;
}

bool DecodeBoolReply(const std::vector<unsigned char>& body) {
  ArchiveReader in(body);
  const bool value = in.Bool();
  // Comes before the return, so a body with bytes left over is refused rather than cut to its
  // first value.
  in.ExpectEnd();
  return value;
}

std::int32_t DecodeIntReply(const std::vector<unsigned char>& body) {
  ArchiveReader in(body);
  const std::int32_t value = in.I32();
  in.ExpectEnd();
  return value;
}

}  // namespace zolvan::c2x
