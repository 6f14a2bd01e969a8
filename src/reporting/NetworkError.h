#pragma once

#include <system_error>

// The error domain of failed HTTP exchanges: the code is Qt's
// QNetworkReply::NetworkError, named as the domain usage analytics counts as
// network failures.
const std::error_category& networkErrorCategory();
