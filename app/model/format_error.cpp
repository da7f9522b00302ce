/*
 * Stores each message with its UTF-8 form, whose buffer what() can point into.
 */
#include "app/model/format_error.h"

namespace cutloom {

FormatError::FormatError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

ArgumentError::ArgumentError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

}  // namespace cutloom
