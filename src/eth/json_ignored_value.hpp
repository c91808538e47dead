#pragma once
// Skipping a JSON value that no field reads, without converting it.
//
// The value must still be JSON: its structure is walked (separators, brackets,
// keys), and every scalar is checked against the JSON grammar by its text
// alone. Nothing is converted, so a number of any size or precision passes,
// and so does a string whose \u escapes name a lone surrogate: both are
// well-formed JSON that only a conversion would refuse. The nesting limit is
// a bound on the document, not a conversion: it holds inside skipped values
// as everywhere else.

#include <simdjson.h>

#include <cstddef>

namespace qel::eth {

// The deepest nesting of arrays and objects a document may have.
inline constexpr std::size_t kMaxJsonNesting = simdjson::DEFAULT_MAX_DEPTH;

// Walks `value`, which sits inside `enclosing` arrays and objects, to its end.
// SUCCESS, or the reader's error code for what is not JSON or nests too deep.
simdjson::error_code skipUnconverted(simdjson::ondemand::value value, std::size_t enclosing);

// Whether a key that failed to convert is well-formed all the same (its only
// fault a lone surrogate), read from its raw text after the opening quote.
bool wellFormedRawKey(const char* raw);

}  // namespace qel::eth
