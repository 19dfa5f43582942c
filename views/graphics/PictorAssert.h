// The view library's one assertion: broken bookkeeping and caller errors that must not happen stop
// the program in every build, with a message naming the function, the source and the condition.
#pragma once

// Writes "libPictor: assertion failed in FUNCTION (SOURCE): CONDITION" to standard error and
// aborts. Only for faults of the library or its caller, never for bad outside input.
[[noreturn]] void PictorAssertionFailure(const char *function, const char *source,
                                         const char *condition);

// Stops the program when the expression is false. The source names the component ("Pictor",
// "CGGraphics", ...) and the condition is the text the message quotes.
#define PICTOR_ASSERT(expression, source, condition)                                               \
  do {                                                                                             \
    if (!(expression)) [[unlikely]]                                                                \
      PictorAssertionFailure(__func__, source, condition);                                         \
  } while (false)
