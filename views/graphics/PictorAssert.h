// The view library's one assertion: broken bookkeeping and caller errors that must not happen stop
// the program in every build, with a message naming the function, the source and the condition.
#pragma once

// Writes "libPictor: assertion failed in FUNCTION (SOURCE): CONDITION" to standard error and
// aborts. Only for faults of the library or its caller, never for bad outside input.
[[noreturn]] void PictorAssertionFailure(const char *function, const char *source,
                                         const char *condition);

// Stops the program when the expression is false, quoting the expression as written. The source
// names the component ("Pictor", "CGGraphics", ...).
#define PICTOR_ASSERT(expression, source)                                                          \
  do {                                                                                             \
    if (!(expression)) [[unlikely]]                                                                \
      PictorAssertionFailure(__func__, source, #expression);                                       \
  } while (false)
