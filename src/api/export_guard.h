// How every export enters the library: take the library lock, run the body against the
// one application object, and turn anything thrown into the export's fallback answer,
// so nothing is thrown across the C boundary.
#pragma once

#include <new>

#include "api/library.h"
#include "frame/app.h"

namespace sorcom::api {

template <typename Result, typename Body>
Result Guarded(Result fallback, Body&& body) {
  try {
    CSorcomApp& app = LibraryInstance();
    TaskGuard guard(app.lock());
    return body(app);
  } catch (...) {
    return fallback;
  }
}

template <typename Body>
void GuardedVoid(Body&& body) {
  try {
    CSorcomApp& app = LibraryInstance();
    TaskGuard guard(app.lock());
    body(app);
  } catch (...) {
  }
}

}  // namespace sorcom::api
