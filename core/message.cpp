/*
 * Fills a wide format text with a list of typed values, taken in order.
 */
#include "core/message.h"

#include "platform/msgbus/text_encoding.h"

#include <boost/format.hpp>

#include <locale>

namespace ZMessaging::detail {

std::wstring FormatText(const std::wstring& format, std::span<const FormatArg> args) {
  // Default error reporting: every mismatch throws, so Message::Get can say so.
  boost::wformat formatter(format.c_str(), std::locale::classic());
  for (const FormatArg& arg : args) {
    std::visit(
        [&](const auto& value) {
          using V = std::decay_t<decltype(value)>;
          // The formatter works on wide characters, so narrow text is widened before it is fed in.
          if constexpr (std::is_same_v<V, std::string_view>) {
            formatter % WidenNarrowText(value);
          } else {
            formatter % value;
          }
        },
        arg);
  }
  // Throws when a directive is still without a value.
  return formatter.str();
}

}  // namespace ZMessaging::detail
