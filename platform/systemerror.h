// Thread-safe text of a system error number, for messages.
#pragma once

#include <string>

namespace glanoir {

std::string SystemErrorText(int error_number);

}  // namespace glanoir
