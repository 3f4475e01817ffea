#pragma once
// The files of the folder the page was served from. The page names such a
// file by its plain name alone (no folder, not hidden, only letters,
// digits, blanks, '_', '-' and '.'), so nothing it sends can reach outside
// that folder; a file there that is a symbolic link is refused as well, and
// a file the page brings never replaces one that is there.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace zolvan::gui::web {

inline constexpr std::size_t kMaxPlainNameLength = 255;
// The largest sound file the page fetches, bytes.
inline constexpr std::uintmax_t kSoundFileLimitBytes = 16u << 20;
// The largest file the page may bring by dropping it, bytes (64 MiB): a
// large network file, far more than any request of the page itself.
inline constexpr std::size_t kDroppedFileLimitBytes = 64u << 20;

// Whether `name` is a plain name that ends in one of `extensions` (".wav",
// lower case, as written) and has something before it.
bool IsPlainFileName(const std::string& name, std::initializer_list<std::string_view> extensions);
// A plain name of a sound file the page can play: .wav, .ogg or .mp3.
bool IsPlainSoundName(const std::string& name);
// The content type of a sound file by its extension.
const char* SoundContentType(const std::string& name);

// The bytes of the sound file `name` in `folder`; none, with `why` set,
// when the name is not a plain sound name, or the file is missing, a link,
// not a regular file or larger than kSoundFileLimitBytes.
std::optional<std::string> ReadServedSound(const std::filesystem::path& folder, const std::string& name,
                                           std::string& why);

enum class StoreOutcome {
  Stored,          // the file is now in the folder
  SameFileThere,   // a file of that name with these very bytes was there already
  OtherFileThere,  // a different file of that name is there; it was left alone
  Failed,          // `why` says why; nothing was left behind
};
// Keeps `bytes` as the new file `name` (a plain name) of `folder`: written
// to a hidden temporary file there first and given its name only when no
// file of that name exists, so a file is never replaced or half written.
StoreOutcome StoreDroppedFile(const std::filesystem::path& folder, const std::string& name, const std::string& bytes,
                              std::string& why);

}  // namespace zolvan::gui::web
