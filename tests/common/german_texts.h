#pragma once
// German for the life of the object. Tests that check the program's own
// texts as the code writes them (most are German) read them this way; the
// English the user sees by default is checked by the translator's tests and
// by the tests that read English.

#include "platform/msgbus/translator.h"

namespace zolvan::testing {

class GermanTexts {
 public:
  GermanTexts() { Translator::SetLanguage("DEU"); }
  ~GermanTexts() { Translator::SetLanguage("ENG"); }
  GermanTexts(const GermanTexts&) = delete;
  GermanTexts& operator=(const GermanTexts&) = delete;
};

}  // namespace zolvan::testing
