#pragma once
// Pieces the emission tests share: a temporary emission folder, the
// run-time warnings file read back, layers built in memory and the
// example's shipped maps.

#include "app/message_writers.h"
#include "services/runtime_warnings.h"
#include "platform/msgbus/message_bus.h"
#include "emission/dynamics_correction.h"
#include "emission/emission.h"
#include "emission/emission_directory.h"
#include "emission/engine_maps.h"
#include "emission/emission_layers.h"
#include "platform/zutils/text_conversion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace zolvan::testing {

// The folder the build's example maps come from.
inline std::filesystem::path ExampleEmissionFolder() {
  return std::filesystem::path(ZOLVAN_SOURCE_DIR) / "examples" / "emissions" / "emission";
}

inline void WriteTextFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::string ReadTextFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh emission folder of its own for the test, with the layers, maps
// and dynamics tables of earlier tests gone; and a warnings file in it.
class EmissionFolder {
 public:
  EmissionFolder() {
    path_ = std::filesystem::temp_directory_path() /
            ("zolvan-emission-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(path_);
    emission::SetEmissionDirectory(path_);
    clearTables();
    app::SetRuntimeWarningsFileName(ZUtils::Utf8ToWide((path_ / "warnings").string()));
  }
  ~EmissionFolder() {
    // The name stays on the removed folder: later warnings of other tests
    // find no file to open and are dropped.
    app::CloseRuntimeWarningsFile();
    clearTables();
    emission::SetEmissionDirectory({});
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  EmissionFolder(const EmissionFolder&) = delete;
  EmissionFolder& operator=(const EmissionFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  void Write(const std::string& name, const std::string& text) const { WriteTextFile(path_ / name, text); }
  // The run-time warnings written so far.
  std::string Warnings() const {
    app::FlushRuntimeWarningsFile();
    return ReadTextFile(path_ / "warnings.err");
  }
  // Copies the example's shipped maps and layer file in.
  void CopyExampleMaps() const {
    for (const auto& entry : std::filesystem::directory_iterator(ExampleEmissionFolder()))
      std::filesystem::copy_file(entry.path(), path_ / entry.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
  }

 private:
  static int& counter() {
    static int n = 0;
    return n;
  }
  static void clearTables() {
    emission::FreeEmissionData();
    emission::FreeEmissionLayers();
    emission::SetCurrentLayerFileName(L"");
  }
  std::filesystem::path path_;
};

// A layer of `category` with the gear ratios given (the rest 0).
inline emission::TFzSchicht MakeLayer(emission::LayerCategory category, std::initializer_list<double> ratios = {}) {
  emission::TFzSchicht layer;
  static const char* const kWords[] = {"KKR", "KR", "PKW", "LNF", "SNF"};
  layer.texts = {kWords[static_cast<int>(category)], "Test layer", "a", "b", "c", "d", "e"};
  layer.category = category;
  int gear = 1;
  for (double r : ratios) layer.column(18 + gear++) = r;
  return layer;
}

// One layer line of a layer file: the texts, 44 numbers (0 unless given as
// column -> value) and the 25 file names.
inline std::string LayerLine(const std::string& category, const std::vector<std::pair<int, std::string>>& numbers = {},
                             const std::string& dynamics = "-", const std::vector<std::pair<int, std::string>>& maps = {}) {
  std::string line = category + "\tLayer\tt3\tt4\tt5\tt6\tt7\t";
  for (int column = 8; column <= 51; ++column) {
    std::string value = "0";
    for (const auto& [c, v] : numbers)
      if (c == column) value = v;
    line += value + "\t";
  }
  line += dynamics + "\t";
  for (int slot = 1; slot <= 24; ++slot) {
    std::string name = "-";
    for (const auto& [s, n] : maps)
      if (s == slot) name = n;
    line += name + "\t";
  }
  return line + "\n";
}

// The program's system writer on the bus while it lives: a run-stopping
// report sets the abort flag, as in the program.
class SystemWriterOnBus {
 public:
  SystemWriterOnBus() {
    auto writer = std::make_unique<app::SystemProtocolWriter>();
    writer_ = writer.get();
    ZMessaging::MessageBus::Instance().AddWriter(std::move(writer));
  }
  ~SystemWriterOnBus() { ZMessaging::MessageBus::Instance().RemoveWriter(writer_); }
  SystemWriterOnBus(const SystemWriterOnBus&) = delete;
  SystemWriterOnBus& operator=(const SystemWriterOnBus&) = delete;

 private:
  ZMessaging::ProtocolWriter* writer_ = nullptr;
};

}  // namespace zolvan::testing
