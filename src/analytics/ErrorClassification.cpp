#include "analytics/Analytics.h"

#include "document/CategorizedOperationError.h"

#include <system_error>

// Errors that carry a domain are std::system_error values; the domain is the
// name of their error category, as the throwing layer names it.
namespace {

constexpr std::string_view fileAndEncodingDomain = "NSCocoaErrorDomain";
constexpr std::string_view networkDomain = "NSURLErrorDomain";

} // namespace

QString Analytics::classifyError(const std::exception& error) {
    if (const auto* categorized = dynamic_cast<const CategorizedOperationError*>(&error)) {
        return categorized->category().rawValue();
    }
    if (const auto* withDomain = dynamic_cast<const std::system_error*>(&error)) {
        const std::string_view domain = withDomain->code().category().name();
        if (domain == fileAndEncodingDomain) return QStringLiteral("file_or_encoding");
        if (domain == networkDomain) return QStringLiteral("network");
    }
    return QStringLiteral("operation");
}

qint64 Analytics::errorCode(const std::exception& error) {
    if (const auto* withDomain = dynamic_cast<const std::system_error*>(&error)) return withDomain->code().value();
    return 0;
}
