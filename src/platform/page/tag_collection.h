#pragma once
// The page's parameters: the script every browser runs after a load to read
// the values of the tags the core asks for.

namespace ov {

// A JavaScript function of an array of tag names. For each name it takes the
// first element of that tag: its value, else its value attribute, else its
// trimmed text; it returns a JSON object of lower-case tag name -> value.
// Plain ASCII, so that every platform may take it as it is; the caller adds
// the call: "(" + names as a JSON array + ");".
extern const char* const kTagCollectionFunction;

}  // namespace ov
