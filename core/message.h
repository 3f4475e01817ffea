#pragma once
// Typed messages: Message0 for a text without values and Message1 ... Message8
// for one to eight values. Each keeps its values and makes its text only when
// a writer or a reader asks for it, with printf-style directives ("%s", "%d",
// "%lu", "%03d", "%8lu", "%.1f", "%x", "%%", ...). A directive takes whatever
// value stands at its place; its conversion letter only sets the number base
// and the floating-point form, so a mismatched letter never reads a wrong type.
//
// Text values are copied when the message is built, also those passed as
// pointers (wchar_t const *, char const *): a message kept after the caller's
// buffer is gone must not read freed memory. Narrow texts are UTF-8 and are
// widened when the text is made. A null text pointer reads as "(null)".
//
// A format that does not fit its values (too many, too few, ill-formed) makes
// `Evaluate` throw a boost::io::format_error; `Get` turns that into a readable
// text naming the format and the error.

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/msgbus/message.h"

namespace ZMessaging {

namespace detail {

// One value as the formatter sees it. Integer kinds keep their width so that
// "%x" of a negative int gives 8 hex digits, as for the int it is.
using FormatArg = std::variant<int, unsigned int, long, unsigned long, long long, unsigned long long, float,
                               double, long double, bool, const void*, std::wstring_view, std::string_view>;

// Formats `args` into `format` (read up to its first null character) with the
// classic locale: a point as decimal separator and no digit grouping.
std::wstring FormatText(const std::wstring& format, std::span<const FormatArg> args);

inline constexpr wchar_t kNullTextW[] = L"(null)";
inline constexpr char kNullText[] = "(null)";

template <class T>
inline constexpr bool kIsWideTextPointer =
    std::is_pointer_v<T> && std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, wchar_t>;
template <class T>
inline constexpr bool kIsNarrowTextPointer =
    std::is_pointer_v<T> && std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char>;
// Class types that read as a wide text (std::wstring and string classes that
// convert to it) are kept as an owned std::wstring.
template <class T>
inline constexpr bool kIsWideTextObject = std::is_class_v<T> && std::is_convertible_v<const T&, std::wstring>;

// How a value of declared type T is kept inside a message.
template <class T>
using Stored = std::conditional_t<
    kIsWideTextPointer<T> || kIsWideTextObject<T>, std::wstring,
    std::conditional_t<kIsNarrowTextPointer<T>, std::string, std::remove_cv_t<T>>>;

template <class T>
Stored<T> Store(T value) {
  if constexpr (kIsWideTextPointer<T>) {
    return value != nullptr ? std::wstring(value) : std::wstring(kNullTextW);
  } else if constexpr (kIsNarrowTextPointer<T>) {
    return value != nullptr ? std::string(value) : std::string(kNullText);
  } else if constexpr (kIsWideTextObject<T>) {
    return std::wstring(std::move(value));
  } else {
    return value;
  }
}

template <class T>
FormatArg ToFormatArg(const T& value) {
  if constexpr (std::is_same_v<T, std::wstring>) {
    return std::wstring_view(value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return std::string_view(value);
  } else if constexpr (std::is_enum_v<T>) {
    // An enumerator is written as its number; unary + lifts char-sized
    // underlying types to int so they are not printed as characters.
    return ToFormatArg(+static_cast<std::underlying_type_t<T>>(value));
  } else if constexpr (std::is_same_v<T, bool>) {
    return value;
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    if constexpr (sizeof(T) <= sizeof(int)) return static_cast<int>(value);
    else if constexpr (sizeof(T) <= sizeof(long)) return static_cast<long>(value);
    else return static_cast<long long>(value);
  } else if constexpr (std::is_integral_v<T>) {
    if constexpr (sizeof(T) <= sizeof(unsigned int)) return static_cast<unsigned int>(value);
    else if constexpr (sizeof(T) <= sizeof(unsigned long)) return static_cast<unsigned long>(value);
    else return static_cast<unsigned long long>(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    return value;
  } else if constexpr (std::is_pointer_v<T>) {
    return static_cast<const void*>(value);
  } else {
    static_assert(std::is_arithmetic_v<T>, "a message value must be a number, an enumeration, a text or a pointer");
  }
}

// The values and formatting shared by Message1 ... Message8.
template <class... Ts>
class TypedMessage : public Message {
 public:
  TypedMessage(bool translate, const std::wstring& format, Ts... values)
      : Message(translate, format), values_(Store<Ts>(std::move(values))...) {}
  TypedMessage(const CNetObjectKey& key, bool translate, const std::wstring& format, Ts... values)
      : Message(key, translate, format), values_(Store<Ts>(std::move(values))...) {}
  TypedMessage(const std::wstring& format, Ts... values) : Message(format), values_(Store<Ts>(std::move(values))...) {}

 protected:
  void Evaluate(const std::wstring& format) const override {
    std::apply(
        [&](const auto&... stored) {
          const std::array<FormatArg, sizeof...(Ts)> args{ToFormatArg(stored)...};
          SetMessage(FormatText(format, args));
        },
        values_);
  }

 private:
  std::tuple<Stored<Ts>...> values_;
};

}  // namespace detail

// A text without values. It does no formatting: percent signs stay as written.
class Message0 : public Message {
 public:
  using Message::Message;
};

template <class T1>
class Message1 : public detail::TypedMessage<T1> {
 public:
  using detail::TypedMessage<T1>::TypedMessage;
};

template <class T1, class T2>
class Message2 : public detail::TypedMessage<T1, T2> {
 public:
  using detail::TypedMessage<T1, T2>::TypedMessage;
};

template <class T1, class T2, class T3>
class Message3 : public detail::TypedMessage<T1, T2, T3> {
 public:
  using detail::TypedMessage<T1, T2, T3>::TypedMessage;
};

template <class T1, class T2, class T3, class T4>
class Message4 : public detail::TypedMessage<T1, T2, T3, T4> {
 public:
  using detail::TypedMessage<T1, T2, T3, T4>::TypedMessage;
};

template <class T1, class T2, class T3, class T4, class T5>
class Message5 : public detail::TypedMessage<T1, T2, T3, T4, T5> {
 public:
  using detail::TypedMessage<T1, T2, T3, T4, T5>::TypedMessage;
};

template <class T1, class T2, class T3, class T4, class T5, class T6>
class Message6 : public detail::TypedMessage<T1, T2, T3, T4, T5, T6> {
 public:
  using detail::TypedMessage<T1, T2, T3, T4, T5, T6>::TypedMessage;
};

template <class T1, class T2, class T3, class T4, class T5, class T6, class T7>
class Message7 : public detail::TypedMessage<T1, T2, T3, T4, T5, T6, T7> {
 public:
  using detail::TypedMessage<T1, T2, T3, T4, T5, T6, T7>::TypedMessage;
};

template <class T1, class T2, class T3, class T4, class T5, class T6, class T7, class T8>
class Message8 : public detail::TypedMessage<T1, T2, T3, T4, T5, T6, T7, T8> {
 public:
  using detail::TypedMessage<T1, T2, T3, T4, T5, T6, T7, T8>::TypedMessage;
};

// The typed message for a list of value types: MessageFor<int, double> is
// Message2<int, double>; no values give Message0.
template <class... Ts>
struct MessageFor;
template <>
struct MessageFor<> { using type = Message0; };
template <class T1>
struct MessageFor<T1> { using type = Message1<T1>; };
template <class T1, class T2>
struct MessageFor<T1, T2> { using type = Message2<T1, T2>; };
template <class T1, class T2, class T3>
struct MessageFor<T1, T2, T3> { using type = Message3<T1, T2, T3>; };
template <class T1, class T2, class T3, class T4>
struct MessageFor<T1, T2, T3, T4> { using type = Message4<T1, T2, T3, T4>; };
template <class T1, class T2, class T3, class T4, class T5>
struct MessageFor<T1, T2, T3, T4, T5> { using type = Message5<T1, T2, T3, T4, T5>; };
template <class T1, class T2, class T3, class T4, class T5, class T6>
struct MessageFor<T1, T2, T3, T4, T5, T6> { using type = Message6<T1, T2, T3, T4, T5, T6>; };
template <class T1, class T2, class T3, class T4, class T5, class T6, class T7>
struct MessageFor<T1, T2, T3, T4, T5, T6, T7> { using type = Message7<T1, T2, T3, T4, T5, T6, T7>; };
template <class T1, class T2, class T3, class T4, class T5, class T6, class T7, class T8>
struct MessageFor<T1, T2, T3, T4, T5, T6, T7, T8> { using type = Message8<T1, T2, T3, T4, T5, T6, T7, T8>; };

template <class... Ts>
using MessageFor_t = typename MessageFor<Ts...>::type;

// The text of `format` in the user's language with `values` put in, as a
// message shows it: for texts that go elsewhere than the message bus (the
// run-time warnings file, a question, the status line). The translator gets
// the format, never a text with the values already in it.
template <class... Ts>
std::wstring TranslatedText(const std::wstring& format, Ts... values) {
  return MessageFor_t<Ts...>(true, format, std::move(values)...).Get();
}

}  // namespace ZMessaging
