/*
 * Turns the user's actions in the pedestrian OD-matrix window into edits by PedODMatrixHandler,
 * and keeps a local matrix against which new volumes are compared. The constructor decides whether
 * the input and static-route interval sets match; after that current_, counted from 1, picks the
 * interval pair that is read and written. GetMatrix has to run before the first cell edit and
 * again after a change of interval, origins or destinations, because the edits are compared with
 * matrix_ as last built. PedODMatrixDLG holds one transaction open around the window, and removals
 * open a further one inside it.
 */
#include "pedestrians/od_matrix_dialog.h"

#include "core/message_factory.h"
#include "platform/msgbus/question.h"
#include "platform/netfoundation/scoped_transaction.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/pedestrian_area.h"
#include "platform/netmodel/time_interval.h"
#include "platform/zutils/numeric.h"
#include "platform/zutils/post_assert.h"
#include "platform/zutils/text_conversion.h"

#include <boost/format.hpp>

#include <algorithm>
#include <exception>

namespace zolvan::pedestrians {
namespace {

// Interval starts this close are the same start.
constexpr double kSameStartS = 0.01;

// The caller passes its own __PRETTY_FUNCTION__, so the assertion names the rejected operation;
// __LINE__ is the same for all of them.
void invalidCall(const char* signature) {
  ZUtils::PostAssertWithMessage(std::string("_Internal error:Invalid function Call!"), "PedODMatrixDLG", __LINE__,
                                signature);
}

// %g drops trailing zeros and keeps six significant digits, so an interval from 0 to 3600 reads "0
// - 3600".
std::wstring span(const CTimeInterval& interval) {
  return ZUtils::Utf8ToWide((boost::format("%g - %g") % interval.GetStart() % interval.GetEffectiveEnd()).str());
}

// Counts from 1, as current_ does. A missing set, n = 0 or an n past the last interval gives null,
// so callers can pass on "no interval" without range checks of their own.
const CTimeInterval* nth(const CTimeIntervalSet* set, uint32_t n) {
  return set && n >= 1 && n <= set->GetNumIntervals() ? set->GetTimeInterval(n) : nullptr;
}

}  // namespace

CPedODMatrixDLG::CPedODMatrixDLG(CNetworkBase& network)
    : network_(network),
      inputs_(network.GetTimeIntervalSetManager().GetNoThrow(TimeIntervalSetNoPedestrianInput)),
      routes_(network.GetTimeIntervalSetManager().GetNoThrow(TimeIntervalSetNoPedestrianRouteStatic)) {
  const std::size_t inputCount = inputs_ ? inputs_->GetNumIntervals() : 0;
  const std::size_t routeCount = routes_ ? routes_->GetNumIntervals() : 0;
  // Two missing or empty sets both count 0 and therefore match. Otherwise the starts are compared
  // pair by pair, not the ends: 0, 600 matches 0, 600.005 but not 0, 900. The loop stops at the
  // first difference.
  aligned_ = inputCount == routeCount;
  for (std::size_t i = 0; aligned_ && i < inputCount; ++i)
    aligned_ = ZUtils::equalsNear(inputs_->timeInts[i]->GetStart(), routes_->timeInts[i]->GetStart(), kSameStartS);
  PedODMatrixHandler::CollectPedODMatrixOrigins(network_, origins_, destinations_, true);
}

void CPedODMatrixDLG::Read(int) { invalidCall(__PRETTY_FUNCTION__); }
int CPedODMatrixDLG::Save(int) {
  invalidCall(__PRETTY_FUNCTION__);
  return 0;
}
int CPedODMatrixDLG::DeleteItem(int) {
  invalidCall(__PRETTY_FUNCTION__);
  return 0;
}
void CPedODMatrixDLG::New() { invalidCall(__PRETTY_FUNCTION__); }
void CPedODMatrixDLG::Copy(int) { invalidCall(__PRETTY_FUNCTION__); }

// When the sets differ, or there is no input set, the dialog works on a single interval, which
// fits the initial current_ of 1.
int CPedODMatrixDLG::GetTimeIntervalCount() const {
  return aligned_ && inputs_ ? static_cast<int>(inputs_->GetNumIntervals()) : 1;
}

// Stays empty where GetTimeIntervalCount falls back to 1, so a count of 1 does not promise a text.
std::vector<std::wstring> CPedODMatrixDLG::GetTimeIntervalTexts() const {
  std::vector<std::wstring> texts;
  if (aligned_ && inputs_)
    for (const auto& interval : inputs_->timeInts) texts.push_back(span(*interval));
  return texts;
}

std::wstring CPedODMatrixDLG::GetTimeIntervalInfo() const {
  if (aligned_) return {};
  std::wstring info;
  if (const CTimeInterval* first = nth(inputs_, 1))
    info += ZMessaging::MakeMessage(L"Pedestrian inputs time interval: %g - %g", first->GetStart(), first->GetEffectiveEnd()).Get();
  // Added even if the input set has no first interval, which keeps the route text on the second
  // line.
  info += L"\n";
  if (const CTimeInterval* first = nth(routes_, 1))
    info += ZMessaging::MakeMessage(L"Pedestrian static routes time interval: %g - %g", first->GetStart(),
                                    first->GetEffectiveEnd())
                .Get();
  return info;
}

void CPedODMatrixDLG::ChangeTimeInterval(int index) {
  if (!aligned_)
    ZUtils::PostAssertWithMessage(std::string("Internal error: time interval cannot be changed (time intervals differ)."),
                                  "PedODMatrixDLG", __LINE__, __PRETTY_FUNCTION__);
  // Turns an index from 0 into a number from 1: 2 becomes 3, and -1 becomes 1. No upper bound is
  // applied; past the end, nth answers null. matrix_ keeps the previous interval's volumes until
  // GetMatrix is called.
  current_ = static_cast<uint32_t>(std::max(index, 0)) + 1;
}

const CTimeInterval* CPedODMatrixDLG::inputInterval() const { return nth(inputs_, current_); }
const CTimeInterval* CPedODMatrixDLG::routeInterval() const { return nth(routes_, current_); }

// Rebuilds matrix_ on each call and returns a reference to it, so a later call or cell edit
// changes what an earlier caller still holds.
const CPedestrianODMatrix& CPedODMatrixDLG::GetMatrix() {
  PedODMatrixHandler::BuildPedODMatrix(matrix_, origins_, destinations_, inputInterval(), routeInterval());
  return matrix_;
}

void CPedODMatrixDLG::UpdateVolumes(std::vector<CPedestrianODMatrixField>& fields) const {
  PedODMatrixHandler::UpdatePedODMatrixVolumes(fields, inputInterval(), routeInterval());
}

// Appends without clearing the list first. The pointers lead to the network's own areas, so they
// hold only as long as those areas exist.
void CPedODMatrixDLG::GetNonDestinationAreas(std::list<CPedestrianArea*>& areas) const {
  for (CPedestrianArea& area : network_.GetManager<CPedestrianArea>())
    if (!PedODMatrixHandler::IsDestinationCandidate(area)) areas.push_back(&area);
}

void CPedODMatrixDLG::GetNonOriginAreas(std::list<CPedestrianArea*>& areas) const {
  for (CPedestrianArea& area : network_.GetManager<CPedestrianArea>())
    if (!PedODMatrixHandler::IsUsableOrigin(area)) areas.push_back(&area);
}

// Rereads the two area sets after a network edit. matrix_ is not rebuilt here, so GetMatrix must
// follow before its cells fit the new sets.
void CPedODMatrixDLG::refresh() {
  PedODMatrixHandler::CollectPedODMatrixOrigins(network_, origins_, destinations_, false);
}

bool CPedODMatrixDLG::AddOrigin(uint32_t areaNo) {
  if (!PedODMatrixHandler::AddOrigin(network_, areaNo)) return false;
  refresh();
  return true;
}

bool CPedODMatrixDLG::AddDestination(uint32_t areaNo) {
  if (!PedODMatrixHandler::AddDestination(network_, areaNo)) return false;
  refresh();
  return true;
}

bool CPedODMatrixDLG::removeAll(const std::vector<uint32_t>& areaNos, const std::wstring& name,
                                bool (*remove)(CNetworkBase&, uint32_t)) {
  CScopedTransaction transaction(network_.GetCommandProcessor(), ZUtils::WideToUtf8(name));
  for (uint32_t no : areaNos)
    if (!remove(network_, no)) return false;  // the transaction takes everything back
  transaction.Commit();
  // Reached only after the commit: a failed removal leaves origins_ and destinations_ as they
  // were, in step with the restored network.
  refresh();
  return true;
}

bool CPedODMatrixDLG::RemoveOrigins(const std::vector<uint32_t>& areaNos) {
  return removeAll(areaNos, ZMessaging::MakeMessage(L"Pedestrian OD Matrix Dialog: RemoveOrigin").Get(),
                   &PedODMatrixHandler::RemoveOrigin);
}

bool CPedODMatrixDLG::RemoveDestinations(const std::vector<uint32_t>& areaNos) {
  return removeAll(areaNos, ZMessaging::MakeMessage(L"Pedestrian OD Matrix Dialog: RemoveDestination").Get(),
                   &PedODMatrixHandler::RemoveDestination);
}

// A volume of -1 marks an empty cell, while 0 is a real volume. For a pair without an entry, -1 is
// therefore no change but 0 is one.
bool CPedODMatrixDLG::changed(const CPedestrianODMatrixField& field) const {
  const CPedestrianODMatrixField* entry = matrix_.GetEntry(field.origin, field.destination);
  return entry ? entry->volume != field.volume : field.volume != -1.0;
}

// Repeats in matrix_ an edit the handler has accepted, so the next changed() compares with the new
// volume without a rebuild.
void CPedODMatrixDLG::store(const CPedestrianODMatrixField& field) {
  if (field.volume == -1.0)
    matrix_.RemoveEntry(field.origin, field.destination);
  else
    matrix_.SetEntry(field);
}

bool CPedODMatrixDLG::ChangeCell(const CPedestrianODMatrixField& field) {
  if (!changed(field)) return true;
  // Emptying a cell deletes the route and with it the flows of the other intervals, so a single
  // route interval needs no question. Cancel returns before anything is changed.
  if (field.volume == -1.0 && routes_ && routes_->GetNumIntervals() >= 2 &&
      !ZMessaging::PostAsk2(ZMessaging::Buttons::OkCancel,
                            ZMessaging::MakeMessage(
                                L"Deleting the cell content will remove the flow for this OD relation for all time "
                                L"intervals because the route is deleted. If you want to set the flow to zero only for "
                                L"the current time interval please enter 0 in the cell instead.")))
    return false;
  // matrix_ still holds the old volume during this call. Storing earlier would leave it ahead of
  // the network if the edit were refused.
  if (!PedODMatrixHandler::ApplyPedODMatrixEdit(matrix_, field, inputInterval(), routeInterval())) return false;
  store(field);
  return true;
}

bool CPedODMatrixDLG::ChangeCells(const std::vector<CPedestrianODMatrixField>& fields) {
  std::vector<CPedestrianODMatrixField> kept;
  // Dropping unchanged fields first means that a cell which was already empty does not raise the
  // question below.
  for (const auto& f : fields)
    if (changed(f)) kept.push_back(f);
  const bool anyEmptied = std::any_of(kept.begin(), kept.end(), [](const auto& f) { return f.volume == -1.0; });
  if (anyEmptied && routes_ && routes_->GetNumIntervals() > 0 &&
      !ZMessaging::PostAsk2(ZMessaging::Buttons::OkCancel,
                            ZMessaging::MakeMessage(
                                L"Deleting cell contents will remove the flow for the corresponding OD relations for "
                                L"all time intervals because the routes are deleted. If you want to set the flows to "
                                L"zero only for the current time interval please enter 0 in these cells instead.")))
    return false;
  // One call carries all edits, and nothing is stored unless it succeeds. The stores run in list
  // order, so of two fields for the same pair the last decides matrix_.
  if (!PedODMatrixHandler::ApplyPedODMatrixEdits(matrix_, kept, inputInterval(), routeInterval())) return false;
  for (const auto& f : kept) store(f);
  return true;
}

bool PedODMatrixDLG(CNetworkBase& network, const PedODMatrixWindow& window) {
  try {
    // Declared before the transaction, so it is destroyed after it: locals go in reverse order.
    CPedODMatrixDLG dialog(network);
    CScopedTransaction transaction(network.GetCommandProcessor(),
                                   ZUtils::WideToUtf8(ZMessaging::MakeMessage(L"Pedestrian OD Matrix Dialog").Get()));
    // An unset window function counts as a cancelled dialog; calling it would throw
    // std::bad_function_call. Any result but 1 leaves without Commit.
    if (!window || window(dialog, network) != 1) return false;
    transaction.Commit();
    return true;
  } catch (const std::exception& e) {
    // Unwinding has already destroyed the uncommitted transaction when this runs, so the changes
    // are taken back before the assertion is posted.
    ZUtils::PostAssertWithMessage(std::string(e.what()), "PedODMatrixDLG", __LINE__, __PRETTY_FUNCTION__);
  } catch (...) {
    ZUtils::PostAssert("PedODMatrixDLG", __LINE__, __PRETTY_FUNCTION__);
  }
  return false;
}

}  // namespace zolvan::pedestrians
