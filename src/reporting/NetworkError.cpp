/*
 * Provides the error category for failed HTTP exchanges; its message gives just the code's number.
 */
#include "reporting/NetworkError.h"

#include <string>

namespace {

class NetworkErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "NSURLErrorDomain"; }
    std::string message(int code) const override { return "network error " + std::to_string(code); }
};

} // namespace

const std::error_category& networkErrorCategory() {
    // Error categories compare by address, so every caller must get this one object.
    static const NetworkErrorCategory category;
    return category;
}
