#pragma once

#include <system_error>

// The error domain of file-system failures: the errno of the failing call,
// named as the domain that usage analytics counts as file and encoding
// failures. Its codes compare equal to std::errc values.
const std::error_category& fileErrorCategory();
