/*
 * The destructor body runs the release call, if given, before the member vectors destroy their
 * objects.
 */
#include "simdata/node_sim_data.h"

#include "platform/netmodel/measurements.h"
#include "platform/netmodel/node_edge.h"

namespace zolvan::simdata {

CNodeSimData::CNodeSimData(RecordRelease release) : release_(release) {}

CNodeSimData::~CNodeSimData() {
  if (release_) release_(*this);
}

}  // namespace zolvan::simdata
