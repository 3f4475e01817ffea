#pragma once
// exchange/exchange.h: the only exchange header other folders include. The
// imports and exports of other formats: the planning product's files and
// converter, the assignment start solution, the ANM import, CAD drawings,
// pedestrian trajectories and the text file for 3D modelling.

#include "exchange/mervo_export.h"
#include "exchange/anm_import.h"
#include "exchange/assignment_start_solution.h"
#include "exchange/cad_import_dlg.h"
#include "exchange/hermes_import.h"
#include "exchange/max3d_export.h"
