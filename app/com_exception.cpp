/*
 * Carries the failure texts of the automation interface in two independent ways. An exception
 * built from narrow or wide text hands it to its base class as one wide string, and the UTF-8 form
 * is converted from that string on request. Separately, a fixed table maps error numbers to wide
 * texts; the lookup only returns a string and throws nothing, so raising a numbered error is left
 * to the caller.
 */
#include "app/com_exception.h"

#include "platform/zutils/text_conversion.h"

#include <map>

namespace zolvan::app {

// The bytes are decoded with the ANSI code page, not as UTF-8. Plain ASCII literals fit here;
// UTF-8 text has to be widened first and passed to the other constructor, as the presentation
// handler's replay does.
CCOMException::CCOMException(const char* text)
    : ZUtils::CZExceptions(ZUtils::ZString(text, ZUtils::ZString::kAnsiCodePage)) {}

// No code page is involved, so text with a file name in it, such as a refused recording's, keeps
// characters that the ANSI code page lacks.
CCOMException::CCOMException(const std::wstring& text) : ZUtils::CZExceptions(ZUtils::ZString(text)) {}

// Converts anew on each call and returns its own string, which stays valid after the exception is
// gone.
std::string CCOMException::Text() const { return ZUtils::WideToUtf8(static_cast<const std::wstring&>(GetMessage())); }

// Placeholders come back unfilled, and the caller must supply values matching their type and
// order. For 15003 the values 5, 3 and 3 give "Array dimensions differ (5 from 3). The minimum
// from both 3 will be considered."
std::wstring GetCOMErrorText(int id) {
  // Built once, on the first call, and only read afterwards. Numbers must be unique, because the
  // map keeps just one text per key and drops a duplicate silently.
  static const std::map<int, std::wstring> kTexts = {
      {1000, L"An unspecified error has occurred in COM."},
      {1102, L"An error has occurred while creating an object."},
      {1103, L"An error has occurred while binding an object."},
      {1104, L"Not implemented method called."},
      {10000, L"An unspecified error has occurred in ZOLVAN."},
      {10001, L"An error has occurred dispatching the ZOLVAN event %lu."},
      {10002, L"The object link to the ZOLVAN data is no longer valid."},
      {10010, L"The file couldn't be loaded."},
      {10011, L"The file couldn't be saved."},
      {10020, L"No valid time text."},
      {10030, L"The simulation couldn't be initialized"},
      {11000, L"An unspecified error has occurred."},
      {11001, L"A wrong data type has been passed as a parameter."},
      {11010, L"No valid directory."},
      {11011, L"No valid file name."},
      {11012, L"Method call only possible during a simulation run."},
      {11013, L"Method call not possible during a simulation run."},
      {11014, L"Method call only possible during a simulation run started from the COM client."},
      {11021, L"The object with the specified identifier number doesn't exist."},
      {11022, L"Identifier number overflow."},
      {11023, L"Too large value."},
      {11024, L"Too low value."},
      {11025, L"An object with the same identifier number already exists."},
      {11030, L"The specified attribute %s is unknown."},
      {11031, L"The specified attribute %s is not allowed."},
      {11032, L"The specified attribute %s is not readable."},
      {11033, L"The specified attribute %s is not writable."},
      {11034, L"The specified attribute %s requires one parameter."},
      {11035, L"The specified attribute %s requires two parameters."},
      {11036, L"First passed parameter is not valid."},
      {11037, L"Second passed parameter is not valid."},
      {11038, L"The passed value is not valid."},
      {11040, L"The specified parameter is unknown."},
      {11041, L"The specified parameter is not allowed."},
      {11042, L"The specified function is unknown."},
      {11043, L"The specified function is not allowed."},
      {11044, L"The specified configuration is not defined within ZOLVAN."},
      {11045, L"The specified vehicle class doesn't exist."},
      {11046, L"Couldn't deactivate the specified vehicle class %ld. Reason: at least one vehicle class must remain active."},
      {11050, L"A path requires at less 3 nodes."},
      {11051, L"No valid node sequence."},
      {11052, L"No origin parking lot between the first two nodes."},
      {11053, L"No destination parking lot between the last two nodes."},
      {11054, L"The path couldn't be inserted."},
      {11060, L"No valid time interval."},
      {11061, L"Overlapping time interval."},
      {11062, L"The object can not be created on a pedestrian link."},
      {15000, L"The %s with the specified identifier number %lu doesn't exist."},
      {15001, L"The %s object with ID %lu link to the ZOLVAN %s data is no longer valid."},
      {15002, L"Array dimension %lu doesn't match the number of considered objects %lu."},
      {15003, L"Array dimensions differ (%lu from %lu). The minimum from both %lu will be considered."},
      {15030, L"The path %lu, starting from parking lot %lu, can't be assigned to vehicle %lu parked in parking lot %lu."},
  };
  // The numbering has gaps: 11038 is found, while 11039 ends at end() and gives the empty string.
  auto it = kTexts.find(id);
  // Every entry has a text, so an empty result always means an unknown number.
  return it == kTexts.end() ? std::wstring() : it->second;
}

}  // namespace zolvan::app
