/*
 * Turns the exception being handled into a post-assert report and lets it go no further, choosing
 * the message by the exception's type.
 */
#include "gui/caught_exception.h"

#include "core/exceptions.h"
#include "platform/zutils/post_assert.h"

#include <exception>
#include <string>

namespace zolvan::gui {

void ReportCaughtException(const char* module, int line, const char* signature) {
  try {
    // With no exception being handled, this would end in std::terminate.
    throw;
  } catch (const ZUtils::CZExceptions& error) {
    ZUtils::PostAssertWithMessage(std::wstring(error.GetMessage()), module, line, signature);
  } catch (const std::exception& error) {
    ZUtils::PostAssertWithMessage(std::string(error.what()), module, line, signature);
  } catch (...) {
    ZUtils::PostAssert(module, line, signature);
  }
}

}  // namespace zolvan::gui
