#include "platform/systemerror.h"

#include <cstring>

namespace glanoir {

std::string SystemErrorText(int error_number) {
  char buffer[256];
  // The GNU strerror_r may return a static text instead of filling the buffer.
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  return text != nullptr ? std::string(text) : "error " + std::to_string(error_number);
}

}  // namespace glanoir
