/*
 * Writes the emission dialog's contents as one JSON object for the page. The caller passes in the
 * dialog's own texts; the slot names, the layers with their engine maps and the files to choose
 * from are read from the emission module and its folder at each call. Nothing is cached, so a
 * later call shows layers and files as they then are.
 */
#include "gui/web/emission_form.h"

#include "emission/emission_directory.h"
#include "emission/emission_layers.h"
#include "emission/pollutants.h"
#include "gui/emission_dialog_player.h"
#include "gui/web/json_text.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace zolvan::gui::web {
namespace {

constexpr const char* kLayerFileExtension = ".sch";

std::string jsonList(const std::vector<std::string>& texts) {
  std::string json = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) json += (i ? "," : "") + JsonString(texts[i]);
  return json + "]";
}

// The layer files and the other files of the emission folder, by name.
void folderFiles(std::vector<std::string>& layerFiles, std::vector<std::string>& mapFiles) {
  // The directory calls report failure through `error` instead of throwing: a missing folder
  // leaves both lists empty.
  std::error_code error;
  for (std::filesystem::directory_iterator it(emission::GetEmissionDirectory(), error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    const std::filesystem::path& path = it->path();
    std::vector<std::string>& into = path.extension() == kLayerFileExtension ? layerFiles : mapFiles;
    // Each list has its own cap, applied in the order the directory gives the files; the sorting
    // afterwards only orders those kept.
    if (into.size() < kEmissionFolderFilesShown) into.push_back(path.filename().string());
  }
  std::sort(layerFiles.begin(), layerFiles.end());
  std::sort(mapFiles.begin(), mapFiles.end());
}

}  // namespace

std::string EmissionFormJson(const std::string& title, const std::string& airDensity, const std::string& temperature,
                             const std::string& layerFile) {
  // Slots past kSchadstoffCount start again at pollutant 1 and are marked as cold start: for slot
  // kSchadstoffCount + 1 the remainder is 0, which gives pollutant 1.
  std::vector<std::string> slots;
  for (int32_t slot = 1; slot <= emission::kMapSlots; ++slot)
    slots.push_back(emission::GetPollutantName((slot - 1) % emission::kSchadstoffCount + 1, 0) +
                    (slot > emission::kSchadstoffCount ? " (cold start)" : ""));
  std::string layers = "[";
  for (int32_t layer = 1; layer <= emission::EmissionLayerCount(); ++layer) {
    std::vector<std::string> maps;
    for (int32_t slot = 1; slot <= emission::kMapSlots; ++slot) maps.push_back(emission::GebeKennfelddateiname(layer, slot));
    // A null layer is still listed, with an empty name, so the numbers on the page have no gaps.
    const emission::TFzSchicht* found = emission::GetEmissionLayer(layer);
    layers += std::string(layer > 1 ? "," : "") + "{\"number\":" + std::to_string(layer) +
              ",\"name\":" + JsonString(found ? found->name() : std::string()) + ",\"maps\":" + jsonList(maps) + "}";
  }
  layers += "]";
  std::vector<std::string> layerFiles;
  std::vector<std::string> mapFiles;
  folderFiles(layerFiles, mapFiles);
  return "{\"kind\":\"emission\",\"title\":" + JsonString(title) + ",\"object\":" + JsonString(kEmissionFormObject) +
         ",\"airDensity\":" + JsonString(airDensity) + ",\"temperature\":" + JsonString(temperature) +
         ",\"layerFile\":" + JsonString(layerFile) + ",\"slots\":" + jsonList(slots) + ",\"layers\":" + layers +
         ",\"layerFiles\":" + jsonList(layerFiles) + ",\"mapFiles\":" + jsonList(mapFiles) + "}";
}

}  // namespace zolvan::gui::web
