/*
 * Describes an animation recording and works out its file path from the two names alone, without
 * looking at the disk.
 */
#include "platform/netmodel/ani_recording.h"

#include <filesystem>

CANIRecording::CANIRecording() { GetAttrIF().ApplyDefaults(this); }

ZOLVAN_DEFINE_ATTR_TABLE(CANIRecording, "aniRecording", "aniRecordings") {
  t.Attr("no", &CANIRecording::no, 0u).Key();
  t.Attr("name", &CANIRecording::name, std::string());
  t.Attr("active", &CANIRecording::active, false);
  t.Attr("fileName", &CANIRecording::fileName, std::string());
}

std::string CANIRecording::GetFullFileName(const std::string& networkFile) const {
  namespace fs = std::filesystem;
  const fs::path network(networkFile);
  // Replaces the last extension: my.city.net becomes my.city.ani.
  if (fileName.empty()) return fs::path(network).replace_extension(".ani").lexically_normal().string();
  const fs::path file(fileName);
  if (file.is_absolute()) return file.lexically_normal().string();
  // With network nets/city.net, ../run.ani gives run.ani and out/run.ani gives nets/out/run.ani.
  return (network.parent_path() / file).lexically_normal().string();
}
