#include "platform/FileError.h"

#include <string>

namespace {

class FileErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "NSCocoaErrorDomain"; }
    std::string message(int code) const override { return std::generic_category().message(code); }
    std::error_condition default_error_condition(int code) const noexcept override {
        return std::generic_category().default_error_condition(code);
    }
};

} // namespace

const std::error_category& fileErrorCategory() {
    static const FileErrorCategory category;
    return category;
}
