/*
 * Counts how long signal groups stayed green or red during a run and writes the counts as a text
 * file of means, tables and star bars. One static Outputs object carries the open flag, run
 * number, signal-changes writer and histograms between the calls. Opening resets it, phases are
 * then counted one by one, and closing shuts the writer and produces the file. Phases reported
 * while the outputs are closed are dropped. The text sections read the histograms through a helper
 * that substitutes zeros for groups without counts.
 */
#include "signalcontrol/green_time_distribution.h"

#include "core/message_log.h"
#include "kernel/step/clock.h"
#include "platform/msgbus/translator.h"
#include "platform/netmodel/evaluation.h"
#include "platform/netmodel/network.h"
#include "platform/netmodel/signal_controller.h"
#include "platform/netmodel/simulation.h"
#include "platform/zutils/text_conversion.h"
#include "services/result_file.h"
#include "signalcontrol/signal_changes_protocol.h"
#include "signalcontrol/signal_controller_sim_data.h"
#include "signalcontrol/signalcontrol.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <map>
#include <memory>
#include <string>

namespace zolvan::signalcontrol {
namespace {

// The signal-control outputs of the current run.
struct Outputs {
  bool open = false;
  uint32_t run = 0;
  std::unique_ptr<SignalChangesProtocolWriter> protocol;
  // Keyed by group address, with an entry made at the group's first counted phase. Closing leaves
  // the map filled, so the histograms can still be read until the next opening clears them.
  std::map<const CSignalGroup*, GreenTimeHistograms> histograms;
};

Outputs& outputs() {
  static Outputs o;
  return o;
}

std::string tr(const wchar_t* text) { return ZUtils::WideToUtf8(Translator::GetTranslated(std::wstring(text))); }

// Weights each class index by its count: two phases in class 10 and one in class 20 give 40 / 3 =
// 13.3 s. Phases beyond the top class enter with the top index, and the entries in class 0 pull
// the mean down. An empty histogram divides by 1 and gives 0.
template <std::size_t N>
double mean(const std::array<uint16_t, N>& counts) {
  double sum = 0.0;
  double n = 0.0;
  for (std::size_t i = 0; i < N; ++i) {
    sum += static_cast<double>(i) * counts[i];
    n += counts[i];
  }
  return sum / (n == 0.0 ? 1.0 : n);
}

// Groups without a counted phase get a shared empty histogram, so they keep their column or row,
// filled with zeros.
const GreenTimeHistograms& histogramsOf(const CSignalGroup& group) {
  static const GreenTimeHistograms kEmpty{};
  const GreenTimeHistograms* h = GetGreenTimeHistograms(group);
  return h != nullptr ? *h : kEmpty;
}

// "LSA <no>" ("SC <no>" in English) and the section's label.
void sectionTitle(std::FILE* f, const CSignalController& sc, const wchar_t* label) {
  std::fprintf(f, "%s %" PRIu32, tr(L"LSA").c_str(), sc.GetNo());
  std::fprintf(f, ", %s:\n", tr(label).c_str());
}

void groupHeader(std::FILE* f, const CSignalController& sc) {
  std::fprintf(f, "%s;", tr(L"t|Sg").c_str());
  for (const auto& g : sc.GetSignalGroups()) std::fprintf(f, "%5" PRIu32 ";", g->GetNo());
  std::fputs("\n", f);
}

template <std::size_t N>
void bars(std::FILE* f, const std::array<uint16_t, N>& counts) {
  // The class index, the count and one star per phase: 3 phases of 12 s print as 12, 3 and three
  // stars. Empty classes get no line.
  for (std::size_t i = 0; i < N; ++i) {
    if (counts[i] == 0) continue;
    std::fprintf(f, "%3u %3u  ", static_cast<unsigned>(i), static_cast<unsigned>(counts[i]));
    std::fputs(std::string(counts[i], '*').c_str(), f);
    std::fputs("\n", f);
  }
}

void groupBars(std::FILE* f, const CSignalController& sc, const CSignalGroup& g, const wchar_t* label,
               double average) {
  std::fprintf(f, "%s %" PRIu32, tr(L"LSA").c_str(), sc.GetNo());
  std::fprintf(f, ", %s %" PRIu32 ", %s:  (%s: %5.1f)\n", tr(L"Signalgruppe").c_str(), g.GetNo(), tr(label).c_str(),
               tr(L"Mittelwert").c_str(), average);
}

// Walks the controllers three times, so the file lists all mean greens first, then all tables,
// then all bar charts.
void writeSections(std::FILE* f, const CNetwork& network) {
  const auto& controllers = network.GetManager<CSignalController>();
  for (const CSignalController& sc : controllers) {
    std::fputs("\n\n", f);
    sectionTitle(f, sc, L"Mittlere Grünzeiten");
    std::fprintf(f, "%15s;%10s;\n", tr(L"Signalgruppe").c_str(), tr(L"t").c_str());
    for (const auto& g : sc.GetSignalGroups())
      std::fprintf(f, "%15" PRIu32 ";%10.1f;\n", g->GetNo(), mean(histogramsOf(*g).green));
  }
  for (const CSignalController& sc : controllers) {
    std::fputs("\n\n", f);
    sectionTitle(f, sc, L"Grünzeiten");
    groupHeader(f, sc);
    for (int32_t i = 0; i < kGreenClasses; ++i) {
      std::fprintf(f, "%3d; ", i);
      for (const auto& g : sc.GetSignalGroups())
        std::fprintf(f, "%5u;", static_cast<unsigned>(histogramsOf(*g).green[static_cast<std::size_t>(i)]));
      std::fputs("\n", f);
    }
    std::fputs("\n", f);
    sectionTitle(f, sc, L"Rotzeiten");
    groupHeader(f, sc);
    constexpr int32_t kLastRedLine = kGreenClasses - 1;  // the red table ends with "120 and more"
    for (int32_t i = 0; i < kLastRedLine; ++i) {
      std::fprintf(f, "%3d; ", i);
      for (const auto& g : sc.GetSignalGroups())
        std::fprintf(f, "%5u;", static_cast<unsigned>(histogramsOf(*g).red[static_cast<std::size_t>(i)]));
      std::fputs("\n", f);
    }
    std::fprintf(f, "%3d; ", kLastRedLine);
    for (const auto& g : sc.GetSignalGroups()) {
      const auto& red = histogramsOf(*g).red;
      unsigned sum = 0;
      // The last red line adds up classes 120 to 300, so the red table has as many lines as the
      // green one and no phase is lost from it.
      for (int32_t i = kLastRedLine; i < kRedClasses; ++i) sum += red[static_cast<std::size_t>(i)];
      std::fprintf(f, "%5u;", sum);
    }
    std::fputs("\n", f);
  }
  for (const CSignalController& sc : controllers) {
    std::fputs("\n", f);
    for (const auto& g : sc.GetSignalGroups()) {
      const GreenTimeHistograms& h = histogramsOf(*g);
      std::fputs("\n", f);
      groupBars(f, sc, *g, L"Grünzeiten", mean(h.green));
      bars(f, h.green);
      std::fputs("\n", f);
      groupBars(f, sc, *g, L"Rotzeiten", mean(h.red));
      bars(f, h.red);
    }
  }
}

}  // namespace

bool OpenSignalChangesProtocol(const CNetwork& network, uint32_t run) {
  Outputs& o = outputs();
  // The previous run's writer and counts go first, because the early return below would otherwise
  // leave them in place for the new run.
  o.protocol.reset();
  o.histograms.clear();
  o.run = run;
  o.open = true;
  const CEvaluation& evaluation = network.GetEvaluation();
  if (!evaluation.signalChangesActive) return true;
  o.protocol = std::make_unique<SignalChangesProtocolWriter>(evaluation.signalChangesWriteFile,
                                                             evaluation.signalChangesWriteDatabase, run);
  const bool opened = o.protocol->Open(network);
  // A writer with neither file nor table is dropped, so GetSignalChangesProtocol gives null; the
  // result of its Open is still passed to the caller.
  if (!o.protocol->HasFile() && !o.protocol->HasTable()) o.protocol.reset();
  return opened;
}

void CloseSignalControlOutputs(const CNetwork& network) {
  Outputs& o = outputs();
  // The flag makes a second close do nothing, so the distribution is not written twice for one
  // opening.
  if (!o.open) return;
  o.open = false;
  if (o.protocol) o.protocol->Close();
  o.protocol.reset();
  WriteGreenTimeDistribution(network);
}

SignalChangesProtocolWriter* GetSignalChangesProtocol() { return outputs().protocol.get(); }

void AccumulateGreenTimeDistribution(const CSignalController& controller, const CSignalGroup& group,
                                     int32_t oldState, double duration) {
  const CNetwork* network = GetGlobalNetwork();
  if (network == nullptr || !outputs().open) return;
  const CEvaluation& evaluation = network->GetEvaluation();
  // A start that never ran has no distribution to write over an earlier one.
  if (!evaluation.greenTimeDistrWriteFile || evaluation::IsStartAbandoned()) return;
  const double t = run::SimulationSecond();
  // Both limits are inclusive and only the clock at the time of the call is compared: a phase that
  // began before the span is counted with its full duration.
  if (t < evaluation.greenTimeDistrFromTime || t > evaluation.greenTimeDistrToTime) return;
  // Phases of other states, such as amber, are not counted.
  if (oldState != kStateGreen && oldState != kStateRed) return;
  // Fractions are cut off, not rounded: 12.9 s falls in class 12.
  const auto k = static_cast<int64_t>(std::trunc(duration));
  const CSignalControllerSimData* record = SimDataOf(controller);
  const auto cycle = static_cast<int64_t>(std::trunc(record != nullptr ? record->GetCycleTime() : 0.0));
  // Each whole cycle a phase spanned counts as a cycle in which the other
  // state lasted 0 s.
  const int64_t wholeCycles = !controller.variableCycle && cycle != 0 ? k / cycle : 0;
  // Reached only after the filters above, so a group whose phases are all rejected gets no entry.
  GreenTimeHistograms& h = outputs().histograms[&group];
  if (oldState == kStateGreen) {
    // Overlong phases collect in the top class: a green of 150 s counts in class 120, and a red of
    // 400 s below in class 300.
    h.green[static_cast<std::size_t>(std::clamp<int64_t>(k, 0, kGreenClasses - 1))] += 1;
    h.red[0] = static_cast<uint16_t>(h.red[0] + wholeCycles);
  } else {
    h.red[static_cast<std::size_t>(std::clamp<int64_t>(k, 0, kRedClasses - 1))] += 1;
    h.green[0] = static_cast<uint16_t>(h.green[0] + wholeCycles);
  }
}

const GreenTimeHistograms* GetGreenTimeHistograms(const CSignalGroup& group) {
  const auto& all = outputs().histograms;
  auto it = all.find(&group);
  return it != all.end() ? &it->second : nullptr;
}

void WriteGreenTimeDistribution(const CNetwork& network) {
  const CEvaluation& evaluation = network.GetEvaluation();
  if (!evaluation.greenTimeDistrWriteFile) return;
  const std::wstring fileName = evaluation::GetEvaluationFileName(L"lzv", outputs().run);
  std::FILE* file = nullptr;
  if (!evaluation::OpenEvaluationFile(file, fileName, false) || file == nullptr) {
    LogWithPriority<ZMessaging::MessagePriority::Error>(
        L"LSA-Grünzeitverteilungsdatei %s konnte nicht zum Schreiben geöffnet werden.", fileName);
    return;
  }
  evaluation::WriteEvaluationFileHeader(file, L"LSA-Laufzeitenverteilung");
  // The heading shows the smaller of simulation period and end of the span: a period of 3600 with
  // an end of 99999 prints 3600.
  const int32_t until = std::min(static_cast<int32_t>(network.GetSimulation().simPeriod), evaluation.greenTimeDistrToTime);
  std::fprintf(file, "%s: %d - %d\n", tr(L"Zeit").c_str(), evaluation.greenTimeDistrFromTime, until);
  writeSections(file, network);
  evaluation::CloseEvaluationFile(file, fileName);
}

}  // namespace zolvan::signalcontrol
