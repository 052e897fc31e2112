/*
 * Holds the page-reading script as a raw string literal that browsers evaluate once the names
 * array is appended.
 */
#include "platform/page/tag_collection.h"

namespace ov {

// An element with no value, no value attribute and empty trimmed text gets no key, so a missing
// key means no usable value.
const char* const kTagCollectionFunction = R"JS((function (names) {
  var out = {};
  names.forEach(function (n) {
    var list = document.getElementsByTagName(n);
    if (!list.length) return;
    var e = list[0], v = null;
    if ('value' in e && e.value !== undefined && e.value !== null) v = String(e.value);
    else if (e.hasAttribute('value')) v = e.getAttribute('value');
    else { var t = (e.textContent || '').trim(); if (t) v = t; }
    if (v !== null) out[n.toLowerCase()] = v;
  });
  return JSON.stringify(out);
}))JS";

}  // namespace ov
