/*
 * Answers one question about field types: whether a field holds text.
 */
#include "platform/db/Types.h"

namespace db {

// String and Memo count as text; every other type, Unknown included, does not.
bool isTextType(FieldType t) { return t == FieldType::String || t == FieldType::Memo; }

}  // namespace db
