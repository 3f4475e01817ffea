#pragma once
// Attributes that the program's classes are defined to have but that this
// version does not hold yet, so that a request for one is told apart from a
// misspelt name.

#include "platform/attrbase/attribute_if.h"

#include <string_view>

// True when `attribute` is defined for the class of `attributes` but not
// available in this version (and is not in its table).
bool IsAttributeNotYetAvailable(const CAttributeIFBase& attributes, std::string_view attribute);
