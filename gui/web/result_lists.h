#pragma once
// The result lists of the browser page (Lists, Results): tables built from
// what the runs measured, shown as the object lists are, to be read only.
// An evaluation's list has one row per simulation run, time interval of the
// evaluation's interval set and evaluated object (a data-collection
// measurement, a link evaluation segment, a node movement), and one column
// per result attribute, the per-class ones once per class ("Vehicles(All)",
// "Vehicles(10)"), as AttValue reads them. The paths of the dynamic
// assignment list their volumes and travel times per evaluation interval;
// the vehicles and pedestrians in the network those of the run in progress
// with their main attributes.

#include <cstdint>
#include <optional>
#include <string>

class CNetwork;

namespace zolvan::gui::web {

// Whether the Lists entry `listId` is a result list the page builds here.
bool IsResultList(int32_t listId);

// The result list of entry `listId`, titled `title`, in the object lists'
// form (gui/web/object_lists.h) with "results":true and type number 0 (no
// row is edited); at most kListRowLimit rows, "total" counting all. A list
// with nothing measured yet has no rows and says so in "note". None for an
// id that is no result list.
std::optional<std::string> ResultListJson(const CNetwork& network, int32_t listId, const std::string& title);

}  // namespace zolvan::gui::web
