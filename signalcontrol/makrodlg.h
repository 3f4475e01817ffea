#pragma once
// What the macro editor does with a macro's requests: the row texts of its
// request list and the insertion of a request, refused when it overlaps an
// existing request of the same detector.

#include "signalcontrol/makro_datei.h"

#include <string>
#include <vector>

namespace zolvan::signalcontrol {

// The editor's text of a request kind ("Einzeln", "Stehend", "Laufend",
// "ÖV-Telegr."), translated; empty with an inconsistency report otherwise.
std::wstring str_id(TplAnfTyp kind);
// The row of a request in the editor's list, cells separated by "|"; the
// cycle cells stay empty when the controller takes its cycle from its program.
std::string anf_to_text(const MakroAnf& request, bool cycleFromProgram);
// Whether `request` (kind 1 to 3) overlaps a request of the same controller
// and detector in `requests`; kind 4 never does.
bool anforderung_ueberlappt(const std::vector<MakroAnf>& requests, const MakroAnf& request);
// Inserts `request` before row `before` (the end line: at the end) unless it
// overlaps; then logs "Einfügen wegen Überlappung mit existierender
// Anforderung nicht möglich!" and leaves the list unchanged.
bool anforderung_einfuegen(std::vector<MakroAnf>& requests, std::size_t before, const MakroAnf& request);

}  // namespace zolvan::signalcontrol
