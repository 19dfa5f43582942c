// Stands in for Core Animation's transactions: nested begin and commit on each thread, each
// transaction holding whether property changes made in it run actions. The stand-in runs no
// implicit actions, so the switch is kept and answered, as callers rely on, and changes take
// effect at once.
#pragma once

class CATransaction {
public:
  CATransaction() = delete;
  static void begin();
  // Ends the innermost transaction; nothing when none is open.
  static void commit();
  // The innermost transaction's setting, else that of the one around it; false outside any.
  static bool disableActions();
  // Sets it for the innermost transaction; outside any, it opens an implicit one that the
  // thread's next commit ends.
  static void setDisableActions(bool flag);
  // How deep the calling thread's transactions are nested.
  static int nestingLevel();
};
