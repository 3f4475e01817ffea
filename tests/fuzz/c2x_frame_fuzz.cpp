// The C2X frame and archive decoders on arbitrary bytes, as either end of
// the connection meets them: the first 8 bytes are a frame header, the rest
// a body read as a command (the simulator's side) and as each reply (the
// application's side). Every refusal must be an ArchiveError or a header
// error; nothing may crash, hang or allocate what a header or a count
// merely announces.

#include "interfaces/c2x/commands.h"
#include "interfaces/c2x/frame.h"
#include "interfaces/c2x/records.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zolvan::c2x;
  if (size >= kFrameHeaderBytes) {
    char header[kFrameHeaderBytes];
    std::memcpy(header, data, kFrameHeaderBytes);
    std::uint32_t length = 0;
    std::string error;
    if (DecodeFrameHeader(header, length, error) && length > kMaxFrameBodyBytes) __builtin_trap();
  }
  const std::vector<unsigned char> body(data + (size >= kFrameHeaderBytes ? kFrameHeaderBytes : 0), data + size);
  try {
    const Command command = DecodeCommand(body);
    // What decodes must encode into a body that decodes to the same command.
    if (DecodeCommand(EncodeCommand(command)).index() != command.index()) __builtin_trap();
  } catch (const ArchiveError&) {
  }
  try {
    DecodeZOLVANTimestepData(body);
  } catch (const ArchiveError&) {
  }
  try {
    DecodeZOLVANData(body);
  } catch (const ArchiveError&) {
  }
  try {
    DecodeBoolReply(body);
    DecodeIntReply(body);
  } catch (const ArchiveError&) {
  }
  return 0;
}
