#pragma once
// Consistency checks for lists of object numbers (the vehicle classes a
// signal head affects, the links of a route), which the file stores as
// numbers rather than as single references.

#include "platform/netmodel/net_object_base.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Adds a problem for attribute when a number of the list names no object of
// that type in the object's network.
void CheckNumbersExist(const CNetObjectBase& object, const char* attribute, const std::vector<uint32_t>& numbers,
                       int32_t typeNumber, std::vector<std::pair<std::string, std::string>>& problems);

class CLink;

// Adds problems when link is missing, lane (1 = rightmost; 0 = all lanes,
// allowed only when zeroMeansAll) is not a lane of it, or pos (m) lies
// beyond its end.
void CheckLanePosition(const CLink* link, uint32_t linkKey, uint32_t lane, bool zeroMeansAll, double pos,
                       const char* posAttribute, std::vector<std::pair<std::string, std::string>>& problems);
