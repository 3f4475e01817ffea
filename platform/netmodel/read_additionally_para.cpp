/*
 * Keeps each option set in its own function-local static, created on first call.
 */
#include "platform/netmodel/read_additionally_para.h"

CReadAdditionallyPara& GetReadAdditionallyParaNetwork() {
  static CReadAdditionallyPara para;
  return para;
}

CReadAdditionallyPara& GetReadAdditionallyParaLayout() {
  static CReadAdditionallyPara para;
  return para;
}
