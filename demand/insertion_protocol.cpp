/*
 * Keeps the text file of inserted vehicles and lays out the model segments of a vehicle in world
 * coordinates. The file and its name live in one process-wide object: opening sets both, each
 * record goes to the open file, and closing clears them. Records written while no file is open are
 * dropped without a message, so callers need not ask first. The segment layout shares nothing with
 * the file and works on the vehicle alone.
 */
#include "demand/insertion_protocol.h"

#include "simdata/records/vehicle_record.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/lane.h"
#include "platform/netmodel/model_2d3d.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/network_parameters.h"
#include "platform/netmodel/simulation.h"
#include "services/result_file.h"
#include "simdata/lane_sim_data.h"

#include <cinttypes>
#include <cstdio>
#include <string>

namespace zolvan::demand {
namespace {

struct Protocol {
  std::FILE* file = nullptr;
  std::wstring fileName;
};

Protocol& protocol() {
  static Protocol p;
  return p;
}

}  // namespace

bool InitVehicleInputProtocolFile(const CNetwork& network, uint32_t run) {
  // An earlier file is closed first, since its handle and name are about to be replaced. This also
  // happens when the new run wants no protocol.
  CloseVehicleInputProtocolFile();
  if (!network.GetEvaluation().vehInputProtocol) return true;
  Protocol& p = protocol();
  p.fileName = evaluation::GetEvaluationFileName(kInsertionProtocolExtension, run);
  if (!evaluation::OpenEvaluationFile(p.file, p.fileName, false)) {
    p.fileName.clear();
    return false;
  }
  if (!p.file) {
    // The user goes on without the protocol.
    p.fileName.clear();
    return true;
  }
  evaluation::WriteEvaluationFileHeader(p.file, kInsertionProtocolTitle);
  // Returns an object by value; each one lives until the fprintf below has returned, so its
  // c_str() stays valid. The column widths repeat those of the record line and must change
  // together with them.
  auto title = [](const char* text) { return Translator::GetTranslated(std::string(text)); };
  std::fprintf(p.file, "%8s;%10s;%3s;%10s;%10s;%10s;%6s;\n", title("Zeit").c_str(), title("Strecke").c_str(),
               title("Lane").c_str(), title("FzNr").c_str(), title("FzTypNr").c_str(), title("Linie").c_str(),
               title("VWunsch").c_str());
  return true;
}

void WriteVehicleInputProtocolRecord(const CNetPara& netPara, int32_t vehicleNumber, double time,
                                     uint32_t linkNumber, int32_t laneNumber, uint32_t vehicleTypeNumber,
                                     uint32_t line, double desiredSpeedMps) {
  // The printed order differs from the parameter order: time, link, lane, vehicle, type, line,
  // speed.
  std::FILE* file = protocol().file;
  if (!file) return;
  // Fixed-width integers: the columns print the same on every platform.
  std::fprintf(file, "%8.1f;%10" PRId32 ";%3" PRId32 ";%10" PRId32 ";%10" PRIu32 ";%10" PRId32 ";%6.1f;\n", time,
               static_cast<int32_t>(linkNumber), laneNumber, vehicleNumber, vehicleTypeNumber,
               static_cast<int32_t>(line), netPara.ConvertFromInternalToExternalSpeed(desiredSpeedMps));
}

void CloseVehicleInputProtocolFile() {
  Protocol& p = protocol();
  // The name is cleared only after this call, which still needs it.
  evaluation::CloseEvaluationFile(p.file, p.fileName);
  p.fileName.clear();
}

std::filesystem::path VehicleInputProtocolPath() { return std::filesystem::path(protocol().fileName); }

void PositionModelSegments(kernel::TFahrzeug& vehicle) {
  kernel::TSimFahrzeug* r = vehicle.simVehicle;
  const CLane* lane = vehicle.lane ? vehicle.lane->GetLane() : nullptr;
  // Without a record, model or lane the earlier segment positions stay as they are.
  if (!r || !r->model || !lane) return;
  const auto& segments = r->model->GetSegments();
  r->segmentPositions.assign(segments.size(), kernel::SegmentPosition{});
  const double s = r->lateralPosition;
  auto at = [&](double x) {
    const CWorldPoint p = lane->GoForward(x, s);
    return std::array<double, 3>{p.x, p.y, p.z};
  };
  double joint = 0.0;
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const CModel2D3DSegment& seg = segments[k];
    // The first segment is set so that its front meets the vehicle's position; each further one
    // hangs on the joint left by the one before. With position 100, distB 1 and distE 5 the first
    // has q 99, front 100 and joint 95; a second with distA and distB 0.5 then has q 94.5 and
    // front 95.
    const double q = k == 0 ? vehicle.position - seg.distB : joint - seg.distA;
    const double front = q + seg.distB;
    auto& points = r->segmentPositions[k].points;
    points[0] = at(q);
    points[3] = at(front);
    points[1] = at(front - seg.distC);
    points[2] = at(front - seg.distD);
    points[4] = at(front - seg.length);
    // Carried into the next pass, so the segments must be handled from front to rear.
    joint = front - seg.distE;
  }
}

}  // namespace zolvan::demand
