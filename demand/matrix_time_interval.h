#pragma once
// TZeitIntervall ("time interval"): the time interval of one matrix file of
// the assignment, and the two callbacks of the ordered list of them: the
// comparison that orders the list and the release of an element.

namespace zolvan::kernel {
struct TListe;
}

namespace zolvan::assignment {

struct TZeitIntervall {
  double from = 0.0;  // s, simulation time
  double to = 0.0;    // s, simulation time
};

// A new interval ("ZeitIntervallNeu", new time interval); null when memory
// is out.
TZeitIntervall* ZeitIntervallNeu(double from, double to);

// Frees `interval` ("ZeitIntervallFrei", free time interval) and sets it to
// null; nothing for null.
void ZeitIntervallFrei(TZeitIntervall*& interval);

// Order of two intervals ("ZeitIntervalleComp", compare time intervals): by
// start, then by end. Intervals closer than 0.01 s at both ends are equal
// (0); -1 when `a` comes first, else 1. A missing interval is an internal
// error and compares equal.
int ZeitIntervalleComp(const TZeitIntervall* a, const TZeitIntervall* b);

// A new empty list of intervals, ordered by ZeitIntervalleComp and freeing
// its elements with ZeitIntervallFrei; null when memory is out. Elements are
// made with ZeitIntervallNeu and inserted with ListeElementEinfuegen.
kernel::TListe* ZeitIntervallListeNeu();

}  // namespace zolvan::assignment
