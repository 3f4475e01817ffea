#include "gui/web/od_matrix_page.h"

#include "gui/web/json_text.h"
#include "pedestrians/pedestrians.h"
#include "platform/netmodel/network.h"
#include "run/run_control.h"

#include <sstream>
#include <vector>

namespace zolvan::gui::web {
namespace {

// The most words a page's command may have: removing every origin of a
// large matrix at once stays well below it.
constexpr std::size_t kMostWords = 4096;

std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word && words.size() <= kMostWords;) words.push_back(word);
  return words;
}

}  // namespace

std::string ODMatrixWindowJson(CNetwork& network, const std::string& title, uint32_t interval) {
  std::string answer, error;
  bool shown = pedestrians::RunPedODMatrixCommand(network, {"show", std::to_string(interval)}, answer, error);
  // The interval chosen may be gone (the sets changed): the first one then.
  if (!shown && interval != 1) shown = pedestrians::RunPedODMatrixCommand(network, {"show", "1"}, answer, error);
  std::string json = "{\"kind\":\"odmatrix\",\"title\":" + JsonString(title);
  json += shown ? ",\"matrix\":" + JsonString(answer) : ",\"error\":" + JsonString(error);
  return json + "}";
}

PageEdit EditODMatrixFromPage(CNetwork& network, const AttributeValues& values, uint32_t& interval) {
  if (values.size() != 1 || values.front().first != "command")
    return {false, "The OD matrix takes one value, \"command\", with the words of a PedODMatrix command."};
  const std::vector<std::string> words = wordsOf(values.front().second);
  if (words.size() > kMostWords) return {false, "The OD matrix command has too many words."};
  // The run's pedestrians walk the routes the matrix edits: a window opened
  // before the run may show it, but not change it.
  if (!words.empty() && words.front() != "show" && run::IsSimulationRunning())
    return {false, "The pedestrian OD matrix cannot be edited during a run."};
  std::string answer, error;
  if (!pedestrians::RunPedODMatrixCommand(network, words, answer, error)) return {false, error};
  if (words.front() == "show") interval = words.size() > 1 ? static_cast<uint32_t>(std::stoul(words[1])) : 1u;
  return {true, {}};
}

}  // namespace zolvan::gui::web
