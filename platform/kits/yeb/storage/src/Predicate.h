#pragma once
// The query language, turned into SQL over a volume store.
//
//   expression := or
//   or         := and { "||" and }
//   and        := unary { "&&" unary }
//   unary      := "!" unary | "(" or ")" | comparison
//   comparison := attribute op value
//   op         := "==" | "=" | "!=" | "<" | "<=" | ">" | ">="
//   value      := "quoted" | 'quoted' | bare word | number
//
// Attributes are names such as VERDAN:APP_SIG or MAIL:flags; the built-in
// ones are name, size and last_modified (seconds). String values may hold
// the wildcards *, ? and [...] (a backslash makes the next character plain);
// "attribute == *" matches every node that has the attribute. Anything
// else — unbalanced parentheses, an unknown operator, a missing value —
// is refused with Y_BAD_VALUE. The SQL uses bound parameters only.

#include "StorageDefs.h"

#include <string>
#include <vector>

namespace storage {

struct CompiledPredicate {
    std::string where;               // SQL condition over nodes n
    std::vector<std::string> args;   // bound to ?1, ?2, ... in order
    bool usesStat = false;           // compares size or last_modified
    // Only attributes decide (no name, size or time, no negation): every
    // node that matches has a row of attributes.
    bool attributesOnly = false;
};

status_t compile_predicate(const char* text, CompiledPredicate* out);

} // namespace storage
