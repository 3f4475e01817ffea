#pragma once
// The runs a result set already holds: the result files "<name>_<run>.<ext>"
// in the evaluation output folder and the rows of the evaluation database
// "<name>.db", each led by its run number. A run numbers its results past
// all of them, so that a start of a network that was not saved after its
// last run (and so does not list that run) writes over none of its files or
// rows.

#include <cstdint>
#include <string>

class CNetwork;

namespace zolvan::evaluation {

// The folder `network`'s result files and database go to: the evaluation's
// output folder, else the network file's folder; empty without either.
std::wstring EvaluationResultFolder(const CNetwork& network);

// One above the highest run number of a result file (a regular file) of
// `network` in its result folder and of a row of its evaluation database (whether the
// database is switched on or not); 1 when there is neither. A database that
// cannot be read counts as holding no rows (the run says why when it opens
// it).
uint32_t FirstFreeRunNumber(const CNetwork& network);

}  // namespace zolvan::evaluation
